#include "mailmend/gui/RecoveryWorker.h"

#include "foundation/FileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/Progress.h"
#include "foundation/StringUtils.h"
#include "mailmend/core/profile/ProfileFolders.h"
#include "mailmend/core/profile/Thunderbird.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>

namespace mailmend {

using namespace foundation;

namespace {

// Progress values of the promise only grow, so every operation (reading or
// writing one folder) gets a range of its own: step * StepRange + per mille.
constexpr int StepRange = 1001;

int PerMille(qint64 done, qint64 total)
{
    if (total <= 0)
        return 1000;
    return int(qBound(qint64(0), done * 1000 / total, qint64(1000)));
}

} // namespace

// The recovery's prompter on the worker thread: questions go to the UI
// thread and wait for the answer, progress goes to the promise.
class TRecoveryWorker::TWorkerPrompter final : public TRecoveryPrompter, private foundation::IProgressMonitor
{
public:
    TWorkerPrompter(TRecoveryWorker &worker, QPromise<void> &promise, bool markUnread, TRunningTest isRunning,
                    std::shared_ptr<const TProfileScan> profileScan, const QString &profileFolder)
        : FWorker(worker), FPromise(promise), FMarkUnread(markUnread), FIsRunning(std::move(isRunning)),
          FProfileScan(std::move(profileScan)), FProfileFolder(profileFolder)
    {
    }

    int Choose(const QString &message, const QStringList &buttons) override { return Ask(message, buttons, -1); }
    int ChooseWithFocus(const QString &message, const QStringList &buttons, int focusButton) override
    {
        return Ask(message, buttons, focusButton);
    }
    bool IsThunderbirdRunning(const QString &folderFile) override
    {
        return FIsRunning ? FIsRunning(folderFile) : IsThunderbirdRunningFor(folderFile);
    }
    bool MarkUnread() override
    {
        // Asked right before the folder is written.
        BeginStep(TProgressPhase::Writing);
        return FMarkUnread;
    }
    bool CanChooseMails() const override { return true; }
    bool ChooseMails(const TScanResult &scan, TMailSelection &selection) override
    {
        if (FPromise.isCanceled())
            return false;
        std::vector<TMailRow> rows = MailRowsOf(scan);
        const int folder = ProfileFolderIndex(scan);
        for (TMailRow &row : rows) {
            row.Checked = !selection.IsAll() && selection.Contains(row.Number);
            if (folder >= 0) {
                QStringList names;
                for (const int holder : FProfileScan->CopyFolders(folder, row.Number))
                    names.append(FolderDisplayName(FProfileScan->Folder(holder).Path, FProfileFolder));
                row.CopyIn = names.join(QStringLiteral(", "));
            }
        }
        std::vector<qint64> numbers;
        bool chosen = false;
        QMetaObject::invokeMethod(
            &FWorker, [&] { chosen = FWorker.AnswerMails(scan, std::move(rows), numbers); },
            Qt::BlockingQueuedConnection);
        if (chosen)
            selection = TMailSelection::Numbers(std::move(numbers));
        return chosen;
    }
    std::optional<TMailSelection> LostMails(const TScanResult &scan) override
    {
        const int folder = ProfileFolderIndex(scan);
        if (folder < 0)
            return std::nullopt;
        return FProfileScan->LostMails(folder);
    }
    foundation::IProgressMonitor *Monitor() override { return this; }
    void Progress(qint64 done, qint64 total) override
    {
        FPromise.setProgressValueAndText(FStep * StepRange + PerMille(done, total), FText);
    }
    bool CancelRequested() const override { return FPromise.isCanceled(); }

    void BeginFolder(const QString &path)
    {
        FPath = path;
        BeginStep(TProgressPhase::Reading);
    }

private:
    // The promise drops progress that follows the last one within a few
    // milliseconds, so a new step would not reach the window when a small
    // folder is done at once and the next one asks its question right away:
    // the step's text goes to the window as a queued call of its own, which
    // arrives before any question asked after it.
    void BeginStep(TProgressPhase phase)
    {
        ++FStep;
        FText = ProgressText(phase, FPath);
        QMetaObject::invokeMethod(
            &FWorker, [worker = &FWorker, step = FStep, text = FText] { worker->StepBegun(step, text); },
            Qt::QueuedConnection);
        FPromise.setProgressValueAndText(FStep * StepRange, FText);
    }

    // The folder of the scan in the profile scan, when that read it in the
    // very state the recovery's scan found (else its numbers may differ);
    // -1 otherwise.
    int ProfileFolderIndex(const TScanResult &scan) const
    {
        if (!FProfileScan)
            return -1;
        const int folder = FProfileScan->IndexOfFolder(scan.FileName);
        if (folder < 0 || !FProfileScan->Folder(folder).Scanned || !(FProfileScan->Folder(folder).Identity == scan.Identity))
            return -1;
        return folder;
    }

    int Ask(const QString &message, const QStringList &buttons, int focusButton)
    {
        if (FPromise.isCanceled())
            return -1;
        int answer = -1;
        QMetaObject::invokeMethod(
            &FWorker, [&] { answer = FWorker.Answer(message, buttons, focusButton); },
            Qt::BlockingQueuedConnection);
        return answer;
    }

    TRecoveryWorker &FWorker;
    QPromise<void> &FPromise;
    const bool FMarkUnread;
    const TRunningTest FIsRunning;
    const std::shared_ptr<const TProfileScan> FProfileScan;
    const QString FProfileFolder;
    QString FPath;
    QString FText;
    int FStep = 0;
};

TRecoveryWorker::TRecoveryWorker(IRecoveryQuestions &questions, QObject *parent)
    : QObject(parent), FQuestions(questions)
{
    connect(&FWatcher, &QFutureWatcher<void>::finished, this, [this] { WatcherFinished(); });
    connect(&FWatcher, &QFutureWatcher<void>::progressValueChanged, this,
            [this](int value) { WatcherProgress(value); });
}

TRecoveryWorker::~TRecoveryWorker()
{
    if (!FRunning)
        return;
    blockSignals(true);
    Cancel();
    // The worker may be waiting for an answer: keep answering (with Cancel)
    // until it has ended.
    while (!FWatcher.future().isFinished())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

QString TRecoveryWorker::ProgressText(TProgressPhase phase, const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return phase == TProgressPhase::Reading ? SafeFormat(Translate("Reading \"%s\""), name)
                                            : SafeFormat(Translate("Recovering mails in \"%s\""), name);
}

bool TRecoveryWorker::Start(const QStringList &paths, bool markUnread, TRunningTest isRunning)
{
    if (FRunning)
        return false;
    FRunning = true;
    FCancelRequested = false;
    FShownStep = 0;
    // A run cancelled before its task started never sets the outcome.
    auto outcome = std::make_shared<TRunOutcome>();
    outcome->End = TRunEnd::Cancelled;
    FOutcome = outcome;
    QFuture<void> future = QtConcurrent::run(
        [this, paths, markUnread, isRunning = std::move(isRunning), outcome, profileScan = FProfileScan,
         profileFolder = FProfileFolder](QPromise<void> &promise) {
            promise.setProgressRange(0, std::numeric_limits<int>::max());
            TWorkerPrompter prompter(*this, promise, markUnread, isRunning, profileScan, profileFolder);
            const auto addLine = [this](const QString &line) {
                QMetaObject::invokeMethod(this, [this, line] { Q_EMIT LineAdded(line); }, Qt::QueuedConnection);
            };
            try {
                outcome->End = RecoverFolderFiles(paths, prompter, addLine,
                                                  [&prompter](const QString &path) { prompter.BeginFolder(path); });
            } catch (const foundation::ECancelled &) {
                outcome->End = TRunEnd::Cancelled;
            } catch (const std::exception &error) {
                outcome->Failed = true;
                outcome->Error = foundation::ErrorMessageOf(error);
            }
        });
    FWatcher.setFuture(future);
    return true;
}

void TRecoveryWorker::SetProfileScan(std::shared_ptr<const TProfileScan> scan, const QString &profileFolder)
{
    FProfileScan = std::move(scan);
    FProfileFolder = profileFolder;
}

bool TRecoveryWorker::IsRunning() const
{
    return FRunning;
}

void TRecoveryWorker::Cancel()
{
    if (!FRunning)
        return;
    FCancelRequested = true;
    FWatcher.cancel();
}

void TRecoveryWorker::CancelAndWait()
{
    Cancel();
    while (FRunning)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

int TRecoveryWorker::Answer(const QString &message, const QStringList &buttons, int focusButton)
{
    if (FCancelRequested)
        return -1;
    return FQuestions.AskChoice(message, buttons, focusButton);
}

bool TRecoveryWorker::AnswerMails(const TScanResult &scan, std::vector<TMailRow> rows, std::vector<qint64> &chosen)
{
    if (FCancelRequested)
        return false;
    return FQuestions.AskMails(scan, std::move(rows), chosen);
}

void TRecoveryWorker::StepBegun(int step, const QString &text)
{
    FShownStep = step;
    FStepText = text;
    Q_EMIT ProgressChanged(text, 0);
}

void TRecoveryWorker::WatcherProgress(int value)
{
    // Only progress of the step the window shows counts: a report of an
    // earlier step may arrive after the next step began (and the watcher
    // reports the state it finds when it is connected, before any step).
    if (FShownStep == 0 || value / StepRange != FShownStep)
        return;
    Q_EMIT ProgressChanged(FStepText, value % StepRange);
}

void TRecoveryWorker::WatcherFinished()
{
    FRunning = false;
    const TRunOutcome outcome = *FOutcome;
    Q_EMIT Finished(outcome);
}

} // namespace mailmend
