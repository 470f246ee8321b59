/*
 * Tests the recovery journal around RecoverMailFolder: a recovery records what it changed, and
 * UndoLastRecovery puts back the original bytes and removes the folder's index again. Each test
 * starts from a six-mail folder in which four mails are deleted. SetUp empties the shared journal
 * folder before each test, because journals outside the test's temporary folder would otherwise
 * leak between tests. The tests cover undo after a full recovery, refusal when the folder changed,
 * recoveries cut off midway, refusal before anything is written, and the cap of MaxKeptJournals.
 */
#include "mailmend/core/RecoveryJournal.h"

#include "mailmend/core/MailRecovery.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace foundation;
using namespace mailmend;

namespace {

// Answers every question with its first button.
class TYesPrompter : public TRecoveryPrompter
{
public:
    // Returned by MarkUnread, so one test can recover both with and without marking mails unread.
    bool Unread = false;
    int Choose(const QString &, const QStringList &) override { return 0; }
    bool IsThunderbirdRunning(const QString &) override { return false; }
    bool MarkUnread() override { return Unread; }
};

QByteArray SampleFolder()
{
    QByteArray text;
    // Trace of the statuses for mails 1 to 6: 0009, 000b, 0001, 000b, 0009, 0001. The four that
    // are not 0001 are the ones the tests expect to be recovered.
    for (int i = 1; i <= 6; ++i)
        text += "From - x\r\nX-Mozilla-Status: " + QByteArray(i % 3 == 0 ? "0001" : i % 2 ? "0009" : "000b")
                + "\r\nSubject: mail " + QByteArray::number(i) + "\r\n\r\nbody\r\n";
    return text;
}

class RecoveryJournalTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Journals of earlier tests of this run are not this test's.
        QDir(JournalFolder()).removeRecursively();
        // Folder is the full path writeFile returns, and Index is the same path with ".msf" added.
        Folder = writeFile(QStringLiteral("Inbox"), SampleFolder());
        Index = Folder + QStringLiteral(".msf");
    }

    // Only whether the index exists is checked, never its contents.
    void MakeIndex() { writeFile(QStringLiteral("Inbox.msf"), "index"); }

    TRecoveryResult Recover(bool unread = false)
    {
        TYesPrompter prompter;
        prompter.Unread = unread;
        return RecoverMailFolder(Folder, prompter);
    }

    QString Folder;
    QString Index;
};

TEST_F(RecoveryJournalTest, UndoAfterAFullRecoveryGivesTheOriginalBytes)
{
    for (const bool unread : {false, true}) {
        writeFile(QStringLiteral("Inbox"), SampleFolder());
        MakeIndex();
        ASSERT_EQ(Recover(unread).Count, 4);
        EXPECT_NE(readFile(Folder), SampleFolder());
        // A recovery removes the folder's index.
        EXPECT_FALSE(QFileInfo::exists(Index));
        MakeIndex(); // Thunderbird built it anew
        const TUndoResult result = UndoLastRecovery(Folder);
        EXPECT_EQ(result.Restored, 4);
        EXPECT_EQ(readFile(Folder), SampleFolder()) << "unread " << unread;
        EXPECT_FALSE(QFileInfo::exists(Index)) << "the index is removed again";
        // The journal is used up by the first undo, so a second undo is refused.
        EXPECT_THROW(UndoLastRecovery(Folder), EUndoRefused) << "undone once";
    }
}

TEST_F(RecoveryJournalTest, UndoIsRefusedWhenTheFolderChangedSince)
{
    ASSERT_EQ(Recover().Count, 4);
    QByteArray changed = readFile(Folder);
    // The replacement keeps the length, so the refusal cannot rest on the file size alone.
    changed.replace("mail 6", "mail X");
    writeFile(QStringLiteral("Inbox"), changed);
    try {
        UndoLastRecovery(Folder);
        ADD_FAILURE() << "not refused";
    } catch (const EUndoRefused &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("changed since its recovery"))) << e.Message().toStdString();
    }
    EXPECT_EQ(readFile(Folder), changed);
}

// A recovery killed after some digits were written (or after all, but before
// the index was removed) leaves its journal open: the next recovery of the
// folder finishes it, and it can be undone too.
TEST_F(RecoveryJournalTest, AnInterruptedRecoveryIsCompletedOrUndone)
{
    const TScanResult scan = ScanMailFolder(Folder);
    ASSERT_EQ(scan.DeletedCount(), 4);
    for (const bool complete : {true, false}) {
        writeFile(QStringLiteral("Inbox"), SampleFolder());
        MakeIndex();
        const TScanResult fresh = ScanMailFolder(Folder);
        // The journal is opened for all mails, as a real run would do, but only mails 1 and 2 are
        // written, which leaves it unfinished.
        const QString journal = BeginJournal(fresh, TMailSelection::All(), false);
        // The first two digits are written, then the run is killed.
        RestoreMailFolder(fresh, Folder, false, TMailSelection::Numbers({1, 2}));
        MakeIndex();
        const QByteArray partial = readFile(Folder);
        EXPECT_FALSE(ReadJournals(Folder).front().Done);
        if (complete) {
            // The next recovery finishes the cut one before it scans, and then
            // finds nothing left to recover.
            const TRecoveryResult next = Recover();
            EXPECT_EQ(next.Outcome, TRecoveryOutcome::NothingFound);
            EXPECT_FALSE(QFileInfo::exists(Index));
            EXPECT_EQ(ScanMailFolder(Folder).DeletedCount(), 0);
            ASSERT_FALSE(ReadJournals(Folder).empty());
            EXPECT_TRUE(ReadJournals(Folder).front().Done);
            EXPECT_EQ(UndoLastRecovery(Folder).Restored, 4);
        } else {
            // Undoing an unfinished journal restores just the two mails that were written.
            EXPECT_EQ(UndoLastRecovery(Folder).Restored, 2);
        }
        EXPECT_EQ(readFile(Folder), SampleFolder());
        EXPECT_NE(partial, SampleFolder());
        // In both branches the undo deletes the journal file.
        EXPECT_FALSE(QFileInfo::exists(journal));
    }
}

TEST_F(RecoveryJournalTest, ARefusedRecoveryLeavesNoJournal)
{
    const TScanResult scan = ScanMailFolder(Folder);
    // The folder grows after the scan, so recovering from that scan throws before any journal is
    // written.
    writeFile(QStringLiteral("Inbox"), SampleFolder() + "From - y\r\n");
    TYesPrompter prompter;
    EXPECT_THROW(RecoverScannedMailFolder(scan, prompter), EMailFolderChanged);
    EXPECT_TRUE(ReadJournals().empty());
    // The call without a folder looks at all journals, and finding none it refuses.
    EXPECT_THROW(UndoLastRecovery(), EUndoRefused);
}

TEST_F(RecoveryJournalTest, OnlyTheLastJournalsAreKept)
{
    // Three more recoveries than the cap, so the oldest journals must be pruned.
    for (int i = 0; i < MaxKeptJournals + 3; ++i) {
        writeFile(QStringLiteral("Inbox"), SampleFolder());
        ASSERT_EQ(Recover().Count, 4);
    }
    EXPECT_EQ(QDir(JournalFolder()).entryList(QDir::Files).size(), MaxKeptJournals);
    // The newest is the one undone.
    EXPECT_EQ(UndoLastRecovery().Restored, 4);
    EXPECT_EQ(readFile(Folder), SampleFolder());
}

} // namespace
