#pragma once

// Scans all mail folders of a profile off the UI thread, so that the window
// shows which folders hold deleted mails without the user looking for them.
// Each folder's counts reach the UI thread as soon as it is read; the whole
// scan (with the index of the mails that still exist) when all are read.

#include "mailmend/core/scan/ProfileScan.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace mailmend {

class TProfileScanWorker : public QObject
{
    Q_OBJECT

public:
    explicit TProfileScanWorker(QObject *parent = nullptr);
    // Cancels a scan that is still going and waits for it.
    ~TProfileScanWorker() override;

    // Finds the mail folders of the profile at profileFolder and scans them;
    // a scan still going is cancelled first (its results are dropped).
    void Start(const QString &profileFolder);
    bool IsRunning() const { return FRunning; }
    // Stops the scan at its next buffer; Finished follows with cancelled true.
    void Cancel();
    // Cancel, and wait until the worker has ended.
    void CancelAndWait();

    // The last complete scan; nullptr before one ended, or after a cancel.
    std::shared_ptr<const TProfileScan> Result() const { return FResult; }
    QString ProfileFolder() const { return FProfileFolder; }

Q_SIGNALS:
    // The folder list is known: count folders will be read.
    void FoldersFound(int count);
    // One folder was read (or could not be): its index and counts.
    void FolderScanned(int index, const mailmend::TFolderTally &tally);
    // Bytes read of all folders, in per mille.
    void ProgressChanged(int perMille);
    void Finished(bool cancelled);

private:
    struct TRun;
    void RunFinished(const std::shared_ptr<TRun> &run);

    QFutureWatcher<void> FWatcher;
    std::shared_ptr<TRun> FRun;
    std::shared_ptr<const TProfileScan> FResult;
    QString FProfileFolder;
    bool FRunning = false;
};

} // namespace mailmend
