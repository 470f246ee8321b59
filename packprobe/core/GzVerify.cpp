/*
 * Plans and runs a check of many gz files on several threads. PlanVerify expands folders into
 * sorted lists of .gz and .gze files, drops repeated paths, and records sizes and unreadable
 * folders. RunVerify asks for one password up front, starts worker threads that each run
 * CheckFiles, and returns the totals. The threads share a TVerifyState: they pull file indices
 * from an atomic counter, publish the bytes each has done, and hand back finished reports, which
 * wait until every earlier file of the plan has been told, so the listener sees plan order.
 * Listener calls during the check are made under one mutex; the final flush in Finish runs after
 * every thread has joined.
 */
#include "packprobe/core/GzVerify.h"

#include "packprobe/core/ExtFileDevice.h"
#include "packprobe/core/ExtFileTools.h"
#include "packprobe/core/GzUnpack.h"

#include "foundation/FileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/Progress.h"
#include "foundation/StringUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include "foundation/SecureWipe.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace packprobe {

using namespace foundation;

namespace {

// This is the minimum gap between the progress reports that byte updates trigger; a finished file
// reports regardless.
constexpr qint64 ProgressIntervalMs = 200;

bool HasGzExtension(const QString &name)
{
    return name.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive)
           || name.endsWith(QLatin1String(".gze"), Qt::CaseInsensitive);
}

// Goes through the path's UTF-16 form and returns it with forward slashes.
QString FromFileSystemPath(const std::filesystem::path &path)
{
    return QDir::fromNativeSeparators(QString::fromStdU16String(path.u16string()));
}

// Adds the gz files below folder (links not followed) to found, and every
// folder that cannot be read, with the system's reason, to unreadable.
void CollectGzFiles(const QString &folder, QStringList &found,
                    QList<TUnreadableFolder> &unreadable)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(QFileInfo(folder).filesystemFilePath(), error);
    // An error from opening or advancing the folder ends the loop; the files found so far are
    // kept, and the folder is listed once as unreadable.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        // symlink_status does not follow links, so a link to a folder is neither entered nor
        // collected.
        const fs::file_status status = it->symlink_status(error);
        if (error)
            break;
        const QString name = FromFileSystemPath(it->path());
        // Each subfolder records its own errors in its own call, so a bad subfolder does not mark
        // this folder unreadable.
        if (fs::is_directory(status))
            CollectGzFiles(name, found, unreadable);
        else if (!fs::is_symlink(status) && HasGzExtension(name))
            found.append(name);
    }
    if (error)
        unreadable.append({folder, SystemErrorText(error.value())});
}

// The one password of a check: asked once, then handed to every file.
class TSharedPassword final : public IPasswordProvider
{
public:
    explicit TSharedPassword(IPasswordProvider &source) : FSource(source) {}
    ~TSharedPassword() override
    {
        // The kept password is wiped when the check ends.
        if (FPassword && !FPassword->isEmpty())
            WipeBytes(*FPassword);
    }
    TSharedPassword(const TSharedPassword &) = delete;
    TSharedPassword &operator=(const TSharedPassword &) = delete;

    bool AskPassword(const QString &fileName, QByteArray &password) override
    {
        std::lock_guard lock(FMutex);
        // Only the first call asks the source, and it does so under the mutex, so other threads
        // wait for that answer. A refusal is remembered too, so later files get false without
        // another question.
        if (!FAsked) {
            FAsked = true;
            QByteArray given;
            if (FSource.AskPassword(fileName, given))
                FPassword = std::move(given);
        }
        if (!FPassword)
            return false;
        // Each caller gets its own copy of the password.
        password = *FPassword;
        return true;
    }

private:
    IPasswordProvider &FSource;
    std::mutex FMutex;
    bool FAsked = false;
    std::optional<QByteArray> FPassword;
};

// The shared state of the checking threads.
class TVerifyState
{
public:
    TVerifyState(const TVerifyPlan &plan, int threads, const std::atomic<bool> &stop,
                 IVerifyListener &listener)
        : FPlan(plan), FStop(stop), FListener(listener), FCurrent(size_t(threads))
    {
        FTotals.Planned = int(plan.Files.size());
        FClock.start();
    }

    const std::atomic<bool> &Stop() const { return FStop; }
    // The index of the next file to check, or nullopt when all are taken or
    // the check stops.
    std::optional<int> NextFile()
    {
        const int index = FNext++;
        // Checking stop here keeps threads from taking new files once a stop is set.
        if (FStop.load() || index >= FPlan.Files.size())
            return std::nullopt;
        return index;
    }
    const QString &FileAt(int index) const { return FPlan.Files.at(index); }
    // Bytes of the current file of one thread.
    void SetCurrent(int thread, qint64 bytes)
    {
        // The slot is updated on every call; only the reporting is throttled.
        FCurrent[size_t(thread)].store(bytes);
        const qint64 now = FClock.elapsed();
        qint64 last = FLastProgress.load();
        // The compare-exchange lets one thread win each interval. For example, with the last
        // report at 1000 ms, a call at 1150 returns, and the first call at 1210 that swaps in its
        // time reports.
        if (now - last < ProgressIntervalMs || !FLastProgress.compare_exchange_strong(last, now))
            return;
        // The lock keeps this report from overlapping the listener calls made in Checked.
        std::lock_guard lock(FMutex);
        ReportProgress();
    }
    // Results are told in the order of the plan, whichever thread finishes
    // first, so that two runs over one set print the same lines.
    void Checked(int thread, int index, TAnalysisReport report)
    {
        // The slot is cleared before the file's size is tallied, so its bytes are not counted
        // twice in later reports.
        FCurrent[size_t(thread)].store(0);
        std::lock_guard lock(FMutex);
        // The tally uses the planned size, not the bytes read, so Bytes reaches TotalBytes when
        // every file is checked.
        Tally(report, FPlan.Sizes.at(index));
        FWaiting.emplace(index, std::move(report));
        // Reports wait in FWaiting, keyed by plan index. For example, if files 2 and 1 finish
        // before file 0, both wait, and when 0 arrives, 0, 1 and 2 are told together.
        TellWaiting(false);
        ReportProgress();
    }
    TVerifyTotals Finish()
    {
        // After a stop the files that were being checked leave gaps.
        TellWaiting(true);
        FTotals.Milliseconds = FClock.elapsed();
        // Files counts only reports that reached Checked; threads that returned on a stop leave it
        // short of Planned.
        FTotals.Interrupted = FTotals.Files < FTotals.Planned;
        return FTotals;
    }

private:
    void TellWaiting(bool acrossGaps)
    {
        // The map is sorted by index, so entries go out smallest first; without acrossGaps the
        // loop stops at the first index that is not due.
        for (auto first = FWaiting.begin();
             first != FWaiting.end() && (acrossGaps || first->first == FNextToTell);
             first = FWaiting.erase(first)) {
            FListener.FileChecked(first->second);
            // This is set from the told index rather than incremented, so after telling across a
            // gap the count resumes past it.
            FNextToTell = first->first + 1;
        }
    }
    void Tally(const TAnalysisReport &report, qint64 size)
    {
        ++FTotals.Files;
        FTotals.Bytes += size;
        switch (report.Verdict.State) {
        case TVerdictState::Intact:
            ++FTotals.Intact;
            break;
        case TVerdictState::Truncated:
            ++FTotals.Truncated;
            break;
        case TVerdictState::Mismatch:
            ++FTotals.Mismatched;
            break;
        case TVerdictState::Damaged:
            ++FTotals.Damaged;
            break;
        case TVerdictState::Error:
            ++FTotals.Failed;
            break;
        }
    }
    void ReportProgress()
    {
        // Adds the partial bytes of the files in progress to those already finished; the sum is
        // capped so bytesDone never exceeds TotalBytes.
        qint64 bytes = FTotals.Bytes;
        for (const auto &current : FCurrent)
            bytes += current.load();
        FListener.Progress(FTotals.Files, FTotals.Planned, qMin(bytes, FPlan.TotalBytes),
                            FPlan.TotalBytes);
    }

    const TVerifyPlan &FPlan;
    const std::atomic<bool> &FStop;
    IVerifyListener &FListener;
    // The vector is sized once in the constructor, as atomics cannot be moved.
    std::vector<std::atomic<qint64>> FCurrent;
    std::atomic<int> FNext{0};
    std::map<int, TAnalysisReport> FWaiting; // checked, not yet told
    // This is the plan index of the next report the listener should get.
    int FNextToTell = 0;
    // Holds the clock time in ms of the last throttled report; it starts at 0.
    std::atomic<qint64> FLastProgress{0};
    QElapsedTimer FClock;
    std::mutex FMutex;
    TVerifyTotals FTotals;
};

// Progress of one file into the shared state; cancels when the check stops.
class TFileMonitor final : public foundation::IProgressMonitor
{
public:
    TFileMonitor(TVerifyState &state, int thread) : FState(state), FThread(thread) {}
    // Only done is used; the plan already holds each file's size.
    void Progress(qint64 done, qint64) override { FState.SetCurrent(FThread, done); }
    // Lets the running analysis end early as soon as stop is set.
    bool CancelRequested() const override { return FState.Stop().load(); }

private:
    TVerifyState &FState;
    const int FThread;
};

void CheckFiles(TVerifyState &state, IPasswordProvider &passwords, int thread)
{
    // Each thread keeps one analyzer and one monitor and reuses them for every file it takes.
    TGzAnalyzer analyzer;
    TFileMonitor monitor(state, thread);
    while (const std::optional<int> index = state.NextFile()) {
        TAnalysisReport report = analyzer.AnalyzeFile(state.FileAt(*index), passwords, &monitor);
        // A file cut off by the stop was not checked.
        if (state.Stop().load() && report.ErrorCode == quint32(UnpackUserBreak)
            && report.Stage == TAnalysisStage::UnpackError)
            return;
        state.Checked(thread, *index, std::move(report));
    }
}

// The first encrypted gz file of the list, or an empty name.
QString FirstEncrypted(const QStringList &files)
{
    for (const QString &file : files) {
        TGzFileInfo info;
        try {
            // Only headers are read here; a missing path or a file ReadGzInfo rejects is skipped.
            if (QFileInfo(file).isFile() && ReadGzInfo(file, info) && info.Encrypted)
                return file;
        } catch (const EExtFileStreamError &) {
            // Unreadable: the check reports it.
        }
    }
    return QString();
}

} // namespace

TVerifyPlan PlanVerify(const QStringList &paths)
{
    TVerifyPlan plan;
    QSet<QString> seen;
    // Duplicates are found by absolute path, so a file named once as relative and once as absolute
    // is planned once, under its first spelling.
    auto add = [&plan, &seen](const QString &file) {
        const QFileInfo info(file);
        const QString key = info.absoluteFilePath();
        if (seen.contains(key))
            return;
        seen.insert(key);
        // qMax keeps a negative size out of the sums.
        const qint64 size = qMax<qint64>(info.size(), 0);
        plan.Files.append(file);
        plan.Sizes.append(size);
        plan.TotalBytes += size;
    };
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            QStringList found;
            QList<TUnreadableFolder> unreadable;
            CollectGzFiles(path, found, unreadable);
            // Each folder's files are sorted, so runs over one set plan the same order; paths
            // named directly keep the order given.
            found.sort();
            for (const QString &file : std::as_const(found))
                add(file);
            std::sort(unreadable.begin(), unreadable.end(),
                      [](const auto &a, const auto &b) { return a.Path < b.Path; });
            plan.Unreadable.append(unreadable);
        } else {
            add(path);
        }
    }
    return plan;
}

TAnalysisReport UnreadableFolderReport(const TUnreadableFolder &folder)
{
    TAnalysisReport report;
    report.FileName = folder.Path;
    report.Stage = TAnalysisStage::OpenError;
    report.ListsCleared = false;
    report.ErrorCode = 2;
    report.ErrorText = SafeFormat(Translate("Cannot read the folder: %s"), folder.Reason);
    {
        // The same text, formatted again inside a TSourceTextScope, fills the English field.
        const TSourceTextScope english;
        report.ErrorTextEnglish = SafeFormat(Translate("Cannot read the folder: %s"), folder.Reason);
    }
    report.Message = report.ErrorText;
    packprobe::TVerdictInput input;
    input.Failed = true;
    input.ErrorText = report.ErrorText;
    input.ErrorTextEnglish = report.ErrorTextEnglish;
    // Only Failed and the texts are set, and InvalidAt stays -1, so JudgeGzFile gives State Error.
    report.Verdict = packprobe::JudgeGzFile(input);
    return report;
}

TVerifyTotals RunVerify(const TVerifyPlan &plan, IPasswordProvider &passwords, int jobs,
                        const std::atomic<bool> &stop, IVerifyListener &listener)
{
    // A jobs value of 0 or less takes the ideal thread count. The result lies between 1 and the
    // number of files, so 8 jobs over 3 files start 3 threads, and an empty plan still gets one.
    const int threads =
        qBound(1, jobs > 0 ? jobs : QThread::idealThreadCount(), qMax(1, int(plan.Files.size())));
    TSharedPassword shared(passwords);
    // Asked before the threads start, so that the question does not run
    // into the output of the check.
    const QString encrypted = FirstEncrypted(plan.Files);
    if (!encrypted.isEmpty()) {
        QByteArray unused;
        // The answer is discarded here: shared keeps its own copy for the threads, and this local
        // copy is wiped.
        shared.AskPassword(encrypted, unused);
        WipeBytes(unused);
    }
    // The state is built after the question, so its clock measures only the check.
    TVerifyState state(plan, threads, stop, listener);
    std::vector<std::thread> workers;
    for (int thread = 0; thread < threads; ++thread)
        workers.emplace_back([&state, &shared, thread] { CheckFiles(state, shared, thread); });
    // Every thread is joined before Finish, which then tells the waiting reports without taking
    // the lock.
    for (std::thread &worker : workers)
        worker.join();
    return state.Finish();
}

} // namespace packprobe
