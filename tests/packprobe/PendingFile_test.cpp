/*
 * Tests for TPendingFile, which gives a writable device either as scratch data or as a file
 * written beside a destination that only appears there on Commit. The fixture points the process's
 * temporary folder at a private "tmp" folder and provides an "out" folder, so a test can count
 * leftovers by listing those two folders. The BothNamings tests run once for each naming mode.
 * Unix-only tests check permissions, device targets, the removal of stale scratch folders and
 * cleanup on SIGTERM. A Windows-only test checks that a killed helper process's scratch file
 * disappears.
 */
#include "packprobe/core/Leftovers.h"
#include "packprobe/core/PendingFile.h"

#include "foundation/FileUtils.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace foundation;
using namespace packprobe;

using packprobe::TPendingFile;
using TNaming = TPendingFile::TNaming;

namespace {

// Each test gets empty "tmp" and "out" folders, with the temporary-folder variable redirected to
// "tmp", so any scratch data a test creates lands where entries() can see it.
class PendingFileTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        QDir().mkpath(path("tmp"));
        QDir().mkpath(path("out"));
#ifdef Q_OS_WIN
        temp.emplace("TMP", path("tmp")); // GetTempPath's first choice
#else
        // On Unix the temporary folder is taken from TMPDIR.
        temp.emplace("TMPDIR", path("tmp"));
#endif
    }
    // Lists hidden entries too, leaving out only "." and "..", so a hidden temporary name still
    // counts as a leftover.
    QStringList entries(const QString &folder) const
    {
        return QDir(path(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Emplaced only after "tmp" exists and kept for the whole test, so the redirection lasts as
    // long as the fixture.
    std::optional<ScopedEnv> temp;
};

// The two naming modes that each BothNamings test runs with.
constexpr TNaming Namings[] = {TNaming::UnnamedWhereOffered, TNaming::Named};

class BothNamings : public PendingFileTest, public ::testing::WithParamInterface<TNaming>
{
};

TEST_P(BothNamings, ScratchDataReadsBackAndLeavesNothing)
{
    {
        // Kept inside a block so the scratch object is destroyed before the final emptiness check.
        const auto scratch = TPendingFile::CreateScratch(GetParam());
        // 12 is the length of "scratch data".
        ASSERT_EQ(scratch->Device().write("scratch data"), 12);
        ASSERT_TRUE(scratch->Device().seek(0));
        EXPECT_EQ(scratch->Device().readAll(), "scratch data");
        if (GetParam() == TNaming::Named) {
            // A private folder of its own, owner-only.
            const QFileInfo folder(QFileInfo(scratch->TemporaryName()).absolutePath());
            EXPECT_TRUE(folder.fileName().startsWith("packprobe-")) << folder.fileName().toStdString();
#ifdef Q_OS_UNIX
            // Qt reports the ReadUser, WriteUser and ExeUser bits for whoever runs the test, and
            // here those duplicate the owner bits. Masking them off must leave exactly owner rwx,
            // with nothing for group or others; for example mode 0700 passes and 0750 fails.
            EXPECT_EQ(folder.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
        }
#ifdef Q_OS_LINUX
        // On Linux the unnamed mode leaves no entry in "tmp" even while the object is still open.
        if (GetParam() == TNaming::UnnamedWhereOffered) {
            EXPECT_EQ(entries("tmp"), QStringList());
        }
#endif
    }
    // After destruction, both modes must leave "tmp" empty.
    EXPECT_EQ(entries("tmp"), QStringList());
}

TEST_P(BothNamings, SavedFileAppearsWholeOnCommitAndReplaces)
{
    const QString destination = path("out/data.txt");
    writeFile("out/data.txt", "old");
    // The destination already holds "old" and must keep it until Commit.
    const auto pending = TPendingFile::CreateBeside(destination, GetParam());
    ASSERT_EQ(pending->Device().write("new contents"), 12);
    EXPECT_EQ(readFile(destination), "old");
    pending->Commit();
    EXPECT_EQ(readFile(destination), "new contents");
    // After Commit only data.txt remains, so no temporary file is left beside it.
    EXPECT_EQ(entries("out"), QStringList{"data.txt"});
}

TEST_P(BothNamings, UncommittedSaveLeavesNothing)
{
    {
        // Destroyed without Commit: "out" must stay empty, with neither a temporary file nor a
        // partial data.txt.
        const auto pending = TPendingFile::CreateBeside(path("out/data.txt"), GetParam());
        pending->Device().write("partial");
    }
    EXPECT_EQ(entries("out"), QStringList());
}

// The name generator turns each parameter into the suffix "Named" or "Unnamed" of the test name.
INSTANTIATE_TEST_SUITE_P(Naming, BothNamings, ::testing::ValuesIn(Namings),
                         [](const auto &info) {
                             return info.param == TNaming::Named ? "Named" : "Unnamed";
                         });

#ifdef Q_OS_UNIX
// The User bits are included because the test process owns the file and Qt reports them as well;
// together the bits amount to mode 0644, which the replacement file must keep.
TEST_P(BothNamings, ReplacedFileKeepsItsPermissions)
{
    const QString destination = path("out/data.txt");
    writeFile("out/data.txt", "old");
    const auto rights = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                        | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(destination, rights));
    const auto pending = TPendingFile::CreateBeside(destination, GetParam());
    pending->Device().write("new");
    pending->Commit();
    EXPECT_EQ(QFile::permissions(destination), rights);
}

// Until it has its name the data is the owner's alone; then a new file gets
// the usual permissions (the umask applied).
TEST_P(BothNamings, OwnerOnlyUntilNamed)
{
    const QString destination = path("out/data.txt");
    const auto pending = TPendingFile::CreateBeside(destination, GetParam());
    pending->Device().write("data");
    if (GetParam() == TNaming::Named) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(pending->TemporaryName()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    pending->Commit();
    // The umask can only be read by setting it, so it is restored at once. With a mask of 022 the
    // expected mode is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
}

TEST_F(PendingFileTest, FolderIsRefused)
{
    // A folder as destination throws and creates nothing inside that folder.
    EXPECT_THROW(TPendingFile::CreateBeside(path("out")), EExtFileStreamError);
    EXPECT_EQ(entries("out"), QStringList());
}

TEST_F(PendingFileTest, DeviceIsWrittenInPlace)
{
    // A character device is written directly: after Commit the path still exists and is still not
    // a regular file, so no rename replaced it.
    const auto pending = TPendingFile::CreateBeside("/dev/null");
    EXPECT_EQ(pending->Device().write("gone"), 4);
    pending->Commit();
    EXPECT_TRUE(QFileInfo("/dev/null").exists());
    EXPECT_FALSE(QFileInfo("/dev/null").isFile());
}
#endif

#ifdef Q_OS_WIN
// scratch-holder.exe (beside the tests) keeps scratch data until it is killed.
TEST_F(PendingFileTest, WindowsScratchDataOfAKilledProcessIsGone)
{
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMP"), QDir::toNativeSeparators(path("tmp")));
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/scratch-holder.exe"), QStringList());
    // Waits up to 30 s for the helper's first output; its stderr is shown if the wait fails.
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("ready"));

    // While the process lives, its scratch file is there and nobody else may
    // open it.
    const QStringList files = entries("tmp");
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    EXPECT_TRUE(files.first().startsWith(QStringLiteral("packprobe-"))) << files.first().toStdString();
    QFile other(path("tmp/" + files.first()));
    // While the helper holds the file, this process cannot open it even for reading.
    EXPECT_FALSE(other.open(QIODevice::ReadOnly));

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(30000));
    // The system closes the killed process's handles, and the last close
    // deletes the file; give it a moment.
    QDeadlineTimer deadline(10000);
    // Polls every 50 ms for at most 10 s.
    while (!entries("tmp").isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(entries("tmp"), QStringList());
}
#endif

TEST_F(PendingFileTest, MissingFolderThrowsWithTheSystemError)
{
    // A missing parent folder throws with the default naming and with Named alike.
    EXPECT_THROW(TPendingFile::CreateBeside(path("no/such/folder/x.txt")), EExtFileStreamError);
    EXPECT_THROW(TPendingFile::CreateBeside(path("no/such/folder/x.txt"), TNaming::Named),
                 EExtFileStreamError);
}

#ifdef Q_OS_UNIX
TEST_F(PendingFileTest, StaleScratchFoldersOfEndedProcessesAreRemoved)
{
    // A process that has certainly ended: a child that was waited for.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    // Scratch folders are named packprobe-<pid>-<suffix>. Only "stale" names an ended process, and
    // it is removed even though it holds a file. "own" names this process and "foreign" does not
    // fit the pattern, so both stay.
    const QString stale = QStringLiteral("packprobe-%1-abc123").arg(child);
    const QString own = QStringLiteral("packprobe-%1-def456").arg(getpid());
    const QString foreign = QStringLiteral("packprobe-unrelated");
    for (const QString &name : {stale, own, foreign})
        QDir().mkpath(path("tmp/" + name));
    writeFile("tmp/" + stale + "/unpacked.tmp", "left over");

    packprobe::RemoveStaleScratchFolders();
    // The listing is sorted by name, and digits sort before letters, so "own" comes before
    // "packprobe-unrelated".
    EXPECT_EQ(entries("tmp"), (QStringList{own, foreign}));
}

// A signal that ends the program removes named scratch data first.
TEST_F(PendingFileTest, TerminationSignalRemovesNamedScratchData)
{
    // The child leaves both a named scratch file and a pending save open and then raises SIGTERM.
    const pid_t child = fork();
    if (child == 0) {
        const auto scratch = TPendingFile::CreateScratch(TNaming::Named);
        scratch->Device().write("secret plaintext");
        const auto saved = TPendingFile::CreateBeside(path("out/data.txt"), TNaming::Named);
        saved->Device().write("partial");
        ::raise(SIGTERM);
        _exit(3); // not reached
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must still end by SIGTERM itself, not by a normal exit after cleaning up.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // Neither the scratch data nor the pending save may survive the signal.
    EXPECT_EQ(entries("tmp"), QStringList());
    EXPECT_EQ(entries("out"), QStringList());
}
#endif

} // namespace
