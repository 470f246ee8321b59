/*
 * Tests for the recovery of deleted mails: RecoverMailFolder scans a folder file, asks through a
 * TRecoveryPrompter, and rewrites the status lines of the chosen deleted mails only when the user
 * agrees and Thunderbird is closed. A scripted prompter feeds button answers and running-checks
 * from queues and logs each call, so each case can compare the exact order of questions. Parameter
 * tables cover the outcomes, the result codes and what the file and its .msf index look like
 * afterwards. Further tests cover the exact message texts, counts, cancellation through the
 * progress monitor, selections, stale scans, read errors, French translations and the offer to
 * recover only mails that have no copy elsewhere.
 */
#include "mailmend/core/MailRecovery.h"

#include "foundation/LangUtils.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <deque>

using namespace foundation;
using namespace mailmend;

namespace {

// Answers the recovery's questions from a script and records what it asked.
class TScriptedPrompter : public TRecoveryPrompter
{
public:
    // Consumed front to back, one entry per Choose call. The index refers to the buttons list of
    // that call.
    std::deque<int> Answers;       // button index per question, -1 = Cancel
    // One entry per IsThunderbirdRunning call, in order.
    std::deque<bool> RunningTests; // answers of the running test
    bool Unread = false;
    // Counts down on each progress query. A negative value never cancels.
    int CancelAfterBuffers = -1;
    // Post-decrement: with 2 the first two queries return false, the third returns true and leaves
    // -1, and every later query returns false again.
    foundation::TFunctionMonitor Watch{{}, [this] { return CancelAfterBuffers >= 0 && CancelAfterBuffers-- == 0; }};

    QStringList Log;
    QStringList Messages;
    QList<QStringList> Buttons;

    // Records the question and its buttons for the text tests, then returns the next scripted
    // answer.
    int Choose(const QString &message, const QStringList &buttons) override
    {
        Log << QStringLiteral("choose");
        Messages << message;
        Buttons << buttons;
        EXPECT_FALSE(Answers.empty()) << "unexpected question: " << message.toStdString();
        // An unscripted question fails the test above and is answered as Cancel, so the flow stops
        // instead of running on with a made-up answer.
        if (Answers.empty())
            return -1;
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    bool IsThunderbirdRunning(const QString &) override
    {
        Log << QStringLiteral("running?");
        EXPECT_FALSE(RunningTests.empty());
        // An unscripted check answers "running", which keeps the file from being written.
        if (RunningTests.empty())
            return true;
        const bool running = RunningTests.front();
        RunningTests.pop_front();
        return running;
    }
    // Asked only once the flow is about to write. The answer decides whether recovered mails also
    // lose their read mark.
    bool MarkUnread() override
    {
        Log << QStringLiteral("unread?");
        return Unread;
    }
    foundation::IProgressMonitor *Monitor() override { return &Watch; }
};

// After recovery, 0009 becomes 0001 and 0008 becomes 0000. With MarkUnread both become 0000, so
// the "1" digit is cleared as well.
const QByteArray TwoDeleted = "From a\nX-Mozilla-Status: 0009\n\nFrom b\nX-Mozilla-Status: 0008\n";
const QByteArray Recovered = "From a\nX-Mozilla-Status: 0001\n\nFrom b\nX-Mozilla-Status: 0000\n";
const QByteArray RecoveredUnread = "From a\nX-Mozilla-Status: 0000\n\nFrom b\nX-Mozilla-Status: 0000\n";

struct TFlowCase
{
    const char *name;
    bool hasDeleted;
    std::initializer_list<int> answers;
    std::initializer_list<bool> running;
    bool unread;
    TRecoveryOutcome outcome;
    // Expected Code(). A positive value is the number of recovered mails and marks the cases where
    // the file must change.
    qint64 code;
    // Prompter calls joined by spaces, in the order they happened.
    const char *log;
};

// For the first question, 0 is Yes (or OK when nothing was found), 1 is Skip and -1 is Cancel. The
// second 0 in the two-answer cases presses Continue on the close-Thunderbird request. After that
// request the running check is repeated only once: a second "running" gives ThunderbirdRuns, and a
// cancel there gives Cancelled without a second check.
const TFlowCase FlowCases[] = {
    {"NothingFoundOk", false, {0}, {}, false, TRecoveryOutcome::NothingFound, RecoverySkipped, "choose"},
    {"NothingFoundCancel", false, {-1}, {}, false, TRecoveryOutcome::Cancelled, RecoveryCancelled, "choose"},
    {"Skip", true, {1}, {}, false, TRecoveryOutcome::Skipped, RecoverySkipped, "choose"},
    {"CancelConfirmation", true, {-1}, {}, false, TRecoveryOutcome::Cancelled, RecoveryCancelled, "choose"},
    {"Recover", true, {0}, {false}, false, TRecoveryOutcome::Recovered, 2, "choose running? unread?"},
    {"RecoverUnread", true, {0}, {false}, true, TRecoveryOutcome::Recovered, 2, "choose running? unread?"},
    {"ClosedAfterRequest", true, {0, 0}, {true, false}, false, TRecoveryOutcome::Recovered, 2,
     "choose running? choose running? unread?"},
    {"StillRunning", true, {0, 0}, {true, true}, false, TRecoveryOutcome::ThunderbirdRuns, RecoveryThunderbirdRuns,
     "choose running? choose running?"},
    {"CancelWhileRunning", true, {0, -1}, {true}, false, TRecoveryOutcome::Cancelled, RecoveryCancelled,
     "choose running? choose"},
};

class RecoveryFlow : public TempDirTest, public ::testing::WithParamInterface<TFlowCase>
{
};

TEST_P(RecoveryFlow, GivesItsResultAndWritesOnlyOnSuccess)
{
    const TFlowCase &c = GetParam();
    // Without deleted mails the input is one mail with status 0001.
    const QByteArray input = c.hasDeleted ? TwoDeleted : QByteArray("From a\nX-Mozilla-Status: 0001\n");
    const QString file = writeFile(QStringLiteral("Inbox"), input);
    // The index beside the folder shows whether the recovery removed it.
    const QString index = writeFile(QStringLiteral("Inbox.msf"), "index");
    TScriptedPrompter prompter;
    prompter.Answers = c.answers;
    prompter.RunningTests = c.running;
    prompter.Unread = c.unread;

    const TRecoveryResult result = RecoverMailFolder(file, prompter);
    EXPECT_EQ(result.Outcome, c.outcome);
    EXPECT_EQ(result.Code(), c.code);
    // Count follows the code only for successes and is 0 for every other outcome.
    EXPECT_EQ(result.Count, c.code > 0 ? c.code : 0);
    EXPECT_EQ(prompter.Log.join(u' '), QLatin1String(c.log));
    // Every scripted answer must have been asked for, so a flow that skips a question fails here.
    EXPECT_TRUE(prompter.Answers.empty());
    // On success the statuses are rewritten and the .msf index is deleted. Otherwise both files
    // stay as they were.
    if (c.code > 0) {
        EXPECT_EQ(readFile(file), c.unread ? RecoveredUnread : Recovered);
        EXPECT_FALSE(QFileInfo::exists(index));
    } else {
        EXPECT_EQ(readFile(file), input);
        EXPECT_TRUE(QFileInfo::exists(index));
    }
}

INSTANTIATE_TEST_SUITE_P(Results, RecoveryFlow, ::testing::ValuesIn(FlowCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Uses TempDirTest directly as its fixture. Messages use CRLF between lines, and the folder is
// named by its file name only.
TEST_F(TempDirTest, RecoveryAsksWithTheExactTexts)
{
    const QString file = writeFile(QStringLiteral("Sent"), TwoDeleted);
    TScriptedPrompter prompter;
    // Thunderbird stays running through both checks, so the run ends after the Continue request
    // and nothing is written.
    prompter.Answers = {0, 0};
    prompter.RunningTests = {true, true};
    RecoverMailFolder(file, prompter);
    ASSERT_EQ(prompter.Messages.size(), 2);
    EXPECT_EQ(prompter.Messages[0], QStringLiteral("Mailfolder: \"Sent\"\r\n2 deleted mails found\r\nStart recovery?"));
    EXPECT_EQ(prompter.Buttons[0], (QStringList{QStringLiteral("Yes"), QStringLiteral("Skip")}));
    EXPECT_EQ(prompter.Messages[1], QStringLiteral("Please close the running Thunderbird application\r\n"
                                                   "and then click \"Continue\" to start the recovery!"));
    EXPECT_EQ(prompter.Buttons[1], QStringList{QStringLiteral("Continue")});

    // The same prompter is reused. An empty file gives the nothing-found question with a single OK
    // button, and no running check is made.
    const QString empty = writeFile(QStringLiteral("Drafts"), "");
    prompter.Answers = {0};
    RecoverMailFolder(empty, prompter);
    EXPECT_EQ(prompter.Messages.last(), QStringLiteral("Mailfolder: \"Drafts\"\r\nNo deleted mails found"));
    EXPECT_EQ(prompter.Buttons.last(), QStringList{QStringLiteral("OK")});

    EXPECT_EQ(ThunderbirdStillRunningText(), QStringLiteral("Thunderbird is still running - recovery aborted!"));
    // The singular form is used for a count of 1.
    EXPECT_EQ(RecoveredMessageLine(file, 1), QStringLiteral("Mailfolder: \"Sent\" - 1 deleted mail was recovered"));
}

TEST(RecoveryTexts, CountsWithSeparatorsFrom10000)
{
    // Counts are formatted through the default QLocale, so the test fixes an English locale and
    // restores C at the end to keep other tests unaffected.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FoundCountText(1), QStringLiteral("1 deleted mail found"));
    EXPECT_EQ(FoundCountText(9999), QStringLiteral("9999 deleted mails found"));
    // 9999 shows no group separator while 12345 shows "12,345", so grouping starts at five digits.
    EXPECT_EQ(FoundCountText(12345), QStringLiteral("12,345 deleted mails found"));
    EXPECT_EQ(RecoveredCountText(12345), QStringLiteral("12,345 deleted mails were recovered"));
    QLocale::setDefault(QLocale::c());
}

TEST_F(TempDirTest, CancelledProgressLeavesTheFolder)
{
    QByteArray big;
    // Repeating the 80-byte TwoDeleted block until it reaches 3 MiB makes the scan span several
    // read buffers, so the monitor is asked more than once.
    while (big.size() < (3 << 20))
        big.append(TwoDeleted);
    const QString file = writeFile(QStringLiteral("Inbox"), big);
    TScriptedPrompter prompter;
    prompter.Answers = {0};
    prompter.RunningTests = {false};
    prompter.CancelAfterBuffers = 2; // the scan takes 3 buffers and is stopped in its second
    EXPECT_EQ(RecoverMailFolder(file, prompter).Outcome, TRecoveryOutcome::Cancelled);
    // Cancelling during the scan ends the flow before any question or running check, and the file
    // stays as it was.
    EXPECT_TRUE(prompter.Log.isEmpty());
    EXPECT_TRUE(readFile(file) == big);
}

TEST_F(TempDirTest, SelectionIsAnnouncedAndRecoveredAlone)
{
    const QString file = writeFile(QStringLiteral("Inbox"), TwoDeleted);
    TScriptedPrompter prompter;
    prompter.Answers = {0};
    prompter.RunningTests = {false};
    // Only mail 2 is selected. The message names both the total found and how many of them are
    // selected.
    const TRecoveryResult result = RecoverMailFolder(file, prompter, TMailSelection::Numbers({2}));
    EXPECT_EQ(result, (TRecoveryResult{TRecoveryOutcome::Recovered, 1, 2}));
    ASSERT_EQ(prompter.Messages.size(), 1);
    EXPECT_EQ(prompter.Messages[0], QStringLiteral("Mailfolder: \"Inbox\"\r\n2 deleted mails found\r\n"
                                                   "1 of them is selected\r\nStart recovery?"));
    // Mail 1 keeps 0009, and only mail 2 changes from 0008 to 0000.
    EXPECT_EQ(readFile(file), QByteArray("From a\nX-Mozilla-Status: 0009\n\nFrom b\nX-Mozilla-Status: 0000\n"));
}

TEST_F(TempDirTest, UnknownSelectionIsRefusedBeforeAnyQuestion)
{
    const QString file = writeFile(QStringLiteral("Inbox"), TwoDeleted);
    TScriptedPrompter prompter;
    // Mail 3 does not exist, so the selection is rejected with an exception before the prompter is
    // called and before anything is written.
    EXPECT_THROW(RecoverMailFolder(file, prompter, TMailSelection::Numbers({1, 3})), EMailSelectionError);
    EXPECT_TRUE(prompter.Log.isEmpty());
    EXPECT_EQ(readFile(file), TwoDeleted);
}

TEST_F(TempDirTest, RecoveryOfAnEarlierScanRefusesAChangedFolder)
{
    const QString file = writeFile(QStringLiteral("Inbox"), TwoDeleted);
    // Scans without a progress monitor and keeps the result for a later RecoverScannedMailFolder
    // call.
    const TScanResult scan = ScanMailFolder(file, nullptr, TScanDetail::Summaries);
    // Waits briefly before the rewrite so it happens at a measurably later time than the scan.
    QThread::msleep(10);
    const QByteArray changed = TwoDeleted + "From c\n";
    writeFile(QStringLiteral("Inbox"), changed);
    TScriptedPrompter prompter;
    prompter.Answers = {0};
    prompter.RunningTests = {false};
    // The appended mail makes the earlier scan stale. The recovery throws and leaves the changed
    // file untouched.
    EXPECT_THROW(RecoverScannedMailFolder(scan, prompter, TMailSelection::Numbers({1})), EMailFolderChanged);
    EXPECT_EQ(readFile(file), changed);
}

TEST_F(TempDirTest, ReadErrorsPassThrough)
{
    TScriptedPrompter prompter;
    // A missing file gives the stream's own exception, not an outcome, and no question is asked.
    EXPECT_THROW(RecoverMailFolder(path(QStringLiteral("missing")), prompter), EExtFileStreamError);
    EXPECT_TRUE(prompter.Log.isEmpty());
}

// The French catalogue of the programs' own texts is compiled next to the test
// program; the recovery's texts come from it.
class FrenchTexts : public ::testing::Test
{
protected:
    // Switches the program's texts to French for each test.
    void SetUp() override { UseLanguage(QStringLiteral("fr")); }
    // Clears the LANGUAGE variable and the loaded translation before going back to the default
    // language, so later tests see the untranslated texts.
    void TearDown() override
    {
        qunsetenv("LANGUAGE");
        ResetTranslationForTesting();
        UseLanguage(QString());
    }
};

TEST_F(FrenchTexts, RecoveryTextsComeFromTheDefaultDomain)
{
    // French typography puts no-break spaces before the colon and inside the guillemets, and the
    // heading shows only the file name of the path.
    EXPECT_EQ(FolderHeading(QStringLiteral("/mail/Inbox")),
              QStringLiteral("Dossier de courrier\u00a0: \u00ab\u00a0Inbox\u00a0\u00bb"));
    EXPECT_EQ(FoundCountText(1), QStringLiteral("1 message supprim\u00e9 trouv\u00e9"));
    EXPECT_EQ(RecoveredCountText(3),
              QStringLiteral("3 messages supprim\u00e9s ont \u00e9t\u00e9 r\u00e9cup\u00e9r\u00e9s"));
    EXPECT_EQ(ThunderbirdStillRunningText(),
              QStringLiteral("Thunderbird est encore ouvert - r\u00e9cup\u00e9ration interrompue\u00a0!"));
}

} // namespace

namespace {

// Mails 1 and 3 are deleted and lost, mail 2 is deleted but still exists
// elsewhere (as the profile's index tells the prompter), mail 4 is not deleted.
const QByteArray ThreeDeleted = "From a\nX-Mozilla-Status: 0009\n\nFrom b\nX-Mozilla-Status: 0009\n\n"
                                "From c\nX-Mozilla-Status: 0009\n\nFrom d\nX-Mozilla-Status: 0001\n";

// Reports mails 1 and 3 as lost, which makes the flow offer the lost ones first, and allows
// choosing mails by hand.
class TCopyAwarePrompter : public TScriptedPrompter
{
public:
    std::optional<TMailSelection> LostMails(const TScanResult &) override { return TMailSelection::Numbers({1, 3}); }
    bool CanChooseMails() const override { return true; }
    // Records which numbers came pre-checked, then replaces the selection with mail 2 alone.
    bool ChooseMails(const TScanResult &, TMailSelection &selection) override
    {
        PreChecked = selection.ChosenNumbers();
        selection = TMailSelection::Numbers({2});
        return true;
    }
    std::vector<qint64> PreChecked;
};

struct TCopyCase
{
    const char *name;
    int answer;
    TRecoveryOutcome outcome;
    qint64 count;
    // The last status digit of each of the four mails, in folder order. A 1 in place of 9 marks a
    // recovered mail.
    const char *digits; // the four status digits afterwards
};

// Lost ones only recovers mails 1 and 3 (count 2), All recovers the three deleted mails, and Skip
// or Cancel leave "9991". Choose starts with the lost ones checked, but the prompter replaces them
// with mail 2, so only mail 2 changes.
const TCopyCase CopyCases[] = {
    {"LostOnesOnly", caLostOnly, TRecoveryOutcome::Recovered, 2, "1911"},
    {"All", caAll, TRecoveryOutcome::Recovered, 3, "1111"},
    {"Skip", caSkip, TRecoveryOutcome::Skipped, 0, "9991"},
    {"Cancel", -1, TRecoveryOutcome::Cancelled, 0, "9991"},
    {"ChooseStartsWithTheLostOnesChecked", caChoose, TRecoveryOutcome::Recovered, 1, "9191"},
};

class RecoveryWithCopies : public TempDirTest, public ::testing::WithParamInterface<TCopyCase>
{
};

TEST_P(RecoveryWithCopies, OffersTheLostOnesFirst)
{
    const QString file = writeFile(QStringLiteral("Inbox"), ThreeDeleted);
    TCopyAwarePrompter prompter;
    prompter.Answers = {GetParam().answer};
    prompter.RunningTests = {false};
    const TRecoveryResult result = RecoverMailFolder(file, prompter);
    EXPECT_EQ(result.Outcome, GetParam().outcome);
    EXPECT_EQ(result.Count, GetParam().count);
    ASSERT_EQ(prompter.Messages.size(), 1);
    // Three deleted mails with two lost leaves one that still exists elsewhere, and the question
    // changes to offer only the lost ones.
    EXPECT_EQ(prompter.Messages[0], QStringLiteral("Mailfolder: \"Inbox\"\r\n3 deleted mails found\r\n"
                                                   "1 of them still exists in another folder\r\n"
                                                   "Recover only the lost ones?"));
    EXPECT_EQ(prompter.Buttons[0], (QStringList{QStringLiteral("Lost ones only"), QStringLiteral("All"),
                                                QStringLiteral("Skip"), QStringLiteral("Choose…")}));
    if (GetParam().answer == caChoose) {
        EXPECT_EQ(prompter.PreChecked, (std::vector<qint64>{1, 3}));
    }
    const QByteArray after = readFile(file);
    QByteArray digits;
    // Each match of "Status: " starts 8 characters before the four digits, so at + 11 is the last
    // digit. Searching from at + 1 moves on to the next status line.
    for (qsizetype at = after.indexOf("Status: "); at >= 0; at = after.indexOf("Status: ", at + 1))
        digits.append(after[at + 11]);
    EXPECT_EQ(digits, QByteArray(GetParam().digits));
}

INSTANTIATE_TEST_SUITE_P(Answers, RecoveryWithCopies, ::testing::ValuesIn(CopyCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
