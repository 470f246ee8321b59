#pragma once

#include "mailmend/core/MailFileIo.h"
#include "mailmend/core/MailFolder.h"
#include "mailmend/core/MailSelection.h"

#include <QString>
#include <QStringList>

#include <vector>

// The journal of a recovery: before the digits of a folder are written,
// what will change (the folder, its identity, and for every mail the offset
// of the changed byte with its old and new value) is kept in a small file
// in the per-user settings folder. It serves two ends:
//  - undo: the old digits are put back, once the folder is checked to be as
//    the recovery left it, and the index file is removed again;
//  - completion: a recovery killed after the digits were written but before
//    the index was removed is finished by the next recovery of the folder
//    (so that Thunderbird does not keep its stale list).
// Only the last MaxKeptJournals journals are kept.

namespace mailmend {

inline constexpr int MaxKeptJournals = 10;

struct TJournalChange
{
    qint64 Offset = 0; // the byte that changes
    char Old = 0;
    char New = 0;
};

// One journal as read from its file.
struct TRecoveryJournal
{
    QString File;          // the journal file
    QString Folder;        // the folder file, absolute and with links resolved
    TFileIdentity Before;  // the folder as it was scanned
    std::vector<TJournalChange> Changes;
    bool Written = false;  // every digit was written (After is set)
    TFileIdentity After;   // the folder right after the digits were written
    bool Done = false;     // the index file was removed: the recovery is complete
};

// The folder journals are kept in: "mailmend-journal" in the per-user
// settings folder.
QString JournalFolder();

// Writes the journal of a recovery about to write the chosen mails of the
// scan (before the first write; the file is complete and on disk when this
// returns) and returns its file. Older journals beyond MaxKeptJournals are
// removed. Raises EExtFileStreamError when it cannot be written: the
// recovery then writes nothing.
QString BeginJournal(const TScanResult &scan, const TMailSelection &selection, bool markUnread);
// Notes that every digit was written (with the folder's identity now) and,
// with done, that the index file was removed as well.
void MarkJournalWritten(const QString &journalFile, const QString &folderPath, bool done);
// Drops a journal whose recovery wrote nothing.
void DiscardJournal(const QString &journalFile);

// Journals, newest first; only those of folderPath when it is not empty.
std::vector<TRecoveryJournal> ReadJournals(const QString &folderPath = QString());

// A recovery of folderPath that was interrupted (a journal that is not
// done): its remaining digits are written where the folder still has the
// old ones, the index file is removed, and the journal marked done. Returns
// true when there was one to complete. A folder that is neither as before
// nor as after the recovery is left alone (false).
bool CompleteInterruptedRecovery(const QString &folderPath);

// Why an undo was refused; the message is translated.
class EUndoRefused : public EMailFolderError
{
public:
    using EMailFolderError::EMailFolderError;
};

struct TUndoResult
{
    QString Folder;
    qint64 Restored = 0; // digits put back
};

// Undoes the newest recovery of folderPath (of any folder when empty): checks
// that the folder is as that recovery left it (for an interrupted one, that
// each digit is either old or new and nothing else changed), puts the old
// digits back, flushes, removes the index file and drops the journal.
// Raises EUndoRefused with the reason when there is nothing to undo or the
// folder changed since, and the errors of writing the folder.
TUndoResult UndoLastRecovery(const QString &folderPath = QString());

// "1 mail was put back as it was" / "%u mails were put back as they were".
QString UndoneCountText(qint64 count);

} // namespace mailmend
