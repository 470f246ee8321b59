/*
 * Keeps a small text journal for each recovery so that a recovery of a mail folder's status digits
 * can be finished after an interruption or undone later. BeginJournal writes the header, the
 * folder's identity before the recovery and one change line per chosen mail, all before the folder
 * is touched. MarkJournalWritten then appends the identity after writing and a done marker.
 * ReadJournals parses the journal files newest first, and CompleteInterruptedRecovery and
 * UndoLastRecovery act only on the newest journal of a folder, comparing the folder's current
 * bytes with each change's old and new values before writing anything.
 */
#include "mailmend/core/RecoveryJournal.h"

#include "foundation/FileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>

namespace mailmend {

using namespace foundation;

namespace {

// ReadJournal rejects any file whose first line, after trimming, is not exactly this text.
const QByteArray Magic = "mailmend-journal 1";

// The canonical path resolves links, so one folder reached by different paths yields one string,
// which ReadJournals compares for equality. A path that does not exist has an empty canonical path
// and falls back to the plain absolute path.
QString AbsoluteFolder(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Four decimal numbers separated by blanks. ParseIdentity reads them back as words 1 to 4 after
// the leading kind word, e.g. "before 1024 5 2049 131".
QByteArray IdentityText(const TFileIdentity &identity)
{
    return QByteArray::number(identity.Size) + ' ' + QByteArray::number(identity.ModifiedNs) + ' '
           + QByteArray::number(identity.Device) + ' ' + QByteArray::number(identity.FileId);
}

bool ParseIdentity(const QList<QByteArray> &words, TFileIdentity &identity)
{
    // Only the kind word plus exactly four numbers is accepted; any other word count leaves the
    // identity unparsed.
    if (words.size() != 5)
        return false;
    bool ok[4];
    // The fields are assigned even when a later word fails to parse; only the return value says
    // whether the identity is usable.
    identity.Size = words[1].toLongLong(&ok[0]);
    identity.ModifiedNs = words[2].toLongLong(&ok[1]);
    identity.Device = words[3].toULongLong(&ok[2]);
    identity.FileId = words[4].toULongLong(&ok[3]);
    return ok[0] && ok[1] && ok[2] && ok[3];
}

// A new journal's name: journals sort by name in the order they were made.
QString NewJournalName()
{
    // The counter keeps names apart when one process makes two journals in the same millisecond.
    // Zero padding to 16 and 6 digits makes string order follow numeric order, which
    // JournalFilesNewestFirst relies on.
    static std::atomic<int> counter{0};
    return QStringLiteral("journal-%1-%2-%3.txt")
        .arg(QDateTime::currentMSecsSinceEpoch(), 16, 10, QLatin1Char('0'))
        .arg(QCoreApplication::applicationPid())
        .arg(counter++, 6, 10, QLatin1Char('0'));
}

QStringList JournalFilesNewestFirst()
{
    // Sorting by name puts the oldest journal first because the timestamps are padded; reversing
    // the list gives newest first.
    QStringList names = QDir(JournalFolder()).entryList({QStringLiteral("journal-*.txt")}, QDir::Files, QDir::Name);
    std::reverse(names.begin(), names.end());
    for (QString &name : names)
        name = JoinPath(JournalFolder(), name);
    return names;
}

void Prune()
{
    const QStringList files = JournalFilesNewestFirst();
    // Keeps the first MaxKeptJournals entries (the newest) and deletes the rest, ignoring removal
    // failures. With 12 journals and a limit of 10, indices 10 and 11, the two oldest, are
    // removed.
    for (qsizetype i = MaxKeptJournals; i < files.size(); ++i)
        QFile::remove(files[i]);
}

void Append(const QString &journalFile, const QByteArray &line)
{
    QFile file(journalFile);
    // The file is reopened for each line, so every record is flushed before the caller's next
    // step. A failed open, a short write or a failed flush is reported as an EIO write error.
    if (!file.open(QIODevice::Append) || file.write(line + '\n') != line.size() + 1 || !file.flush())
        ThrowFileWriteError(journalFile, EIO);
}

bool ReadJournal(const QString &file, TRecoveryJournal &journal)
{
    QFile input(file);
    // A file that cannot be opened or lacks the magic line returns false before any field of
    // journal is set.
    if (!input.open(QIODevice::ReadOnly) || input.readLine().trimmed() != Magic)
        return false;
    journal.File = file;
    bool hasBefore = false;
    while (!input.atEnd()) {
        // Lines of unknown kind and folder or change lines with the wrong word count are skipped.
        // A change line whose numbers do not parse fails the whole journal instead of leaving a
        // partial change list.
        const QByteArray line = input.readLine().trimmed();
        const QList<QByteArray> words = line.split(' ');
        const QByteArray &kind = words.first();
        if (kind == "folder" && words.size() == 2) {
            // The path was stored percent-encoded, so blanks in it cannot split the line into more
            // words.
            journal.Folder = QUrl::fromPercentEncoding(words[1]);
        } else if (kind == "before") {
            // A later "before" line replaces an earlier one, and only the last one decides whether
            // the journal is valid.
            hasBefore = ParseIdentity(words, journal.Before);
        } else if (kind == "change" && words.size() == 4) {
            bool ok[3];
            TJournalChange change;
            change.Offset = words[1].toLongLong(&ok[0]);
            // Bytes are stored as hexadecimal of the unsigned value: "change 4096 30 31" changes
            // the byte at 4096 from 0x30 to 0x31. The char cast maps values 0x80 to 0xff back into
            // char.
            change.Old = char(words[2].toInt(&ok[1], 16));
            change.New = char(words[3].toInt(&ok[2], 16));
            if (!(ok[0] && ok[1] && ok[2]))
                return false;
            journal.Changes.push_back(change);
        } else if (kind == "written") {
            // Written becomes true only when the After identity parses.
            journal.Written = ParseIdentity(words, journal.After);
        } else if (kind == "done") {
            journal.Done = true;
        }
    }
    // A journal is usable only with a parsed "before" identity and a folder path; an empty change
    // list is allowed.
    return hasBefore && !journal.Folder.isEmpty();
}

[[noreturn]] void ThrowChangedSinceRecovery(const QString &folder)
{
    throw EUndoRefused(SafeFormat(Translate("The mail folder \"%s\" was changed since its recovery; the recovery "
                                            "cannot be undone. Nothing was written."),
                                  folder),
                       0);
}

// Reads the byte at every change's offset.
std::vector<char> CurrentBytes(TFolderFile &file, const TRecoveryJournal &journal)
{
    // Result i pairs with Changes[i]. A short read, such as an offset past the current end of the
    // file, is treated as the folder having changed and raises EUndoRefused.
    std::vector<char> bytes;
    bytes.reserve(journal.Changes.size());
    for (const TJournalChange &change : journal.Changes) {
        char byte = 0;
        if (file.ReadAt(change.Offset, &byte, 1) != 1)
            ThrowChangedSinceRecovery(journal.Folder);
        bytes.push_back(byte);
    }
    return bytes;
}

void WriteBytes(TFolderFile &file, const std::vector<TJournalChange> &changes, const std::vector<char> &current,
                bool toNew)
{
    for (size_t i = 0; i < changes.size(); ++i) {
        const char wanted = toNew ? changes[i].New : changes[i].Old;
        // Only bytes that differ from the target are written, so bytes that are already right are
        // left alone. Sync runs even when nothing was written, and a failed write or sync raises
        // EMailFolderError with the file's last error.
        if (current[i] != wanted && !file.WriteAt(changes[i].Offset, &wanted, 1))
            throw EMailFolderError(Translate("Stream write error") + QStringLiteral(": \"") + file.FileName()
                                       + QStringLiteral("\". ") + SystemErrorText(file.LastError()),
                                   file.LastError());
    }
    if (!file.Sync())
        throw EMailFolderError(Translate("Stream write error") + QStringLiteral(": \"") + file.FileName()
                                   + QStringLiteral("\". ") + SystemErrorText(file.LastError()),
                               file.LastError());
}

void RemoveIndex(const QString &folder)
{
    // An empty index name or an index file that does not exist is skipped.
    const QString index = MailIndexFileName(folder);
    if (!index.isEmpty() && QFileInfo::exists(index))
        QFile::remove(index); // a failed deletion is no error
}

} // namespace

QString JournalFolder()
{
    return JoinPath(GetAppDataFolder(), QStringLiteral("mailmend-journal"));
}

QString BeginJournal(const TScanResult &scan, const TMailSelection &selection, bool markUnread)
{
    // The folder is created on demand; a failure is reported with EACCES.
    if (!QDir().mkpath(JournalFolder()))
        ThrowFileWriteError(JournalFolder(), EACCES);
    const QString name = JoinPath(JournalFolder(), NewJournalName());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a crash
    // while writing leaves no half journal for ReadJournal to find.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        ThrowFileWriteError(name, EACCES);
    QByteArray text = Magic + '\n';
    text += "folder " + QUrl::toPercentEncoding(AbsoluteFolder(scan.FileName)) + '\n';
    text += "before " + IdentityText(scan.Identity) + '\n';
    // For Utf16BE folders the byte that changes is one past DigitOffset, e.g. a digit at
    // DigitOffset 200 is recorded at offset 201. Other encodings keep the offset.
    const int high = scan.Encoding == TFolderEncoding::Utf16BE ? 1 : 0;
    const auto add = [&](const TDeletedMail &mail) {
        text += "change " + QByteArray::number(mail.DigitOffset + high) + ' '
                + QByteArray::number(uchar(mail.Digit), 16) + ' '
                + QByteArray::number(uchar(RestoredStatusDigit(mail.Status, markUnread)), 16) + '\n';
        // Once the text grows past 1 MiB it is handed to the save file in chunks, which bounds
        // memory for folders with very many mails.
        if (text.size() > (1 << 20)) {
            file.write(text);
            text.clear();
        }
    };
    if (selection.IsAll()) {
        for (const TDeletedMail &mail : scan.Mails)
            add(mail);
    } else {
        // Chosen numbers with no mail in the scan are skipped, so the journal can hold fewer
        // changes than numbers were chosen.
        for (const qint64 number : selection.ChosenNumbers())
            if (const TDeletedMail *mail = scan.MailOf(number))
                add(*mail);
    }
    file.write(text);
    // A failed commit is reported as ENOSPC. Prune runs only after a successful commit, and the
    // new journal is the newest, so it is never pruned.
    if (!file.commit())
        ThrowFileWriteError(name, ENOSPC);
    Prune();
    return name;
}

void MarkJournalWritten(const QString &journalFile, const QString &folderPath, bool done)
{
    // The identity is read after the digits were written; UndoLastRecovery later requires the
    // folder's identity to equal exactly this one.
    Append(journalFile, "written " + IdentityText(FileIdentityOf(folderPath)));
    if (done)
        Append(journalFile, "done");
}

void DiscardJournal(const QString &journalFile)
{
    QFile::remove(journalFile);
}

std::vector<TRecoveryJournal> ReadJournals(const QString &folderPath)
{
    // An empty path selects every journal. Otherwise the path is normalised the same way
    // BeginJournal normalised it, so plain string equality finds the folder's journals.
    const QString folder = folderPath.isEmpty() ? QString() : AbsoluteFolder(folderPath);
    std::vector<TRecoveryJournal> journals;
    for (const QString &file : JournalFilesNewestFirst()) {
        TRecoveryJournal journal;
        if (ReadJournal(file, journal) && (folder.isEmpty() || journal.Folder == folder))
            journals.push_back(std::move(journal));
    }
    return journals;
}

bool CompleteInterruptedRecovery(const QString &folderPath)
{
    const std::vector<TRecoveryJournal> journals = ReadJournals(folderPath);
    // Only the newest journal of the folder is considered; if it is done, older unfinished
    // journals are left alone.
    if (journals.empty() || journals.front().Done)
        return false;
    const TRecoveryJournal &journal = journals.front();
    TFolderFile file(journal.Folder, TFolderFile::TAccess::ReadWrite);
    // A size different from Before means the file grew or shrank since the scan, so the recorded
    // offsets no longer fit and nothing is written.
    if (file.Identity().Size != journal.Before.Size)
        return false;
    std::vector<char> current;
    try {
        current = CurrentBytes(file, journal);
    } catch (const EUndoRefused &) {
        return false;
    }
    bool anyNew = false;
    for (size_t i = 0; i < current.size(); ++i) {
        // Each recorded byte must still hold either its old or its new value; any third value
        // means something else edited the folder.
        if (current[i] != journal.Changes[i].Old && current[i] != journal.Changes[i].New)
            return false; // the folder is no longer the recovered one
        anyNew = anyNew || current[i] == journal.Changes[i].New;
    }
    // When every byte is still old, the recovery stopped before its first write. With bytes old,
    // new, old, anyNew is true and WriteBytes writes only the first and third.
    if (!anyNew) {
        // Nothing was written: there is nothing to complete.
        DiscardJournal(journal.File);
        return false;
    }
    // The order is digits, then index removal, then the done mark. A crash between these steps
    // leaves the journal not done, so the next run repeats them, and bytes already written are
    // skipped.
    WriteBytes(file, journal.Changes, current, true);
    RemoveIndex(journal.Folder);
    MarkJournalWritten(journal.File, journal.Folder, true);
    return true;
}

TUndoResult UndoLastRecovery(const QString &folderPath)
{
    const std::vector<TRecoveryJournal> journals = ReadJournals(folderPath);
    if (journals.empty())
        throw EUndoRefused(folderPath.isEmpty()
                               ? Translate("There is no recovery to undo.")
                               : SafeFormat(Translate("There is no recovery of \"%s\" to undo."), folderPath),
                           0);
    const TRecoveryJournal &journal = journals.front();
    TFolderFile file(journal.Folder, TFolderFile::TAccess::ReadWrite);
    const TFileIdentity identity = file.Identity();
    // Complete: the folder must be exactly as the recovery left it. An
    // interrupted one: the same size, and each digit old or new.
    if (journal.Written ? !(identity == journal.After) : identity.Size != journal.Before.Size)
        ThrowChangedSinceRecovery(journal.Folder);
    const std::vector<char> current = CurrentBytes(file, journal);
    qint64 restored = 0;
    for (size_t i = 0; i < current.size(); ++i) {
        const bool isNew = current[i] == journal.Changes[i].New;
        // For a written journal every byte must be new; for an interrupted one each byte may be
        // old or new.
        if (!isNew && (journal.Written || current[i] != journal.Changes[i].Old))
            ThrowChangedSinceRecovery(journal.Folder);
        // Counts changes the folder currently holds whose new value differs from the old. Changes
        // 30→31 reading 31, 30→30 reading 30, and 30→31 reading 30 count 1, 0 and 0.
        restored += isNew && journal.Changes[i].New != journal.Changes[i].Old ? 1 : 0;
    }
    WriteBytes(file, journal.Changes, current, false);
    RemoveIndex(journal.Folder);
    // Removing the journal after the undo makes a second undo target the next older journal.
    DiscardJournal(journal.File);
    return TUndoResult{journal.Folder, restored};
}

QString UndoneCountText(qint64 count)
{
    // The count is clamped to the range 0 to INT_MAX for PluralText's int argument, so a negative
    // count shows as zero.
    const int shown = int(qBound(qint64(0), count, qint64(std::numeric_limits<int>::max())));
    return PluralText(Translate("No mail was changed back"), Translate("1 mail was put back as it was"),
                      Translate("%u mails were put back as they were"), shown, true);
}

} // namespace mailmend
