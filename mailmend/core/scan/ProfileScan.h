#pragma once

#include "foundation/Progress.h"
#include "mailmend/core/MailFileIo.h"
#include "mailmend/core/MailSelection.h"
#include "mailmend/core/profile/CopyIndex.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <vector>

// One scan over all mail folders of a profile: each folder's deleted mails,
// and the index of the mails that are not deleted, from which every deleted
// mail is found to be lost or a copy of a mail that still exists.
//
// The folders are read as streams, several at once (one per processor, at
// most four), each by a thread of its own; what is kept per mail is a 128-bit
// key, per deleted mail its number and key too. What a folder gave is taken
// into the index in folder order, so that the result does not depend on
// which thread was faster.

namespace mailmend {

// What the scan found in one folder.
struct TFolderTally
{
    QString Path;
    bool Scanned = false;  // read to its end
    QString Error;         // why it could not be read (translated); empty when it could
    TFileIdentity Identity; // the file as it was read
    qint64 Messages = 0;
    qint64 Deleted = 0;
    qint64 Copies = 0;     // deleted mails that still exist; known once Run has ended

    qint64 Lost() const { return Deleted - Copies; }
};

class TProfileScan
{
public:
    explicit TProfileScan(const QStringList &folders);

    // Scans every folder; folderDone (when given) is told the index of each
    // folder once it was read or failed, in folder order. Progress counts the
    // bytes of all folders. The monitor and folderDone are called on the
    // caller's thread only. A folder that cannot be read gets its Error and
    // the scan goes on. Raises foundation::ECancelled when the monitor asks.
    void Run(foundation::IProgressMonitor *monitor = nullptr, const std::function<void(int folder)> &folderDone = {});

    int FolderCount() const { return int(FFolders.size()); }
    const TFolderTally &Folder(int index) const { return FFolders.at(size_t(index)); }
    // The index of a folder file (compared as the file system compares
    // names, links followed); -1 when it is not one of the scan.
    int IndexOfFolder(const QString &path) const;

    // After Run: whether the deleted mail of that number still exists, the
    // folders that hold it, and the deleted mails of a folder that are lost.
    bool IsCopy(int folder, qint64 number) const;
    std::vector<int> CopyFolders(int folder, qint64 number) const;
    TMailSelection LostMails(int folder) const;

    qint64 TotalDeleted() const;
    qint64 TotalCopies() const;
    int FoldersWithDeleted() const;

private:
    struct TDeletedEntry
    {
        int Folder = 0;
        qint64 Number = 0;
        TMailKey Key;
    };
    // What one folder gave, until it is taken into the index.
    struct TFolderFinds
    {
        std::vector<TDeletedEntry> Deleted;
        std::vector<TMailKey> Live;
    };
    class TParallelRun;
    TFolderFinds ScanFolder(int index, foundation::IProgressMonitor &monitor);
    void TakeFinds(int index, TFolderFinds &finds);
    const TDeletedEntry *FindDeleted(int folder, qint64 number) const;

    std::vector<TFolderTally> FFolders;
    std::vector<TDeletedEntry> FDeleted; // in folder order, numbers ascending
    TCopyIndex FIndex;
    bool FFinished = false;
};

// "12 deleted mails in 3 of 41 folders", with the mails that still exist
// elsewhere: "(5 of them still exist in another folder)".
QString ProfileSummaryText(const TProfileScan &scan);

// The text for a folder's deleted mails of which some still exist:
// "%u of them still exist in another folder" (empty for none).
QString CopiesText(qint64 copies);

} // namespace mailmend
