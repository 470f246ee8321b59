/*
 * Implements the path queries and TFolderFile on POSIX with stat, open, read, pread, pwrite and
 * fsync. Paths are turned into native bytes with QFile::encodeName, and IdentityFromStat builds
 * identities from stat results. Every read and write goes through Transfer, which loops until the
 * whole count is done. The constructor checks the path kind before opening, opens without
 * blocking, checks the type again on the descriptor, and only then switches to blocking reads.
 */
#include "mailmend/core/MailFileIo.h"

#include "foundation/FileUtils.h"
#include "mailmend/core/MailFolder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mailmend {

using namespace foundation;

namespace {

using MailFileIoDetail::ThrowNotRegular;
using MailFileIoDetail::ThrowOpenError;

QByteArray NativeName(const QString &path)
{
    return QFile::encodeName(path);
}

// Seconds and nanoseconds are folded into one number. For example, tv_sec 2 and tv_nsec 5 give
// 2000000005. macOS names the field st_mtimespec.
TFileIdentity IdentityFromStat(const struct stat &st)
{
    TFileIdentity id;
    id.Size = st.st_size;
#if defined(__APPLE__)
    id.ModifiedNs = qint64(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    id.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    id.Device = quint64(st.st_dev);
    id.FileId = quint64(st.st_ino);
    return id;
}

// Repeats a read or write call until count bytes are done or the file
// ends; interrupted calls are repeated. Returns the bytes done, or -1 with
// the error number in lastError.
template <class Call>
qint64 Transfer(qint64 count, int &lastError, Call call)
{
    qint64 done = 0;
    while (done < count) {
        // The call gets the bytes done so far, so that it can advance both the buffer pointer and
        // the file position by that much.
        const ssize_t n = call(done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            lastError = errno;
            return -1;
        }
        // A zero return means the end of the file for reads, so the short count is returned as
        // success.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

TPathKind PathKindOf(const QString &path, int *errorOut)
{
    struct stat st;
    // stat follows links, so a link to a regular file counts as one. On failure errno is the
    // reason handed to the caller.
    if (::stat(NativeName(path).constData(), &st) != 0) {
        if (errorOut)
            *errorOut = errno;
        return TPathKind::Missing;
    }
    return S_ISREG(st.st_mode) ? TPathKind::RegularFile : TPathKind::Other;
}

TFileIdentity FileIdentityOf(const QString &path)
{
    struct stat st;
    if (::stat(NativeName(path).constData(), &st) != 0)
        return {};
    return IdentityFromStat(st);
}

qint64 HardLinkCountOf(const QString &path)
{
    struct stat st;
    if (::stat(NativeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_nlink);
}

TFolderFile::TFolderFile(const QString &path, TAccess access)
    : FFileName(path)
{
    const bool forWriting = access == TAccess::ReadWrite;
    MailFileIoDetail::RefuseUnlessRegularFile(path);
    // O_NONBLOCK keeps a path swapped for a FIFO since the test from
    // blocking; the file type is checked again on the open file.
    int fd;
    do {
        // An open interrupted by a signal is retried. Any other failure goes to ThrowOpenError
        // with forWriting, so the message says whether writing was wanted.
        fd = ::open(NativeName(path).constData(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        ThrowOpenError(path, forWriting, errno);
    struct stat st;
    // If the path was swapped for something else after the first test, the descriptor names no
    // regular file. It is closed here because a throwing constructor never reaches the destructor.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        ThrowNotRegular(path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#if defined(POSIX_FADV_SEQUENTIAL)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    // The handle is stored only after every check has passed.
    FHandle = fd;
}

TFolderFile::~TFolderFile()
{
    if (FHandle >= 0)
        ::close(int(FHandle));
}

qint64 TFolderFile::ReadFull(void *buffer, qint64 count)
{
    auto *out = static_cast<char *>(buffer);
    // The result is shorter than count only when the file ends first.
    return Transfer(count, FLastError, [&](qint64 done) { return ::read(int(FHandle), out + done, size_t(count - done)); });
}

qint64 TFolderFile::ReadAt(qint64 offset, void *buffer, qint64 count)
{
    auto *out = static_cast<char *>(buffer);
    return Transfer(count, FLastError, [&](qint64 done) {
        return ::pread(int(FHandle), out + done, size_t(count - done), off_t(offset + done));
    });
}

bool TFolderFile::WriteAt(qint64 offset, const void *data, qint64 count)
{
    const auto *in = static_cast<const char *>(data);
    return Transfer(count, FLastError, [&](qint64 done) {
               // pwrite leaves the sequential read position alone. WriteAt is true only when
               // Transfer reports all count bytes written.
               return ::pwrite(int(FHandle), in + done, size_t(count - done), off_t(offset + done));
           }) == count;
}

// On macOS, F_FULLFSYNC is tried first. If it fails, plain fsync decides the result.
bool TFolderFile::Sync()
{
#if defined(__APPLE__)
    // fsync on macOS leaves the data in the drive's cache.
    if (::fcntl(int(FHandle), F_FULLFSYNC) == 0)
        return true;
#endif
    if (::fsync(int(FHandle)) != 0) {
        FLastError = errno;
        return false;
    }
    return true;
}

TFileIdentity TFolderFile::Identity() const
{
    struct stat st;
    // fstat examines the open descriptor, so this still describes the opened file after the path
    // has been renamed or replaced.
    if (::fstat(int(FHandle), &st) != 0)
        return {};
    return IdentityFromStat(st);
}

} // namespace mailmend
