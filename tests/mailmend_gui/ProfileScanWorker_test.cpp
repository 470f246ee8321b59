/*
 * Tests that TProfileScanWorker scans a profile's Local Folders in the background and reports
 * through signals: FoldersFound with the folder count, FolderScanned with each folder's index and
 * tally, ProgressChanged per mille, then Finished with a cancel flag, after which Result holds the
 * totals. Both tests build the same three-folder profile in a temporary directory and wait up to
 * 30 seconds for Finished. The second test cancels straight after Start and expects no result at
 * all.
 */
#include "mailmend/gui/ProfileScanWorker.h"

#include "GuiTestSupport.h"
#include "support/TempDir.h"

using namespace mailmend;

namespace {

class ProfileScanWorkerTest : public TempDirTest
{
protected:
    // A profile with three folders of some MiB each, one deleted mail in each.
    QString WriteProfile()
    {
        QByteArray big;
        // Starts at 1 for the single mail written by MailFolderText(1, 0) ahead of the filler, and
        // each chunk of filler adds 200, so the total equals the Messages tally every folder must
        // report.
        MailsPerFolder = 1;
        // Grows the filler to at least 8 << 20 = 8388608 bytes, so scanning each folder takes long
        // enough to produce several progress values.
        while (big.size() < (8 << 20)) {
            big += MailFolderText(0, 200);
            MailsPerFolder += 200;
        }
        for (const char *name : {"A", "B", "C"})
            WriteBytes(path(QStringLiteral("p/Mail/Local Folders/")) + QLatin1String(name), MailFolderText(1, 0) + big);
        return path(QStringLiteral("p"));
    }

    qint64 MailsPerFolder = 0;
};

TEST_F(ProfileScanWorkerTest, ReportsEachFolderAndProgressThenTheWholeScan)
{
    const QString profile = WriteProfile();
    TProfileScanWorker worker;
    // Sentinel values that the signals must overwrite: found stays -1 and cancelled stays true
    // unless FoldersFound and Finished really arrive.
    int found = -1;
    QList<int> scanned;
    QList<int> progress;
    bool finished = false, cancelled = true;
    QObject::connect(&worker, &TProfileScanWorker::FoldersFound, [&](int count) { found = count; });
    QObject::connect(&worker, &TProfileScanWorker::FolderScanned, [&](int index, const TFolderTally &tally) {
        scanned << index;
        EXPECT_EQ(tally.Deleted, 1);
        EXPECT_EQ(tally.Messages, MailsPerFolder);
    });
    QObject::connect(&worker, &TProfileScanWorker::ProgressChanged, [&](int perMille) { progress << perMille; });
    QObject::connect(&worker, &TProfileScanWorker::Finished, [&](bool wasCancelled) {
        finished = true;
        cancelled = wasCancelled;
    });
    worker.Start(profile);
    // Start returns at once and the scan runs on while the test waits below.
    EXPECT_TRUE(worker.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return finished; }, 30000));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(scanned, (QList<int>{0, 1, 2}));
    ASSERT_GE(progress.size(), 3);
    // Progress may repeat a value but must never go backwards.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), 1000);
    ASSERT_NE(worker.Result(), nullptr);
    EXPECT_EQ(worker.Result()->TotalDeleted(), 3);
    // The deleted "Mail 1" of each folder (no Message-ID) has the sender and
    // subject of a kept mail of the filler: it counts as a copy.
    EXPECT_EQ(worker.Result()->TotalCopies(), 3);
}

TEST_F(ProfileScanWorkerTest, CancelStopsTheScanAndKeepsNoResult)
{
    const QString profile = WriteProfile();
    TProfileScanWorker worker;
    bool finished = false, cancelled = false;
    QObject::connect(&worker, &TProfileScanWorker::Finished, [&](bool wasCancelled) {
        finished = true;
        cancelled = wasCancelled;
    });
    worker.Start(profile);
    // Cancel comes right after Start, before the scan can get through three 8 MiB folders.
    worker.Cancel();
    ASSERT_TRUE(WaitFor([&] { return finished; }, 30000));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.Result(), nullptr);
}

} // namespace
