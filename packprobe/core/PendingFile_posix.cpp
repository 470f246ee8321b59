/*
 * POSIX system calls behind TPendingFile: owner-only files, replacing a destination by rename,
 * opening devices and FIFOs in place, a duplicate of standard output, flushing to disk, checking
 * whether a recorded process still runs, and the permissions a new file gets under the current
 * umask. Failures leave their reason in errno, which LastSystemError reads.
 */
#include "packprobe/core/PendingFile.h"

#include <QElapsedTimer>
#include <QFile>

#include <utility>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace packprobe {

bool ReplaceFileWith(const QString &from, const QString &to)
{
    // rename replaces an existing file named to in one step, so a reader sees either the old file
    // or the whole new one.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool ProcessIsAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 only checks the process: EPERM means it exists but belongs to another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

qint64 CurrentProcessId()
{
    return qint64(::getpid());
}

int LastSystemError()
{
    return errno;
}

int CreatePrivateFile(const QString &name)
{
    return ::open(QFile::encodeName(name).constData(),
                  O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int OpenInPlaceForWriting(const QString &name, int waitForReaderMs)
{
    // Without O_NONBLOCK opening a FIFO waits for a reader for ever; with it
    // the open fails (ENXIO) while there is none, and is tried again.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        // Errors other than a missing reader end at once; with a wait of 3000 ms the open is tried
        // about 150 times, 20 ms apart.
        if (errno != ENXIO || waited.elapsed() >= waitForReaderMs)
            return -1;
        ::usleep(20000);
    }
}

int DuplicateStandardOutput()
{
    return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
}

bool FlushToDisk(int fd)
{
    return ::fsync(fd) == 0;
}

namespace {

mode_t CurrentUmask()
{
    // Linux tells it; elsewhere it can only be read by setting it, which
    // would give a file made by another thread meanwhile the wrong rights.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // Skips "Umask:" and reads the rest as octal digits, e.g. "\t0022" gives 0022.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

QFileDevice::Permissions NewFilePermissions()
{
    const mode_t mask = CurrentUmask();
    // E.g. umask 0022 gives 0644: owner read and write, group and others read only.
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions permissions;
    const std::pair<mode_t, QFileDevice::Permissions> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup},
        {S_IROTH, QFileDevice::ReadOther},
        {S_IWOTH, QFileDevice::WriteOther},
    };
    for (const auto &[bit, permission] : bits) {
        if (mode & bit)
            permissions |= permission;
    }
    return permissions;
}

} // namespace packprobe
