#include "mailmend/core/profile/Thunderbird.h"

#include "foundation/PathUtils.h"
#include "foundation/WinApiUtils.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

using namespace foundation;
using namespace mailmend;

namespace {

class ThunderbirdTest : public TempDirTest
{
};

#if defined(__linux__)
TEST_F(ThunderbirdTest, LinuxCandidatesAndChoice)
{
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(dir()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("cfg"))));
    const QStringList candidates = ThunderbirdFolderCandidates();
    EXPECT_EQ(candidates, (QStringList{path(QStringLiteral(".thunderbird")), path(QStringLiteral("cfg/thunderbird")),
                                       path(QStringLiteral("snap/thunderbird/common/.thunderbird")),
                                       path(QStringLiteral(".var/app/org.mozilla.Thunderbird/.thunderbird")),
                                       path(QStringLiteral(".var/app/net.thunderbird.Thunderbird/.thunderbird"))}));
    // Nothing exists: the first candidate.
    EXPECT_EQ(FindThunderbirdFolder(), path(QStringLiteral(".thunderbird/")));
    // An existing folder beats a missing one, a folder with profiles.ini beats both.
    QDir(dir()).mkpath(QStringLiteral("cfg/thunderbird"));
    EXPECT_EQ(FindThunderbirdFolder(), path(QStringLiteral("cfg/thunderbird/")));
    const QString flatpak = QStringLiteral(".var/app/net.thunderbird.Thunderbird/.thunderbird/");
    const QString snap = QStringLiteral("snap/thunderbird/common/.thunderbird/");
    const auto writeIni = [&](const QString &folder, qint64 secondsAgo) {
        QFile ini(writeFile(folder + QStringLiteral("profiles.ini"), "[Profile0]\n"));
        ASSERT_TRUE(ini.open(QIODevice::ReadWrite));
        ASSERT_TRUE(ini.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    };
    writeIni(flatpak, 3600);
    EXPECT_EQ(FindThunderbirdFolder(), path(flatpak));
    // Of several installations the one whose profiles.ini was written last
    // is in use, wherever it comes in the list of candidates.
    writeIni(QStringLiteral(".thunderbird/"), 7200);
    writeIni(snap, 60);
    EXPECT_EQ(FindThunderbirdFolder(), path(snap));
    EXPECT_EQ(ThunderbirdFoldersWithProfiles(),
              (QStringList{path(snap), path(flatpak), path(QStringLiteral(".thunderbird/"))}));
    EXPECT_EQ(FindThunderbirdFolder(path(QStringLiteral("own"))), path(QStringLiteral("own/")));
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST_F(ThunderbirdTest, ProfileLocks)
{
    const QString profile = path(QStringLiteral("Profiles/p.default"));
    const QString folder = writeFile(QStringLiteral("Profiles/p.default/Mail/Local Folders/Inbox"), "");
    EXPECT_EQ(ProfileFolderOf(folder), QString());
    writeFile(QStringLiteral("Profiles/p.default/prefs.js"), "");
    EXPECT_EQ(ProfileFolderOf(folder), profile);
    EXPECT_FALSE(IsProfileLocked(profile));

    // A live fcntl lock on .parentlock, as a running Thunderbird holds it.
    const QString parentLock = writeFile(QStringLiteral("Profiles/p.default/.parentlock"), "");
    const int fd = ::open(QFile::encodeName(parentLock).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    EXPECT_TRUE(IsProfileLocked(profile));
    ::close(fd);
    EXPECT_FALSE(IsProfileLocked(profile)); // the file alone is no lock

    // The lock link names a process: live or gone.
    const QString link = path(QStringLiteral("Profiles/p.default/lock"));
    ASSERT_TRUE(QFile::link(QStringLiteral("127.0.0.1:+") + QString::number(::getpid()), link));
    EXPECT_TRUE(IsProfileLocked(profile));
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(QStringLiteral("127.0.0.1:+2147483000"), link));
    EXPECT_FALSE(IsProfileLocked(profile));
}

TEST_F(ThunderbirdTest, HardLinkedFolderCountsAsInUseWhileAnyProfileIsLocked)
{
    writeFile(QStringLiteral("tb/profiles.ini"), "[Profile0]\nName=a\nPath=a\n[Profile1]\nName=b\nPath=b\n");
    writeFile(QStringLiteral("tb/a/prefs.js"), "");
    writeFile(QStringLiteral("tb/b/prefs.js"), "");
    const QString inbox = writeFile(QStringLiteral("tb/a/Mail/Local Folders/Inbox"), "From a\n");
    const QString outside = path(QStringLiteral("Inbox-link"));
    const QString tb = path(QStringLiteral("tb"));
    // Profile b runs; the folder belongs to profile a.
    const int fd = ::open(QFile::encodeName(writeFile(QStringLiteral("tb/b/.parentlock"), "")).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    EXPECT_TRUE(AnyProfileLocked(tb));
    EXPECT_FALSE(IsThunderbirdRunningFor(inbox, tb));
    // With a second name the file may as well be a folder of profile b.
    ASSERT_EQ(::link(QFile::encodeName(inbox).constData(), QFile::encodeName(outside).constData()), 0);
    EXPECT_TRUE(IsThunderbirdRunningFor(inbox, tb));
    EXPECT_TRUE(IsThunderbirdRunningFor(outside, tb));
    ::close(fd);
    EXPECT_FALSE(AnyProfileLocked(tb));
    EXPECT_FALSE(IsThunderbirdRunningFor(outside, tb));
}
#endif

#if defined(_WIN32)
TEST_F(ThunderbirdTest, WindowsFolderIsInTheRoamingApplicationData)
{
    const QString appData = GetAppDataFolder();
    ASSERT_FALSE(appData.isEmpty());
    // The known folder is the one the environment names, with a drive letter.
    EXPECT_EQ(QDir(appData).canonicalPath(), QDir(qEnvironmentVariable("APPDATA")).canonicalPath());
    const QStringList candidates = ThunderbirdFolderCandidates();
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.first(), JoinPath(appData, QStringLiteral("Thunderbird")));
    EXPECT_TRUE(candidates.first().contains(QRegularExpression(QStringLiteral("^[A-Za-z]:\\\\.*\\\\Thunderbird$"))))
        << candidates.first().toStdString();
}

// hold-file.exe (beside the tests) holds a file open without sharing until
// its standard input ends; copied as Thunderbird.exe it is a running
// Thunderbird for the process list.
class HeldFile
{
public:
    HeldFile(const QString &program, const QString &file)
    {
        FProcess.start(program, {QDir::toNativeSeparators(file)});
        EXPECT_TRUE(FProcess.waitForReadyRead(30000)) << program.toStdString();
        EXPECT_EQ(FProcess.readLine().trimmed(), QByteArray("held"));
    }
    ~HeldFile() { Release(); }
    void Release()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.closeWriteChannel();
        EXPECT_TRUE(FProcess.waitForFinished(30000));
    }

private:
    QProcess FProcess;
};

TEST_F(ThunderbirdTest, WindowsRunningThunderbirdAndHeldProfileLock)
{
    if (IsProgramRunning(QStringLiteral("Thunderbird.exe")))
        GTEST_SKIP() << "a real Thunderbird runs on this system";
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/hold-file.exe");
    const QString profile = path(QStringLiteral("Profiles/p.default"));
    writeFile(QStringLiteral("Profiles/p.default/prefs.js"), "");
    const QString inbox = writeFile(QStringLiteral("Profiles/p.default/Mail/Local Folders/Inbox"), "");
    const QString parentLock = path(QStringLiteral("Profiles/p.default/parent.lock"));
    EXPECT_FALSE(IsThunderbirdRunningFor(inbox));

    // A process named Thunderbird.exe, found by the process snapshot by its
    // name and by its full path.
    const QString dummy = path(QStringLiteral("Thunderbird.exe"));
    ASSERT_TRUE(QFile::copy(helper, dummy));
    {
        HeldFile running(dummy, path(QStringLiteral("other.lock")));
        EXPECT_TRUE(IsProgramRunning(QStringLiteral("thunderbird.EXE")));
        EXPECT_TRUE(IsProgramRunning(QDir::toNativeSeparators(dummy), true));
        EXPECT_TRUE(IsThunderbirdRunningFor(inbox));
        EXPECT_FALSE(IsProfileLocked(profile));
        running.Release();
        EXPECT_FALSE(IsProgramRunning(QStringLiteral("Thunderbird.exe")));
        EXPECT_FALSE(IsThunderbirdRunningFor(inbox));
    }

    // Another process holds the profile's parent.lock without sharing (a
    // Thunderbird under another name): the sharing violation counts as running.
    {
        HeldFile lock(helper, parentLock);
        EXPECT_TRUE(IsProfileLocked(profile));
        EXPECT_TRUE(IsThunderbirdRunningFor(inbox));
        lock.Release();
        EXPECT_FALSE(IsProfileLocked(profile)); // the file alone is no lock
        EXPECT_FALSE(IsThunderbirdRunningFor(inbox));
    }
}
#endif

} // namespace
