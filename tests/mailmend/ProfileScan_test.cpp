#include "mailmend/core/scan/ProfileScan.h"

#include "foundation/Progress.h"

#include "support/TempDir.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <numeric>

using namespace foundation;
using namespace mailmend;

namespace {

QByteArray Mail(bool deleted, const QByteArray &messageId, const QByteArray &filler = {})
{
    return "From - Mon Jan  1 00:00:00 2024\nX-Mozilla-Status: " + QByteArray(deleted ? "0009" : "0001")
           + "\nMessage-ID: <" + messageId + ">\nSubject: s\n\n" + filler + "body\n\n";
}

// Records what the scan tells the caller, and on which thread.
class TRecordingMonitor final : public IProgressMonitor
{
public:
    void Progress(qint64 done, qint64 total) override
    {
        Threads.push_back(QThread::currentThread());
        Done.push_back(done);
        Total = total;
    }
    bool CancelRequested() const override { return CancelAfter >= 0 && qint64(Done.size()) >= CancelAfter; }

    std::vector<QThread *> Threads;
    std::vector<qint64> Done;
    qint64 Total = 0;
    qint64 CancelAfter = -1; // progress reports before the cancel request
};

class ProfileScanTest : public TempDirTest
{
protected:
    // Twelve folders, read by several threads: the first is by far the
    // largest, so that the later ones end first. Folder i (i < 11) holds a
    // deleted mail "d<i>" whose live copy sits in folder i + 1, and a lost
    // deleted mail "lost<i>"; folder 5 is a folder, not a file.
    QStringList WriteFolders()
    {
        QStringList folders;
        QDir().mkpath(path(QStringLiteral("Mail")));
        for (int i = 0; i < 12; ++i) {
            const QString relative = QStringLiteral("Mail/F%1").arg(i, 2, 10, QLatin1Char('0'));
            const QString name = path(relative);
            folders << name;
            if (i == 5) {
                QDir().mkpath(name);
                continue;
            }
            QByteArray text;
            const QByteArray filler(i == 0 ? 4 << 20 : 100, 'x');
            text += Mail(false, "live" + QByteArray::number(i), filler);
            if (i < 11) {
                text += Mail(true, "d" + QByteArray::number(i));
                text += Mail(true, "lost" + QByteArray::number(i));
            }
            if (i > 0)
                text += Mail(false, "d" + QByteArray::number(i - 1));
            writeFile(relative, text);
        }
        return folders;
    }
};

TEST_F(ProfileScanTest, FoldersAreTakenInOrderWhicheverThreadEndsFirst)
{
    const QStringList folders = WriteFolders();
    TProfileScan scan(folders);
    TRecordingMonitor monitor;
    std::vector<int> told;
    std::vector<QThread *> toldOn;
    scan.Run(&monitor, [&](int folder) {
        told.push_back(folder);
        toldOn.push_back(QThread::currentThread());
    });

    std::vector<int> inOrder(12);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(told, inOrder);
    // The monitor and the callback are called on the caller's thread only.
    for (QThread *thread : toldOn)
        EXPECT_EQ(thread, QThread::currentThread());
    for (QThread *thread : monitor.Threads)
        EXPECT_EQ(thread, QThread::currentThread());
    ASSERT_FALSE(monitor.Done.empty());
    EXPECT_TRUE(std::is_sorted(monitor.Done.begin(), monitor.Done.end()));
    EXPECT_EQ(monitor.Done.back(), monitor.Total);

    EXPECT_FALSE(scan.Folder(5).Scanned);
    EXPECT_FALSE(scan.Folder(5).Error.isEmpty());
    for (int i = 0; i < 11; ++i) {
        if (i == 5)
            continue;
        SCOPED_TRACE(i);
        EXPECT_TRUE(scan.Folder(i).Scanned);
        EXPECT_EQ(scan.Folder(i).Deleted, 2);
        // "d<i>" lives on in folder i + 1, except after folder 4: folder 5
        // could not be read.
        const bool copyReadable = i != 4;
        EXPECT_EQ(scan.Folder(i).Copies, copyReadable ? 1 : 0);
        EXPECT_EQ(scan.IsCopy(i, 2), copyReadable);
        EXPECT_FALSE(scan.IsCopy(i, 3));
        EXPECT_EQ(scan.CopyFolders(i, 2), copyReadable ? std::vector<int>{i + 1} : std::vector<int>{});
    }
    EXPECT_EQ(scan.TotalDeleted(), 20);
    EXPECT_EQ(scan.TotalCopies(), 9);
    EXPECT_EQ(scan.FoldersWithDeleted(), 10);
}

TEST_F(ProfileScanTest, CancelEndsTheRunWithItsThreads)
{
    const QStringList folders = WriteFolders();
    TProfileScan scan(folders);
    TRecordingMonitor monitor;
    monitor.CancelAfter = 0; // asked before anything was read
    int told = 0;
    EXPECT_THROW(scan.Run(&monitor, [&](int) { ++told; }), ECancelled);
    EXPECT_EQ(told, 0);
}

TEST_F(ProfileScanTest, NoFoldersAtAll)
{
    TProfileScan scan({});
    TRecordingMonitor monitor;
    scan.Run(&monitor);
    EXPECT_EQ(scan.TotalDeleted(), 0);
    EXPECT_EQ(scan.FoldersWithDeleted(), 0);
}

} // namespace
