/*
 * Scans a profile's mail folders in parallel and builds an index of the keys of live mails, so
 * that each deleted mail is judged either a copy of a live one or lost. Run hands the work to
 * TParallelRun: worker threads each claim the next unclaimed folder and call ScanFolder, while the
 * caller's thread waits on a condition variable and passes each folder's finds to TakeFinds
 * strictly in folder order. After the index is finished, Run counts the copies per folder. IsCopy,
 * CopyFolders and LostMails treat nothing as a copy until Run has set FFinished. The text
 * functions at the end turn the totals into translated, pluralised sentences.
 */
#include "mailmend/core/scan/ProfileScan.h"

#include "foundation/FileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/StringUtils.h"
#include "mailmend/core/MailFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace mailmend {

using namespace foundation;

namespace {

// Clamps a 64-bit count into int range for the formatting helpers: negatives become 0, and e.g.
// 3000000000 becomes 2147483647.
int CountArgument(qint64 count)
{
    return int(qBound(qint64(0), count, qint64(std::numeric_limits<int>::max())));
}

// The key IndexOfFolder compares: the canonical path with links resolved when the file exists.
// canonicalFilePath is empty for a missing file, so the cleaned absolute path stands in then.
QString PathKey(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    const QString key = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
#if defined(_WIN32) || defined(__APPLE__)
    return key.toCaseFolded();
#else
    return key;
#endif
}

// More threads than this only contend for the disk.
constexpr int MaxScanThreads = 4;
// How often the caller's thread looks at progress and the cancel request.
constexpr std::chrono::milliseconds PollInterval(50);

// A folder's scan, as its thread sees the whole: its bytes done go into a
// counter of its own, and the cancel request is the run's flag.
class TFolderMonitor final : public IProgressMonitor
{
public:
    // Holds references only: the counter and the flag belong to TParallelRun, which outlives every
    // folder scan.
    TFolderMonitor(std::atomic<qint64> &done, const std::atomic<bool> &cancel)
        : FDone(done), FCancel(cancel)
    {
    }
    // Stores the folder's bytes done, not an increment, so repeated reports never add up twice;
    // the folder total is ignored because Done sums all folders against FTotal.
    void Progress(qint64 done, qint64) override { FDone.store(done, std::memory_order_relaxed); }
    // A relaxed load is enough: a late view of the flag only delays stopping until the next check.
    bool CancelRequested() const override { return FCancel.load(std::memory_order_relaxed); }

private:
    std::atomic<qint64> &FDone;
    const std::atomic<bool> &FCancel;
};

// Takes what the folder scan tells of each mail: live mails go into the
// index, deleted ones are kept with their key.
class TMailCollector final : public IDeletedMailSink, public IMailHeaderSink
{
public:
    using TAddLive = std::function<void(const TMailKey &key)>;
    using TAddDeleted = std::function<void(qint64 number, const TMailKey &key)>;
    TMailCollector(TAddLive addLive, TAddDeleted addDeleted)
        : FAddLive(std::move(addLive)), FAddDeleted(std::move(addDeleted))
    {
    }
    // Every header counts towards Mails, deleted or not; deleted mails keep their number so that
    // FindDeleted can find them later, while live ones need only their key.
    void MailHeader(qint64 number, bool deleted, const QByteArray &headerBlock) override
    {
        ++FMails;
        const TMailKey key = MailKeyOfHeader(headerBlock);
        if (deleted)
            FAddDeleted(number, key);
        else
            FAddLive(key);
    }
    // Empty: the collector is passed as both sinks, and only the headers are used.
    void DeletedMail(const TDeletedMail &, const TMailSummary *) override {}
    // Mails of the folder so far, deleted or not.
    qint64 Mails() const { return FMails; }

private:
    qint64 FMails = 0;
    TAddLive FAddLive;
    TAddDeleted FAddDeleted;
};

} // namespace

// Each path becomes a tally with only Path set; the order given fixes the folder indices used
// everywhere after.
TProfileScan::TProfileScan(const QStringList &folders)
{
    for (const QString &folder : folders) {
        TFolderTally tally;
        tally.Path = folder;
        FFolders.push_back(tally);
    }
}

// The threads of one Run: each takes the next folder that no thread has
// taken and scans it. The caller's thread takes the finds of each folder
// into the index in folder order as soon as the folders before it are done,
// reports progress and passes a cancel request on.
class TProfileScan::TParallelRun
{
public:
    TParallelRun(TProfileScan &scan, IProgressMonitor *monitor,
                 const std::function<void(int folder)> &folderDone)
        : FScan(scan), FMonitor(monitor), FFolderDone(folderDone), FCount(scan.FolderCount()),
          FSizes(size_t(FCount)), FDone(size_t(FCount)), FFinds(size_t(FCount)),
          FFinished(size_t(FCount), false)
    {
        for (int i = 0; i < FCount; ++i) {
            // Sizes are taken once, before any thread starts; qMax keeps a failed size from going
            // negative. FTotal, their sum, is the progress denominator.
            FSizes[size_t(i)] = qMax(qint64(0), QFileInfo(scan.Folder(i).Path).size());
            FTotal += FSizes[size_t(i)];
        }
    }

    void Run()
    {
        // The ideal thread count capped at four, never below 1 and never above the folder count: 8
        // cores and 3 folders give 3 threads, and 0 folders still give 1.
        const int threads = qBound(1, qMin(QThread::idealThreadCount(), MaxScanThreads), qMax(1, FCount));
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i)
            workers.emplace_back([this] { Work(); });
        // The caller's thread collects while the workers scan; all are joined before ECancelled is
        // thrown, so no worker is left using this object.
        Collect();
        for (std::thread &worker : workers)
            worker.join();
        // A cancel, whether asked for by the monitor or raised inside a folder scan, surfaces only
        // after all threads have ended.
        if (FCancel.load())
            throw ECancelled();
    }

private:
    void Work()
    {
        for (;;) {
            // fetch_add hands each index to exactly one worker; once the counter passes FCount,
            // every worker stops.
            const int index = FNext.fetch_add(1);
            if (index >= FCount || FCancel.load())
                return;
            TFolderMonitor monitor(FDone[size_t(index)], FCancel);
            TFolderFinds finds;
            try {
                finds = FScan.ScanFolder(index, monitor);
            } catch (const ECancelled &) {
                FCancel = true;
                FChanged.notify_one();
                return;
            }
            // A finished folder counts as its full size, even if its scan reported less, so
            // progress reaches the total.
            FDone[size_t(index)] = FSizes[size_t(index)];
            {
                // The finds and the finished flag are written together under the mutex, so Collect
                // never sees one without the other.
                const std::lock_guard lock(FMutex);
                FFinds[size_t(index)] = std::move(finds);
                FFinished[size_t(index)] = true;
            }
            FChanged.notify_one();
        }
    }

    void Collect()
    {
        // next is the first folder whose finds are not yet in the index; a later folder that
        // finished first waits for those before it.
        int next = 0;
        std::unique_lock lock(FMutex);
        while (next < FCount && !FCancel.load()) {
            // The caller's monitor is asked only here, on the caller's thread; the workers learn
            // of its request through FCancel.
            if (IsCancelRequested(FMonitor)) {
                FCancel = true;
                break;
            }
            // Waits at most PollInterval, so progress is reported and the monitor polled every 50
            // ms even while the next folder is slow.
            FChanged.wait_for(lock, PollInterval, [&] { return FFinished[size_t(next)] || FCancel.load(); });
            while (next < FCount && FFinished[size_t(next)]) {
                // The finds are moved out, and the lock is dropped while TakeFinds and the
                // callbacks run, so workers can publish meanwhile. FIndex and FDeleted are touched
                // by this thread only.
                TFolderFinds finds = std::move(FFinds[size_t(next)]);
                lock.unlock();
                FScan.TakeFinds(next, finds);
                ReportProgress(FMonitor, Done(), FTotal);
                if (FFolderDone)
                    FFolderDone(next);
                lock.lock();
                ++next;
            }
            // Progress between folders, with the lock dropped so that a slow callback cannot stall
            // the workers.
            lock.unlock();
            ReportProgress(FMonitor, Done(), FTotal);
            lock.lock();
        }
    }

    qint64 Done() const
    {
        qint64 done = 0;
        // Relaxed loads may give a slightly stale sum, which only affects the figure shown.
        for (const std::atomic<qint64> &folder : FDone)
            done += folder.load(std::memory_order_relaxed);
        return done;
    }

    TProfileScan &FScan;
    IProgressMonitor *const FMonitor;
    const std::function<void(int folder)> &FFolderDone;
    const int FCount;
    qint64 FTotal = 0;
    std::vector<qint64> FSizes;
    std::vector<std::atomic<qint64>> FDone;
    // The next folder index to hand out; it passes FCount once all are claimed.
    std::atomic<int> FNext{0};
    std::atomic<bool> FCancel{false};
    std::mutex FMutex;
    std::condition_variable FChanged;
    // Guarded by FMutex.
    std::vector<TFolderFinds> FFinds;
    std::vector<bool> FFinished;
};

TProfileScan::TFolderFinds TProfileScan::ScanFolder(int index, IProgressMonitor &monitor)
{
    // Runs on a worker thread and writes only the tally of its own index, which no other thread
    // touches during the run.
    TFolderTally &tally = FFolders[size_t(index)];
    TFolderFinds finds;
    TMailCollector collector(
        [&](const TMailKey &key) { finds.Live.push_back(key); },
        [&](qint64 number, const TMailKey &key) { finds.Deleted.push_back({index, number, key}); });
    try {
        tally.Identity = FileIdentityOf(tally.Path);
        tally.Deleted = ScanMailFolder(tally.Path, collector, collector, &monitor);
        tally.Messages = collector.Mails();
        tally.Scanned = true;
    } catch (const ECancelled &) {
        // A cancel goes up to Work, which stops the run; any other error only marks this folder.
        throw;
    } catch (const std::exception &e) {
        // What was kept of a folder that failed halfway would make its
        // mails look like copies of themselves; it counts as not read.
        finds = {};
        // Deleted is cleared and Scanned stays false, so the folder counts as unread.
        tally.Deleted = 0;
        tally.Error = ErrorMessageOf(e);
    }
    return finds;
}

void TProfileScan::TakeFinds(int index, TFolderFinds &finds)
{
    // Called in folder order on the caller's thread, so FDeleted grows folder by folder, and the
    // ascending numbers FindDeleted's binary search needs come from each folder's scan.
    for (const TMailKey &key : finds.Live)
        FIndex.AddLive(key, index);
    FDeleted.insert(FDeleted.end(), finds.Deleted.begin(), finds.Deleted.end());
    // Clearing the finds frees their memory at once.
    finds = {};
}

void TProfileScan::Run(IProgressMonitor *monitor, const std::function<void(int folder)> &folderDone)
{
    // On a cancel the exception leaves here, before Finish, so FFinished stays false and the
    // queries treat nothing as a copy.
    TParallelRun(*this, monitor, folderDone).Run();
    FIndex.Finish();
    // Copies is zeroed, then counted per deleted entry whose key the finished index holds: a
    // folder with 5 deleted mails, 2 of them live elsewhere, gets Copies 2 and Lost 3.
    for (TFolderTally &tally : FFolders)
        tally.Copies = 0;
    for (const TDeletedEntry &entry : FDeleted) {
        if (FIndex.HasCopy(entry.Key))
            ++FFolders[size_t(entry.Folder)].Copies;
    }
    FFinished = true;
}

int TProfileScan::IndexOfFolder(const QString &path) const
{
    // A linear search; the key of each folder path is computed anew on every call, so each
    // comparison asks the file system.
    const QString key = PathKey(path);
    for (int i = 0; i < FolderCount(); ++i) {
        if (PathKey(FFolders[size_t(i)].Path) == key)
            return i;
    }
    return -1;
}

const TProfileScan::TDeletedEntry *TProfileScan::FindDeleted(int folder, qint64 number) const
{
    // A binary search on (folder, number) pairs, valid because FDeleted is sorted that way.
    // Looking for (2, 40) lands on the first entry not below it, which counts only if it matches
    // exactly.
    const auto found = std::lower_bound(FDeleted.begin(), FDeleted.end(), std::pair(folder, number),
                                        [](const TDeletedEntry &entry, const std::pair<int, qint64> &wanted) {
                                            return std::pair(entry.Folder, entry.Number) < wanted;
                                        });
    if (found == FDeleted.end() || found->Folder != folder || found->Number != number)
        return nullptr;
    return &*found;
}

bool TProfileScan::IsCopy(int folder, qint64 number) const
{
    const TDeletedEntry *entry = FindDeleted(folder, number);
    // False before Run has finished and for numbers that are not deleted mails of the scan.
    return FFinished && entry && FIndex.HasCopy(entry->Key);
}

std::vector<int> TProfileScan::CopyFolders(int folder, qint64 number) const
{
    const TDeletedEntry *entry = FindDeleted(folder, number);
    // An empty list when the mail is unknown or Run has not finished.
    return FFinished && entry ? FIndex.FoldersHolding(entry->Key) : std::vector<int>();
}

TMailSelection TProfileScan::LostMails(int folder) const
{
    std::vector<qint64> numbers;
    for (const TDeletedEntry &entry : FDeleted) {
        // Before Run has finished, every deleted mail of the folder counts as lost; afterwards
        // only those whose key no live mail has.
        if (entry.Folder == folder && !(FFinished && FIndex.HasCopy(entry.Key)))
            numbers.push_back(entry.Number);
    }
    return TMailSelection::Numbers(std::move(numbers));
}

qint64 TProfileScan::TotalDeleted() const
{
    qint64 total = 0;
    for (const TFolderTally &tally : FFolders)
        total += tally.Deleted;
    return total;
}

qint64 TProfileScan::TotalCopies() const
{
    qint64 total = 0;
    for (const TFolderTally &tally : FFolders)
        total += tally.Copies;
    return total;
}

int TProfileScan::FoldersWithDeleted() const
{
    return int(std::count_if(FFolders.begin(), FFolders.end(), [](const TFolderTally &t) { return t.Deleted > 0; }));
}

QString CopiesText(qint64 copies)
{
    // Zero or less gives an empty text, which ProfileSummaryText takes as the cue to leave out the
    // brackets.
    if (copies <= 0)
        return {};
    return PluralText(QString(), Translate("1 of them still exists in another folder"),
                      Translate("%u of them still exist in another folder"), CountArgument(copies), true);
}

QString ProfileSummaryText(const TProfileScan &scan)
{
    // All counts pass through CountArgument, so a total beyond int range shows as the int maximum.
    const QString mails = PluralText(Translate("No deleted mails"), Translate("1 deleted mail"),
                                     Translate("%u deleted mails"), CountArgument(scan.TotalDeleted()), true);
    QString text = SafeFormat(Translate("%s in %u of %u folders"), mails, CountArgument(scan.FoldersWithDeleted()),
                              CountArgument(scan.FolderCount()));
    const QString copies = CopiesText(scan.TotalCopies());
    if (!copies.isEmpty())
        text += QStringLiteral(" (") + copies + QLatin1Char(')');
    return text;
}

} // namespace mailmend
