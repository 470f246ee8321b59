/*
 * Runs one scan of a profile's mail folders on Qt's thread pool and passes its results back to
 * this object's thread. Each Start makes a fresh TRun that the worker lambda and this object
 * share. The worker posts the folder count, per-folder tallies and progress as queued calls, which
 * emit their signals only while that run is still FRun. When the future ends, RunFinished keeps
 * the scan as Result unless it was cancelled.
 */
#include "mailmend/gui/ProfileScanWorker.h"

#include "foundation/Progress.h"
#include "mailmend/core/profile/ProfileFolders.h"

#include <QCoreApplication>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace mailmend {

using namespace foundation;

// One scan: what the worker fills in and the UI thread takes at the end.
struct TProfileScanWorker::TRun
{
    std::atomic<bool> Cancelled{false};
    std::shared_ptr<TProfileScan> Scan;
};

TProfileScanWorker::TProfileScanWorker(QObject *parent) : QObject(parent)
{
    // Registers the tally type with Qt's meta-type system so it can be carried by signals.
    qRegisterMetaType<mailmend::TFolderTally>();
}

TProfileScanWorker::~TProfileScanWorker()
{
    blockSignals(true);
    CancelAndWait();
}

void TProfileScanWorker::Start(const QString &profileFolder)
{
    // The worker lambda captures this, so an older run must end before a new one starts.
    CancelAndWait();
    FResult.reset();
    FProfileFolder = profileFolder;
    FRunning = true;
    auto run = std::make_shared<TRun>();
    FRun = run;
    // Signals of an older run that come late are dropped by this check.
    const auto current = [this, run] { return FRun == run; };
    QFuture<void> future = QtConcurrent::run([this, run, current, profileFolder] {
        const QStringList folders = ProfileMailFolders(profileFolder);
        run->Scan = std::make_shared<TProfileScan>(folders);
        const int count = int(folders.size());
        QMetaObject::invokeMethod(this, [this, current, count] {
            if (current())
                Q_EMIT FoldersFound(count);
        }, Qt::QueuedConnection);
        int lastPerMille = -1;
        TFunctionMonitor monitor(
            [&](qint64 done, qint64 total) {
                // With total 0 it reports 1000; done 250 of total 1000 gives 250.
                const int perMille = total > 0 ? int(done * 1000 / total) : 1000;
                // Repeated values are skipped so the event queue gets one call per per-mille step.
                if (perMille == lastPerMille)
                    return;
                lastPerMille = perMille;
                QMetaObject::invokeMethod(this, [this, current, perMille] {
                    if (current())
                        Q_EMIT ProgressChanged(perMille);
                }, Qt::QueuedConnection);
            },
            [run] { return run->Cancelled.load(); });
        try {
            run->Scan->Run(&monitor, [&](int index) {
                const TFolderTally tally = run->Scan->Folder(index);
                QMetaObject::invokeMethod(this, [this, current, index, tally] {
                    if (current())
                        Q_EMIT FolderScanned(index, tally);
                }, Qt::QueuedConnection);
            });
        } catch (const ECancelled &) {
            run->Cancelled = true;
        }
    });
    // Single-shot, so each Start's connection fires once and then goes away.
    connect(&FWatcher, &QFutureWatcher<void>::finished, this, [this, run] { RunFinished(run); },
            Qt::SingleShotConnection);
    FWatcher.setFuture(future);
}

void TProfileScanWorker::RunFinished(const std::shared_ptr<TRun> &run)
{
    // A finished signal from a run that has since been replaced is ignored.
    if (FRun != run)
        return;
    FRunning = false;
    const bool cancelled = run->Cancelled;
    if (!cancelled)
        FResult = run->Scan;
    Q_EMIT Finished(cancelled);
}

void TProfileScanWorker::Cancel()
{
    if (FRun)
        FRun->Cancelled = true;
}

void TProfileScanWorker::CancelAndWait()
{
    if (!FRunning)
        return;
    Cancel();
    FWatcher.waitForFinished();
    // The finished signal is queued; the run is over for this object now.
    FRunning = false;
    // Once FRun is cleared, the queued calls of the finished run fail their current() check and
    // emit nothing.
    FRun.reset();
}

} // namespace mailmend
