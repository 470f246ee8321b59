/*
 * Analyses a gz file, fills a report with header, trailer and data rows, and keeps what is needed
 * to save the unpacked data later. AnalyzeFile runs Analyze and then judges the report. Analyze
 * checks the file, reads the header and the trailer, then calls Unpack. Unpack asks for a password
 * when the header says the file is encrypted, unpacks it (to a pending file if SaveNextTo named
 * one) and stores the result through KeepData. SaveUnpackedData commits that pending file, or
 * unpacks again through SaveAgain and refuses if the checksum or sizes differ from the analysis.
 * FData, FDataDestination, FPassword, FUnpacked and FCanSave carry state from one analysis to the
 * saves that follow it.
 */
#include "packprobe/core/GzAnalysis.h"

#include "packprobe/core/AesLib.h"
#include "packprobe/core/GzUnpack.h"
#include "packprobe/core/PendingFile.h"

#include "foundation/FileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/SecureWipe.h"
#include "foundation/StringUtils.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include <utility>

namespace packprobe {

using namespace foundation;

using packprobe::TPendingFile;

namespace {

// Values placed in report.ErrorCode for failures before unpacking. NotRegularFileCode and
// OpenErrorCode are equal, so only report.Stage tells those two cases apart.
constexpr quint32 FileNotFoundCode = 14;
constexpr quint32 NotRegularFileCode = 2;
constexpr quint32 OpenErrorCode = 2;
constexpr quint32 TrailerErrorCode = 4;

// The locale's long time format without a time-zone part: the stored time
// has no zone, so none is shown.
QString TimeFormatWithoutZone(const QLocale &locale)
{
    // Drops every unquoted 't' (the time-zone field of a Qt format). An apostrophe flips the
    // quoted state and is kept, so text in quotes survives unchanged. Example: "HH:mm:ss t"
    // becomes "HH:mm:ss " and then "HH:mm:ss".
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar ch : format) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && ch == QLatin1Char('t'))
            continue;
        result.append(ch);
    }
    return result.trimmed();
}

// True when the user's locale says nothing about dates: the neutral C
// (POSIX) locale, or none at all.
bool DateLocaleIsNeutral()
{
#ifdef Q_OS_WIN
    return false; // the user's regional settings always say
#else
    // The first variable that is set decides, in the order LC_ALL, LC_TIME, LANG. An empty value
    // counts as unset, and "C.UTF-8" counts as neutral.
    for (const char *name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty())
            return value == "C" || value.startsWith("C.") || value == "POSIX";
    }
    // No variable is set, so no locale was chosen and the result is neutral.
    return true;
#endif
}

// The locale of dates: the user's, unless that says nothing about dates;
// then the one of the language chosen for the texts (-lang:), unless that
// is English, which the neutral locale's dates (6 Dec 2025) suit.
QLocale DateLocale()
{
    const QString language = LanguageCode();
    // The default QLocale is used unless the environment is neutral and a non-English language was
    // chosen. Example: LANG unset and language "de" give QLocale("de").
    if (!DateLocaleIsNeutral() || language.isEmpty() || language.startsWith(QLatin1String("en")))
        return QLocale();
    return QLocale(language);
}

// A date format with the year in four digits: a backup's date with two
// (12/13/26) leaves the century to guessing.
QString FourDigitYears(const QString &format)
{
    QString result;
    bool quoted = false;
    // Measures each run of unquoted 'y' and widens only a run of exactly two. Example: "M/d/yy"
    // becomes "M/d/yyyy", while "yyyy" and a lone "y" stay as they are. Any other character
    // advances by one.
    for (qsizetype i = 0; i < format.size();) {
        const QChar ch = format.at(i);
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        qsizetype run = 1;
        while (!quoted && ch == QLatin1Char('y') && i + run < format.size()
               && format.at(i + run) == ch)
            ++run;
        result += !quoted && ch == QLatin1Char('y') && run == 2 ? QStringLiteral("yyyy")
                                                                : format.mid(i, run);
        i += run;
    }
    return result;
}

bool SamePath(const QString &a, const QString &b)
{
    // Checks textual equality first. absoluteFilePath resolves relative paths but not symbolic
    // links, so two names for the same file through a link compare unequal.
    return a == b || QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

bool IsStandardOutput(const QString &destination)
{
    return destination == QLatin1String(StandardOutputName);
}

// The name of a save target in messages.
QString TargetName(const QString &destination)
{
    return IsStandardOutput(destination) ? Translate("standard output")
                                         : QDir::toNativeSeparators(destination);
}

// Why the data cannot go where it was to be written: the system's reason,
// or what it means for a FIFO.
QString CreateFailureReason(const EExtFileStreamError &error)
{
    // ENXIO is what opening a FIFO for writing without blocking reports when nothing reads from
    // it.
    if (error.ErrorCode == ENXIO)
        return Translate("No program reads from it.");
    return SystemErrorText(error.ErrorCode);
}

// Replacing a file that is write-protected is refused, as a plain copy
// refuses it: by what the system says when the file is opened for writing,
// and by the permissions where the system would let an administrator write.
void RefuseWriteProtected(const QString &destination)
{
    // The stream is only a probe and is closed at the end of the try block. The system's error
    // code is carried into the copy error.
    try {
        TExtFileStream probe(destination, fmOpenWrite | fmShareDenyNone);
    } catch (const EExtFileStreamError &error) {
        throw ECopyError::CreateResFmt(N_("Cannot replace \"%s\": %s"), error.ErrorCode,
                                       destination, SystemErrorText(error.ErrorCode));
    }
    // Runs even when the open succeeded, so a clear owner-write bit still refuses the replacement.
    if (!(QFileInfo(destination).permissions() & QFileDevice::WriteOwner))
        throw ECopyError::CreateResFmt(N_("Cannot replace \"%s\": the file is write-protected."),
                                       0, destination);
}

packprobe::TVerdictInput VerdictInputOf(const TAnalysisReport &report)
{
    packprobe::TVerdictInput input;
    input.Failed = !report.Succeeded();
    input.ErrorText = report.ErrorText;
    input.ErrorTextEnglish = report.ErrorTextEnglish;
    const TUnpackFacts &facts = report.Facts;
    input.WrongPassword = facts.DecryptFailure == TDecryptFailure::WrongPassword;
    input.DataAltered = facts.DecryptFailure == TDecryptFailure::DataAltered;
    input.UsedKeyMode = facts.KeyModeUsed;
    input.ContainerOverhead = facts.ContainerOverhead;
    if (report.Header) {
        input.Encrypted = report.Header->Encrypted;
        input.StoredKeyMode = input.Encrypted ? report.Header->EncMode : 0;
    }
    // Sizes and the invalid position go in only for an unpack error that still computed data.
    // Otherwise they keep their defaults.
    if (report.Stage == TAnalysisStage::UnpackError && report.Computed) {
        input.InvalidAt = facts.InvalidAt;
        input.DeflateLength = facts.DeflateLength;
        input.ComputedCompressedSize = report.Computed->CompressedSize;
        input.ComputedUncompressedSize = report.Computed->UncompressedSize;
    }
    // From here on Header, Trailer and Computed are dereferenced, so a report that counts as
    // succeeded must have all three.
    if (input.Failed)
        return input;
    const TGzFileInfo &info = *report.Header;
    input.StreamEnded = report.Facts.StreamEnded;
    input.TrailerChecksum = report.Trailer->Checksum;
    input.TrailerSize = report.Trailer->Size;
    input.ComputedChecksum = report.Computed->Checksum;
    input.ComputedCompressedSize = report.Computed->CompressedSize;
    input.ComputedUncompressedSize = report.Computed->UncompressedSize;
    // A stored size is passed on only when the header says it was stored.
    if (info.CSizeStored)
        input.StoredCompressedSize = info.CSize;
    if (info.USizeStored)
        input.StoredUncompressedSize = info.USize;
    input.BytesAfterStream = facts.BytesAfterStream;
    input.Members = facts.Members;
    return input;
}

} // namespace

QString FormatGzTimestamp(quint32 unixTime)
{
    // Splits seconds into whole days and the remainder, with no time zone. Example: 86461 gives 2
    // Jan 1970 and 00:01:01.
    const QDate date = QDate(1970, 1, 1).addDays(qint64(unixTime / 86400));
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(unixTime % 86400) * 1000);
    const QLocale locale = DateLocale();
    QString text = locale.toString(date, FourDigitYears(locale.dateFormat(QLocale::ShortFormat)));
    // A time of exactly midnight is left out, so only the date shows.
    if (time != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(time, TimeFormatWithoutZone(locale));
    return text;
}

QString FormatChecksum(quint32 checksum)
{
    // Eight upper-case hex digits, zero-padded. Example: 0x1a2b gives "00001A2B".
    return QStringLiteral("%1").arg(checksum, 8, 16, QLatin1Char('0')).toUpper();
}

QString FormatSizeGrouped(qint64 size)
{
    return FormatGrouped(0, 3, false, size);
}

QString EncryptionDepthName(qint32 encMode)
{
    // Shown as they are, not translated.
    static const char *const names[] = {"auto", "128 bit", "192 bit", "256 bit"};
    // Modes 0 to 3 index the names table, and any other value is shown with its number.
    if (encMode >= 0 && encMode <= 3)
        return QString::fromLatin1(names[encMode]);
    return SafeFormat(Translate("unknown (%d)"), encMode);
}

QString SafeSaveName(const QString &storedName)
{
    // Keeps what follows the last '/', '\' or ':', so any folder or drive part of the stored name
    // is dropped. Example: "C:\tmp\a.txt" gives "a.txt" and "../x" gives "x". An empty result, "."
    // or ".." sends the caller back to the file's own name.
    qsizetype cut = -1;
    for (const QChar separator : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        cut = qMax(cut, storedName.lastIndexOf(separator));
    QString name = storedName.mid(cut + 1).trimmed();
    name.remove(QChar(0));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

// ---------------------------------------------------------------------------

TGzAnalyzer::TGzAnalyzer() = default;

TGzAnalyzer::~TGzAnalyzer()
{
    // FPassword is held for SaveAgain, so it is wiped when the analyser goes.
    WipeBytes(FPassword);
}

void TGzAnalyzer::SaveNextTo(const QString &destination)
{
    // Unpack takes this name with std::exchange, so it applies to the next analysis only.
    FSaveNextTo = destination;
}

bool TGzAnalyzer::CanSave() const
{
    return FCanSave;
}

bool TGzAnalyzer::IsAnalysedFile(const QString &name) const
{
    // Both the last analysed file and the last unpacked file count. Empty entries are skipped.
    for (const QString &analysed : {FAnalysedFile, FUnpackedFile}) {
        if (!analysed.isEmpty() && (analysed == name || IsSameFile(analysed, name)))
            return true;
    }
    return false;
}

// Standard output is never checked. A name equal to or the same file as the analysed file is
// refused. A folder is refused. Anything that is not a regular file passes, and that includes a
// path that does not exist yet. An existing file needs replace and must be writable.
void CheckSaveTarget(const QString &destination, const QString &analysedFile, bool replace)
{
    if (IsStandardOutput(destination))
        return;
    if (!analysedFile.isEmpty()
        && (destination == analysedFile || IsSameFile(destination, analysedFile)))
        throw ECopyError::CreateResFmt(
            N_("Cannot save to \"%s\": it is the analysed file, which would be destroyed."), 0,
            destination);
    const QFileInfo target(destination);
    if (target.isDir() || target.fileName().isEmpty())
        throw ECopyError::CreateResFmt(N_("Cannot save to \"%s\": it is a folder."), EISDIR,
                                       destination);
    // Devices and FIFOs are written, not replaced.
    if (!target.isFile())
        return;
    if (!replace)
        throw ECopyError::CreateResFmt(N_("Cannot save to \"%s\": the file exists."), 0,
                                       destination);
    RefuseWriteProtected(destination);
}

bool TGzAnalyzer::SaveUnpackedData(const QString &destination, bool replace,
                                   foundation::IProgressMonitor *monitor)
{
    if (!FCanSave)
        throw ECopyError::CreateResFmt(N_("There is no unpacked data to save."), 0);
    // Checked against both names because FAnalysedFile is set before reading starts and may name a
    // later file that failed, while FUnpackedFile is the source of the kept data.
    CheckSaveTarget(destination, FUnpackedFile, replace);
    CheckSaveTarget(destination, FAnalysedFile, replace);
    // The pending file from the analysis is reused only for the same destination; otherwise the
    // data is unpacked again. A cancel returns false and saves nothing.
    if (!FData || !SamePath(FDataDestination, destination)) {
        bool cancelled = false;
        SaveAgain(destination, monitor, cancelled);
        if (cancelled)
            return false;
    }
    // Written beside the destination: it only gets its name.
    const std::unique_ptr<TPendingFile> data = std::move(FData);
    FDataDestination.clear();
    try {
        data->Commit();
    } catch (const EExtFileStreamError &error) {
        throw ECopyError(error.Message(), error.ErrorCode);
    }
    return true;
}

void TGzAnalyzer::SaveAgain(const QString &destination, foundation::IProgressMonitor *monitor,
                            bool &cancelled)
{
    // The earlier pending file is dropped before a new one is made beside the destination.
    FData.reset();
    FDataDestination.clear();
    int code = UnpackOk;
    QString path;
    QString reason;
    std::unique_ptr<TPendingFile> data = NewDataFile(destination, code, path, reason);
    if (!data)
        throw ECopyError(FileErrorText(quint32(code), path) + QLatin1Char(' ') + reason, 0);
    std::unique_ptr<TEncryption> encryption;
    // An empty kept password means the file was not encrypted.
    if (!FPassword.isEmpty())
        encryption = std::make_unique<TEncryption>(FPassword, KeyModeFromPassword(FPassword),
                                                   int(UnpackBufferSize));
    TUnpackOptions options;
    options.Monitor = monitor;
    options.AuthenticateFirst = data->WrittenInPlace();
    TAnalysisReport::TComputed computed;
    code = UnpackGzData(FUnpackedFile, &data->Device(), encryption.get(), computed.Checksum,
                        computed.CompressedSize, computed.UncompressedSize, options);
    if (code == UnpackUserBreak) {
        cancelled = true;
        return;
    }
    // A damaged file gives its read error again, after the same bytes.
    if (code != UnpackOk && !(code == UnpackReadError && FUnpackedDamaged)) {
        // Only output errors name the destination path.
        const bool output = code == UnpackWriteError || code == UnpackLowDiskSpace;
        QString text = FileErrorText(quint32(code), output ? path : QString());
        if (code == UnpackWriteError)
            text += QLatin1Char(' ') + data->Device().errorString();
        throw ECopyError(text, 0);
    }
    // The checksum and both sizes must match the analysis. If they do not, the file changed in
    // between and the throw discards the new pending file.
    if (computed.Checksum != FUnpacked.Checksum || computed.CompressedSize != FUnpacked.CompressedSize
        || computed.UncompressedSize != FUnpacked.UncompressedSize)
        throw ECopyError::CreateResFmt(
            N_("\"%s\" has changed since it was analysed; analyse it again before saving."), 0,
            QDir::toNativeSeparators(FUnpackedFile));
    FData = std::move(data);
    FDataDestination = destination;
}

std::unique_ptr<TPendingFile> TGzAnalyzer::NewDataFile(const QString &destination, int &code,
                                                       QString &path, QString &reason)
{
    // The outputs are reset first. An empty destination returns null with UnpackOk, which means
    // unpacking writes nowhere.
    code = UnpackOk;
    path = TargetName(destination);
    reason.clear();
    if (destination.isEmpty())
        return nullptr;
    try {
        return IsStandardOutput(destination) ? TPendingFile::ForStandardOutput()
                                             : TPendingFile::CreateBeside(destination);
    } catch (const EExtFileStreamError &error) {
        code = UnpackCreateError;
        reason = CreateFailureReason(error);
        return nullptr;
    }
}

void TGzAnalyzer::Fail(TAnalysisReport &report, TAnalysisStage stage, quint32 code,
                       const char *message)
{
    // The translated text is what the user sees, and the untranslated source becomes the English
    // text.
    Fail(report, stage, code, Translate(message), QString::fromUtf8(message));
}

void TGzAnalyzer::Fail(TAnalysisReport &report, TAnalysisStage stage, quint32 code,
                       const QString &message, const QString &englishText)
{
    // Stage, code and message are always replaced. ErrorText is kept when it is already set, so
    // the text Unpack builds survives its own Fail call.
    report.Stage = stage;
    report.ErrorCode = code;
    report.Message = message;
    if (report.ErrorText.isEmpty()) {
        report.ErrorText = message;
        report.ErrorTextEnglish = englishText;
    }
}

TAnalysisReport TGzAnalyzer::AnalyzeFile(const QString &fileName, IPasswordProvider &passwords,
                                         foundation::IProgressMonitor *monitor)
{
    TAnalysisReport report = Analyze(fileName, passwords, monitor);
    // Every report is judged, failed ones included.
    report.Verdict = packprobe::JudgeGzFile(VerdictInputOf(report));
    return report;
}

TAnalysisReport TGzAnalyzer::Analyze(const QString &fileName, IPasswordProvider &passwords,
                                     foundation::IProgressMonitor *monitor)
{
    TAnalysisReport report;
    report.FileName = fileName;
    const QFileInfo file(fileName);
    // These early failures come before FAnalysedFile is set, so the previous analysed name stays
    // protected.
    if (fileName.isEmpty() || !file.exists()) {
        report.ListsCleared = false;
        Fail(report, TAnalysisStage::FileNotFound, FileNotFoundCode, N_("File not found!"));
        return report;
    }
    // A folder cannot be read as a file, and opening a FIFO would wait for
    // a writer that may never come.
    if (!file.isFile()) {
        report.ListsCleared = false;
        Fail(report, TAnalysisStage::NotRegularFile, NotRegularFileCode, N_("Not a regular file!"));
        return report;
    }
    // Set before any reading, so even a file whose header fails cannot become a save target.
    FAnalysedFile = fileName;

    try {
        TGzFileInfo info;
        int code = 0;
        if (!ReadGzInfo(fileName, info, &code)) {
            Fail(report, TAnalysisStage::HeaderError, quint32(code), N_("Error reading gz header!"));
            return report;
        }
        report.Header = info;
        // Example of the fallback: "backup.tar.gz" with no usable stored name gives "backup.tar".
        report.SaveName = SafeSaveName(info.Filename);
        if (report.SaveName.isEmpty())
            report.SaveName = file.completeBaseName();
        ReadHeaderRows(report);
        // A missing trailer ends the analysis without unpacking.
        if (!ReadTrailerRows(report))
            return report;
    } catch (const EExtFileStreamError &error) {
        // Locked or unreadable: the system's reason, with the file's name.
        Fail(report, TAnalysisStage::OpenError, OpenErrorCode, error.Message(),
             error.EnglishMessage());
        return report;
    }
    // Unpack runs outside the try, so its stream errors are not caught here.
    Unpack(report, passwords, monitor);
    return report;
}

void TGzAnalyzer::ReadHeaderRows(TAnalysisReport &report)
{
    const TGzFileInfo &info = *report.Header;
    auto add = [&report](const char *field, const QString &value) {
        report.HeaderRows.append({Translate(field), value});
    };
    add(N_("Filename"), info.Filename);
    add(N_("Timestamp"), FormatGzTimestamp(info.UnixTime));
    add(N_("Attributes"), AttributeText(info.Attr));
    add(N_("Compressed size"), FormatSizeGrouped(info.CSize));
    add(N_("Uncompressed size"), FormatSizeGrouped(info.USize));
    add(N_("Encrypted"), info.Encrypted ? Translate("yes") : Translate("no"));
    // The depth row appears only for encrypted files.
    if (info.Encrypted)
        add(N_("Encryption depth"), EncryptionDepthName(info.EncMode));
}

bool TGzAnalyzer::ReadTrailerRows(TAnalysisReport &report)
{
    TAnalysisReport::TTrailer trailer;
    if (!ReadGzTrailer(report.FileName, trailer.Checksum, trailer.Size)) {
        Fail(report, TAnalysisStage::TrailerError, TrailerErrorCode, N_("Error reading gz trailer!"));
        return false;
    }
    report.Trailer = trailer;
    if (!report.Header->Encrypted)
        report.TrailerRows.append({Translate("Checksum"), FormatChecksum(trailer.Checksum)});
    // The trailer stores the size modulo 2^32, as gzip defines it.
    report.TrailerRows.append({Translate("Size mod 2^32"), FormatSizeGrouped(trailer.Size)});
    return true;
}

void TGzAnalyzer::Unpack(TAnalysisReport &report, IPasswordProvider &passwords,
                         foundation::IProgressMonitor *monitor)
{
    std::unique_ptr<TEncryption> encryption;
    QByteArray password;
    if (report.Header->Encrypted) {
        // When no password is given, saving is disabled and the analysis stops at the NoPassword
        // stage.
        const bool given = passwords.AskPassword(report.FileName, password);
        if (!given) {
            WipeBytes(password);
            FCanSave = false;
            report.SaveEnabled = false;
            report.ErrorCode = UnpackUserBreak;
            report.ErrorText = Translate("No password");
            report.ErrorTextEnglish = QStringLiteral("No password");
            report.Stage = TAnalysisStage::NoPassword;
            report.DataRows.append({Translate("Error"), report.ErrorText});
            return;
        }
        encryption = std::make_unique<TEncryption>(password, KeyModeFromPassword(password),
                                                   int(UnpackBufferSize));
    }

    // The data of an earlier analysis goes now; a file that cannot be
    // unpacked leaves none.
    FData.reset();
    FDataDestination.clear();
    FCanSave = false;
    // The old password is wiped before KeepData may store the new one.
    WipeBytes(FPassword);
    const QString destination = std::exchange(FSaveNextTo, QString());
    TAnalysisReport::TComputed computed;
    TUnpackOptions options;
    options.Monitor = monitor;
    options.Facts = &report.Facts;
    QString dataPath;
    QString reason;
    int code = UnpackOk;
    // With no destination, data is null and UnpackGzData gets a null device, so it only computes
    // the checksum and sizes.
    std::unique_ptr<TPendingFile> data = NewDataFile(destination, code, dataPath, reason);
    if (data)
        options.AuthenticateFirst = data->WrittenInPlace();
    // Unpacking runs only when creating the data file did not fail.
    if (code == UnpackOk)
        code = UnpackGzData(report.FileName, data ? &data->Device() : nullptr, encryption.get(),
                            computed.Checksum, computed.CompressedSize, computed.UncompressedSize,
                            options);
    encryption.reset();
    // The reason of a failed write (a pipe whose reader has gone, ...).
    if (code == UnpackWriteError && data)
        reason = data->Device().errorString();

    // Invalid deflate data: what was unpacked before it is kept and can be
    // saved, under the read error of the unpacking.
    const bool damaged = code == UnpackReadError && report.Facts.InvalidAt >= 0;
    report.SaveEnabled = code == UnpackOk || damaged;
    if (damaged)
        KeepData(report, std::move(data), destination, computed, password);
    if (code != UnpackOk) {
        // After a damaged KeepData the password has already moved into FPassword, so this wipes an
        // empty buffer. Other failures lose the password here.
        WipeBytes(password);
        // Output errors name the place that could not take the data.
        const bool output = code == UnpackCreateError || code == UnpackWriteError
                            || code == UnpackLowDiskSpace;
        report.ErrorText = FileErrorText(quint32(code), output ? dataPath : QString());
        {
            // The same text is built again inside a TSourceTextScope and stored as
            // ErrorTextEnglish.
            const TSourceTextScope english;
            report.ErrorTextEnglish = FileErrorText(quint32(code), output ? dataPath : QString());
        }
        // The system's reason (a missing folder, no permission) tells the user what to change.
        if (!reason.isEmpty()) {
            report.ErrorText += QLatin1Char(' ') + reason;
            report.ErrorTextEnglish += QLatin1Char(' ') + reason;
        }
        // Message gets the "Error unpacking file" prefix. ErrorText is already set, so Fail leaves
        // it as it is.
        Fail(report, TAnalysisStage::UnpackError, quint32(code),
             Translate("Error unpacking file: ") + report.ErrorText, report.ErrorTextEnglish);
        report.DataRows.append({Translate("Error"), report.ErrorText});
        return;
    }
    KeepData(report, std::move(data), destination, computed, password);
    // Done is set only when unpacking succeeded without error.
    report.Stage = TAnalysisStage::Done;
}

void TGzAnalyzer::KeepData(TAnalysisReport &report, std::unique_ptr<TPendingFile> data,
                           const QString &destination, const TAnalysisReport::TComputed &computed,
                           QByteArray &password)
{
    FData = std::move(data);
    // With no pending file, FDataDestination stays cleared, so a later save unpacks again.
    if (FData)
        FDataDestination = destination;
    FUnpackedFile = report.FileName;
    FUnpacked = computed;
    // This flag lets SaveAgain accept the read error that a damaged file repeats.
    FUnpackedDamaged = report.Facts.InvalidAt >= 0;
    // The caller's password buffer is left empty.
    FPassword = std::exchange(password, QByteArray());
    // Saving is allowed whenever data was kept, even without a pending file.
    FCanSave = true;
    report.Computed = computed;
    if (!report.Header->Encrypted)
        report.DataRows.append({Translate("Checksum"), FormatChecksum(computed.Checksum)});
    report.DataRows.append({Translate("Compressed size"), FormatSizeGrouped(computed.CompressedSize)});
    report.DataRows.append(
        {Translate("Uncompressed size"), FormatSizeGrouped(computed.UncompressedSize)});
}

} // namespace packprobe
