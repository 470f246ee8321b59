/*
 * Tests TRecoveryWorker, which runs recovery over folder files off the UI thread and reports
 * through ProgressChanged(text, perMille), LineAdded and Finished(TRunOutcome). Questions go to
 * the IRecoveryQuestions object given to the constructor; the fakes here count calls, note the
 * calling thread, or record the progress text shown at each question. The cases cover a full run,
 * refusing a second Start, cancelling mid-scan with the file left byte-identical, an error for a
 * missing file, and destroying a running worker.
 */
#include "mailmend/gui/RecoveryWorker.h"

#include "GuiTestSupport.h"
#include "support/TempDir.h"

using namespace foundation;
using namespace mailmend;

using mailmend::TRecoveryWorker;
using mailmend::TRunOutcome;

namespace {

// Answers every question with a fixed button and counts them.
class TFixedAnswers : public mailmend::IRecoveryQuestions
{
public:
    int Answer = 0;
    int Asked = 0;
    bool OnUiThread = true;

    int AskChoice(const QString &, const QStringList &, int) override
    {
        ++Asked;
        // Stays true only while every call runs on the application's main thread; one call from
        // another thread makes it false for good.
        OnUiThread = OnUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        return Answer;
    }
    bool AskMails(const mailmend::TScanResult &, std::vector<mailmend::TMailRow>, std::vector<qint64> &) override
    {
        // Any call fails the test, since these runs expect only choice questions.
        ADD_FAILURE() << "no list was asked for";
        return false;
    }
};

class RecoveryWorkerTest : public TempDirTest
{
protected:
    // A folder big enough for many progress steps (about 20 MB), the first
    // mail deleted.
    QString BigFolder() { return writeFile(QStringLiteral("Big"), MailFolderText(1, 200000)); }

    TFixedAnswers Questions;
    // Questions is declared before Worker, so it is built first and destroyed last, outliving the
    // worker that was given it.
    TRecoveryWorker Worker{Questions};
    std::optional<TRunOutcome> Outcome;
    QList<int> Progress;
    QStringList Texts;

    void SetUp() override
    {
        TempDirTest::SetUp();
        QObject::connect(&Worker, &TRecoveryWorker::Finished,
                         [this](const TRunOutcome &outcome) { Outcome = outcome; });
        QObject::connect(&Worker, &TRecoveryWorker::ProgressChanged, [this](const QString &text, int perMille) {
            Progress << perMille;
            Texts << text;
        });
    }

    // Returns false if no outcome arrives within 30 seconds.
    bool Finished() { return WaitFor([this] { return Outcome.has_value(); }, 30000); }
};

TEST_F(RecoveryWorkerTest, ReportsProgressAsksOnTheUiThreadAndRecovers)
{
    const QString folder = BigFolder();
    QStringList lines;
    QObject::connect(&Worker, &TRecoveryWorker::LineAdded, [&](const QString &line) { lines << line; });
    ASSERT_TRUE(Worker.Start({folder}, false, [](const QString &) { return false; }));
    EXPECT_TRUE(Worker.IsRunning());
    // A second Start while the first run is still going must be refused and return false.
    EXPECT_FALSE(Worker.Start({folder}, false, {})) << "one run at a time";
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Outcome->End, mailmend::TRunEnd::Completed);
    EXPECT_FALSE(Outcome->Failed);
    // Exactly one question comes for the single folder, answered with button 0.
    EXPECT_EQ(Questions.Asked, 1);
    EXPECT_TRUE(Questions.OnUiThread);
    EXPECT_EQ(lines, QStringList{QStringLiteral("Mailfolder: \"Big\" - 1 deleted mail was recovered")});
    ASSERT_FALSE(Progress.isEmpty());
    EXPECT_TRUE(Texts.contains(QStringLiteral("Reading \"Big\"")));
    for (int value : Progress) {
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 1000);
    }
    // Checks the file on disk, not just the reported line.
    EXPECT_FALSE(readFile(folder).contains("X-Mozilla-Status: 0009"));
}

// Records, for each question, the progress text the window shows then.
class TTextAtQuestion : public mailmend::IRecoveryQuestions
{
public:
    // FTexts refers to the test's own list, so each AskChoice sees every progress text received so
    // far; that list must outlive this object.
    explicit TTextAtQuestion(const QStringList &texts) : FTexts(texts) {}
    QStringList Shown;

    int AskChoice(const QString &, const QStringList &, int) override
    {
        // Records an empty string if no progress text has arrived yet.
        Shown << (FTexts.isEmpty() ? QString() : FTexts.last());
        return 0;
    }
    bool AskMails(const mailmend::TScanResult &, std::vector<mailmend::TMailRow>, std::vector<qint64> &) override { return false; }

private:
    const QStringList &FTexts;
};

TEST_F(RecoveryWorkerTest, ProgressTextFollowsTheFolderWhoseQuestionIsUp)
{
    // Small folders: each is read and written within the few milliseconds
    // in which the promise passes on no further progress.
    QStringList paths;
    for (const char *name : {"Inbox", "Drafts", "Sent", "Archive"})
        paths << writeFile(QString::fromLatin1(name), MailFolderText(1, 1));
    QStringList texts;
    TTextAtQuestion questions(texts);
    TRecoveryWorker worker(questions);
    std::optional<TRunOutcome> outcome;
    QObject::connect(&worker, &TRecoveryWorker::ProgressChanged,
                     [&texts](const QString &text, int) { texts << text; });
    QObject::connect(&worker, &TRecoveryWorker::Finished, [&outcome](const TRunOutcome &o) { outcome = o; });
    ASSERT_TRUE(worker.Start(paths, false, [](const QString &) { return false; }));
    ASSERT_TRUE(WaitFor([&outcome] { return outcome.has_value(); }, 30000));
    // Each question must come while the text names the folder being read, in the order of paths,
    // and the last text must be the recovery step of the last folder.
    EXPECT_EQ(questions.Shown, QStringList({"Reading \"Inbox\"", "Reading \"Drafts\"", "Reading \"Sent\"",
                                            "Reading \"Archive\""}));
    EXPECT_EQ(texts.last(), "Recovering mails in \"Archive\"");
}

TEST_F(RecoveryWorkerTest, CancelDuringTheScanLeavesTheFolderUntouched)
{
    const QString folder = BigFolder();
    const QByteArray before = readFile(folder);
    // Cancel once the scan is under way and has read part of the folder.
    QObject::connect(&Worker, &TRecoveryWorker::ProgressChanged, [this](const QString &text, int perMille) {
        // Cancels on the first reading step above 0, after part of the folder is read; Asked
        // staying 0 shows this came before any question.
        if (text.startsWith(QStringLiteral("Reading")) && perMille > 0)
            Worker.Cancel();
    });
    ASSERT_TRUE(Worker.Start({folder}, false, [](const QString &) { return false; }));
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Outcome->End, mailmend::TRunEnd::Cancelled);
    EXPECT_EQ(Questions.Asked, 0);
    ASSERT_FALSE(Progress.isEmpty());
    EXPECT_EQ(readFile(folder), before);
    EXPECT_FALSE(Worker.IsRunning());
}

TEST_F(RecoveryWorkerTest, AnErrorEndsTheRunWithItsMessage)
{
    // No callback is passed here; the file does not exist, and the error text must name it.
    ASSERT_TRUE(Worker.Start({path(QStringLiteral("missing"))}, false, {}));
    ASSERT_TRUE(Finished());
    EXPECT_TRUE(Outcome->Failed);
    EXPECT_TRUE(Outcome->Error.contains(QStringLiteral("missing"))) << Outcome->Error.toStdString();
}

TEST_F(RecoveryWorkerTest, DestroyingARunningWorkerCancelsAndWaits)
{
    const QString folder = BigFolder();
    const QByteArray before = readFile(folder);
    {
        TFixedAnswers questions;
        questions.Answer = 0;
        TRecoveryWorker worker(questions);
        ASSERT_TRUE(worker.Start({folder}, false, [](const QString &) { return false; }));
    }
    // Either cancelled before the question, or the question was answered
    // with Cancel: nothing written.
    EXPECT_EQ(readFile(folder), before);
}

} // namespace
