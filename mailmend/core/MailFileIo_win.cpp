/*
 * Implements the path queries and TFolderFile with Win32 handles. Paths become wide strings with
 * native separators. File identities come from GetFileInformationByHandle on a handle, whether
 * that handle was opened for metadata only or for reading. Positioned reads and writes pass the
 * offset in an OVERLAPPED structure on an ordinary synchronous handle. Every transfer call is
 * capped at 2^30 bytes, because the count is a DWORD.
 */
#include "mailmend/core/MailFileIo.h"

#include "foundation/FileUtils.h"
#include "mailmend/core/MailFolder.h"

#include <QDir>

#include <windows.h>

namespace mailmend {

using namespace foundation;

namespace {

using MailFileIoDetail::ThrowNotRegular;
using MailFileIoDetail::ThrowOpenError;

std::wstring Wide(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

TFileIdentity IdentityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return {};
    TFileIdentity id;
    // The two 32-bit halves are joined into the size. For example, high 1 and low 0 give
    // 4294967296 bytes.
    id.Size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // 100-ns units since 1601 are as good as nanoseconds for a comparison.
    id.ModifiedNs = (qint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    // The volume serial number plays the role of the device, so the identity comparison also
    // notices a file on another volume.
    id.Device = info.dwVolumeSerialNumber;
    id.FileId = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return id;
}

// Splits a 64-bit offset into its halves. For example, 0x100000010 gives OffsetHigh 1 and Offset
// 0x10. Every other OVERLAPPED field stays zero.
OVERLAPPED At(qint64 offset)
{
    OVERLAPPED o = {};
    o.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
    o.OffsetHigh = DWORD(quint64(offset) >> 32);
    return o;
}

} // namespace

TPathKind PathKindOf(const QString &path, int *errorOut)
{
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    // When the attributes cannot be read, GetLastError gives the reason for the open error.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (errorOut)
            *errorOut = int(GetLastError());
        return TPathKind::Missing;
    }
    // A folder is refused here, before CreateFileW is ever tried on it.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return TPathKind::Other;
    // Device names (NUL, COM1, \\.\pipe\...) are no files on a disk.
    if (Wide(path).rfind(L"\\\\.\\", 0) == 0)
        return TPathKind::Other;
    return TPathKind::RegularFile;
}

TFileIdentity FileIdentityOf(const QString &path)
{
    // Access 0 asks for metadata only, and sharing every mode keeps this open from conflicting
    // with other programs' handles. FILE_FLAG_BACKUP_SEMANTICS lets folders be opened as well.
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    const TFileIdentity id = IdentityOfHandle(h);
    // The handle is closed before returning on every path that opened one.
    CloseHandle(h);
    return id;
}

qint64 HardLinkCountOf(const QString &path)
{
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info = {};
    // The link count is returned only when the information query succeeded. Otherwise the result
    // is 0, the same as an unopenable path.
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok ? qint64(info.nNumberOfLinks) : 0;
}

TFolderFile::TFolderFile(const QString &path, TAccess access)
    : FFileName(path)
{
    const bool forWriting = access == TAccess::ReadWrite;
    MailFileIoDetail::RefuseUnlessRegularFile(path);
    // Others may read; nobody else may write while the folder is read or
    // changed here.
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | (forWriting ? GENERIC_WRITE : 0), FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, forWriting ? 0 : FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        ThrowOpenError(path, forWriting, int(GetLastError()));
    // A name that passed the attribute test can still be a pipe or a character device. Only disk
    // files are kept, and the handle is closed here because the destructor will not run.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        ThrowNotRegular(path);
    }
    FHandle = qintptr(h);
}

TFolderFile::~TFolderFile()
{
    if (FHandle != -1)
        CloseHandle(HANDLE(FHandle));
}

qint64 TFolderFile::ReadFull(void *buffer, qint64 count)
{
    auto *out = static_cast<char *>(buffer);
    qint64 done = 0;
    while (done < count) {
        DWORD n = 0;
        // The request is capped because ReadFile takes a DWORD count. For example, 3 GiB is read
        // as three calls of 1 GiB each.
        const DWORD want = DWORD(qMin<qint64>(count - done, 1 << 30));
        if (!ReadFile(HANDLE(FHandle), out + done, want, &n, nullptr)) {
            FLastError = int(GetLastError());
            return -1;
        }
        // A synchronous ReadFile at the end of the file succeeds with 0 bytes, which ends the loop
        // with a short count.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

qint64 TFolderFile::ReadAt(qint64 offset, void *buffer, qint64 count)
{
    // A positioned read moves the file pointer on Windows; keep it.
    LARGE_INTEGER zero = {}, position = {};
    // The current position is saved, so that the sequential ReadFull continues where it was.
    SetFilePointerEx(HANDLE(FHandle), zero, &position, FILE_CURRENT);
    auto *out = static_cast<char *>(buffer);
    qint64 done = 0;
    while (done < count) {
        DWORD n = 0;
        OVERLAPPED o = At(offset + done);
        const DWORD want = DWORD(qMin<qint64>(count - done, 1 << 30));
        if (!ReadFile(HANDLE(FHandle), out + done, want, &n, &o)) {
            const DWORD e = GetLastError();
            // Reading at or past the end reports ERROR_HANDLE_EOF. That is treated as the end of
            // the data, and the bytes read so far are returned.
            if (e == ERROR_HANDLE_EOF)
                break;
            FLastError = int(e);
            // The saved position is restored on the error path too, before -1 is returned.
            SetFilePointerEx(HANDLE(FHandle), position, nullptr, FILE_BEGIN);
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    SetFilePointerEx(HANDLE(FHandle), position, nullptr, FILE_BEGIN);
    return done;
}

bool TFolderFile::WriteAt(qint64 offset, const void *data, qint64 count)
{
    const auto *in = static_cast<const char *>(data);
    qint64 done = 0;
    while (done < count) {
        DWORD n = 0;
        OVERLAPPED o = At(offset + done);
        // Each call writes at most 2^30 bytes at the current offset, and the offset grows by the
        // bytes already written.
        if (!WriteFile(HANDLE(FHandle), in + done, DWORD(qMin<qint64>(count - done, 1 << 30)), &n, &o)) {
            FLastError = int(GetLastError());
            return false;
        }
        done += n;
    }
    return true;
}

bool TFolderFile::Sync()
{
    // FlushFileBuffers pushes this file's written data to the storage device.
    if (!FlushFileBuffers(HANDLE(FHandle))) {
        FLastError = int(GetLastError());
        return false;
    }
    return true;
}

TFileIdentity TFolderFile::Identity() const
{
    // Works on the open handle rather than the path, so a file moved onto the name later is not
    // the one described.
    return IdentityOfHandle(HANDLE(FHandle));
}

} // namespace mailmend
