#include "packprobe/core/PendingFile.h"

#include "packprobe/core/Leftovers.h"

#include "foundation/FileUtils.h"
#include "foundation/LangUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <utility>

namespace packprobe {

using namespace foundation;

// Platform parts (PendingFile_linux.cpp, _mac.cpp, _posix.cpp, _win.cpp).
// An unnamed file in folder opened for reading and writing, or -1 (errno set;
// EOPNOTSUPP where the system or the file system offers none). forLink: the
// file must be able to get a name later.
int OpenUnnamedFile(const QString &folder, bool forLink);
// Gives the unnamed file of fd the name; false with errno set.
bool LinkUnnamedFile(int fd, const QString &name);
// Renames from to to, replacing to; false with errno set.
bool ReplaceFileWith(const QString &from, const QString &to);
bool ProcessIsAlive(qint64 pid);
qint64 CurrentProcessId();
int LastSystemError();
// A new file, readable and writable by the owner alone; -1 with the error
// (EEXIST when the name is taken).
int CreatePrivateFile(const QString &name);
// An existing device or FIFO opened for writing; a FIFO is waited for up to
// waitForReaderMs until a program reads it, then -1 with ENXIO.
int OpenInPlaceForWriting(const QString &name, int waitForReaderMs);
// A descriptor of its own for standard output; -1 with the error.
int DuplicateStandardOutput();
// Writes the file's data through to the disk; false with the error.
bool FlushToDisk(int fd);
// The permissions a new file gets (the umask applied).
QFileDevice::Permissions NewFilePermissions();

namespace {

constexpr char ScratchPrefix[] = "packprobe-";
constexpr int NameAttempts = 20;
// A record holds one path.
constexpr qint64 MaxRecordBytes = 0x10000;

[[noreturn]] void ThrowCreateError(const QString &name, int error)
{
    throw EExtFileStreamError::CreateResFmt("Cannot create file \"%s\". %s", error,
                                            QDir::toNativeSeparators(name),
                                            qt_error_string(error));
}

QString RandomSuffix()
{
    return QString::number(QRandomGenerator::global()->generate64() % 0x100000000ull, 36);
}

QString PartNameFor(const QString &destination)
{
    const QFileInfo info(destination);
    return info.dir().filePath(QStringLiteral(".%1.%2.part").arg(info.fileName(), RandomSuffix()));
}

bool IsPartName(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[a-z0-9]+\\.part$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(fileName).hasMatch();
}

// Records of hidden names: one file each, named after the process that made
// the name, holding its path.
QString PartRecordFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("packprobe/pending"));
}

// The record's path; empty when none could be written (the name is then
// still removed by its owner and at SIGINT, SIGTERM and SIGHUP).
QString RecordPartFile(const QString &partName)
{
    const QString folder = PartRecordFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    const QString record =
        QDir(folder).filePath(QStringLiteral("%1-%2").arg(CurrentProcessId()).arg(RandomSuffix()));
    const int fd = CreatePrivateFile(record);
    if (fd < 0)
        return QString();
    QFile file;
    file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    const QByteArray path = QFile::encodeName(partName);
    if (file.write(path) != path.size()) {
        file.close();
        QFile::remove(record);
        return QString();
    }
    return record;
}

[[noreturn]] void ThrowNoReader(const QString &name)
{
    throw EExtFileStreamError::CreateResFmt(N_("Cannot save to \"%s\": no program reads from it."),
                                            ENXIO, QDir::toNativeSeparators(name));
}

} // namespace

TPendingFile::~TPendingFile()
{
    if (!FCommitted)
        Discard();
}

void TPendingFile::Discard()
{
    FFile.close();
    if (!FName.isEmpty()) {
        QFile::remove(FName);
        RemoveLeftover(FName);
    }
    if (!FRecord.isEmpty())
        QFile::remove(std::exchange(FRecord, QString()));
    if (!FPrivateFolder.isEmpty()) {
        QDir().rmdir(FPrivateFolder);
        RemoveLeftover(FPrivateFolder);
    }
}

bool TPendingFile::OpenUnnamed(const QString &nameForErrors, bool forLink)
{
    const int fd = OpenUnnamedFile(FFolder, forLink);
    if (fd < 0) {
        if (errno != EOPNOTSUPP)
            ThrowCreateError(nameForErrors, LastSystemError());
        return false;
    }
    FFile.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    return true;
}

std::unique_ptr<TPendingFile> TPendingFile::CreateScratch(TNaming naming)
{
    std::unique_ptr<TPendingFile> pending(new TPendingFile);
    pending->FFolder = QDir::tempPath();
    if (naming == TNaming::UnnamedWhereOffered && pending->OpenUnnamed(pending->FFolder, false))
        return pending;
    // A private folder whose name tells the next start whether its process
    // still runs.
    RemoveStaleScratchFolders();
    QTemporaryDir folder(QDir(pending->FFolder).filePath(
        QStringLiteral("%1%2-XXXXXX").arg(QLatin1String(ScratchPrefix)).arg(CurrentProcessId())));
    if (!folder.isValid())
        ThrowCreateError(folder.path(), EACCES);
    folder.setAutoRemove(false);
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ExeOwner);
    pending->FPrivateFolder = folder.path();
    AddLeftover(pending->FPrivateFolder);
    pending->FName = QDir(folder.path()).filePath(QStringLiteral("unpacked.tmp"));
    AddLeftover(pending->FName);
    pending->FFile.setFileName(pending->FName);
    if (!pending->FFile.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
        ThrowCreateError(pending->FName, EACCES);
    pending->FFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return pending;
}

std::unique_ptr<TPendingFile> TPendingFile::CreateBeside(const QString &destination, TNaming naming)
{
    std::unique_ptr<TPendingFile> pending(new TPendingFile);
    const QFileInfo target(destination);
    pending->FFolder = target.absolutePath();
    if (target.isDir() || target.fileName().isEmpty())
        throw EExtFileStreamError::CreateResFmt(N_("Cannot save to \"%s\": it is a folder."), EISDIR,
                                                QDir::toNativeSeparators(destination));
    if (target.exists() && !target.isFile()) {
        pending->OpenInPlace(destination);
        return pending;
    }
    pending->FDestination = target.absoluteFilePath();
    if (naming == TNaming::UnnamedWhereOffered
        && pending->OpenUnnamed(pending->FDestination, true))
        return pending;
    pending->CreateNamed();
    return pending;
}

std::unique_ptr<TPendingFile> TPendingFile::ForStandardOutput()
{
    std::unique_ptr<TPendingFile> pending(new TPendingFile);
    const int fd = DuplicateStandardOutput();
    if (fd < 0)
        ThrowCreateError(QStringLiteral("-"), LastSystemError());
    pending->FFile.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    pending->FInPlace = true;
    pending->FCommitted = true;
    return pending;
}

void TPendingFile::OpenInPlace(const QString &destination)
{
    // A device or FIFO (a pipe) is written in place.
    const int fd = OpenInPlaceForWriting(destination, FifoReaderWaitMs);
    if (fd < 0) {
        const int error = LastSystemError();
        if (error == ENXIO)
            ThrowNoReader(destination);
        ThrowCreateError(destination, error);
    }
    FFile.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    FInPlace = true;
    FCommitted = true;
}

void TPendingFile::CreateNamed()
{
    QString candidate;
    int error = EEXIST;
    for (int attempt = 0; attempt < NameAttempts && error == EEXIST; ++attempt) {
        candidate = PartNameFor(FDestination);
        // Recorded first: a kill after the file appeared leaves a record of it.
        FRecord = RecordPartFile(candidate);
        const int fd = CreatePrivateFile(candidate);
        if (fd >= 0) {
            FName = candidate;
            AddLeftover(FName);
            FFile.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
            return;
        }
        error = LastSystemError();
        if (!FRecord.isEmpty())
            QFile::remove(std::exchange(FRecord, QString()));
    }
    ThrowCreateError(candidate, error);
}

void TPendingFile::NameUnnamed()
{
    // A hidden name beside the destination first, then the destination's
    // name in one step.
    int error = EEXIST;
    for (int attempt = 0; attempt < NameAttempts && error == EEXIST; ++attempt) {
        const QString candidate = PartNameFor(FDestination);
        FRecord = RecordPartFile(candidate);
        if (LinkUnnamedFile(FFile.handle(), candidate)) {
            FName = candidate;
            AddLeftover(FName);
            return;
        }
        error = LastSystemError();
        if (!FRecord.isEmpty())
            QFile::remove(std::exchange(FRecord, QString()));
    }
    Discard();
    ThrowCreateError(FDestination, error);
}

void TPendingFile::Commit()
{
    if (FDestination.isEmpty() || FCommitted)
        return;
    // On the disk before it has its name: a crash then leaves the old file
    // or the whole new one, never an empty or partial file under the name.
    if (!FlushToDisk(FFile.handle())) {
        const int error = LastSystemError();
        Discard();
        ThrowCreateError(FDestination, error);
    }
    if (FName.isEmpty())
        NameUnnamed();
    FFile.close();
    // Owner-only until it has its name, so that nothing left under the
    // hidden name is readable by others; a file that is replaced keeps its
    // permissions.
    const QFileInfo destination(FDestination);
    const QFileDevice::Permissions permissions =
        destination.isFile() ? QFile::permissions(FDestination) : NewFilePermissions();
    if (!ReplaceFileWith(FName, FDestination)) {
        const int error = LastSystemError();
        Discard();
        ThrowCreateError(FDestination, error);
    }
    QFile::setPermissions(FDestination, permissions);
    RemoveLeftover(FName);
    FName.clear();
    if (!FRecord.isEmpty())
        QFile::remove(std::exchange(FRecord, QString()));
    FCommitted = true;
}

void RemoveStalePartFiles()
{
    static const QRegularExpression recordName(QStringLiteral("^(\\d+)-[a-z0-9]+$"));
    const QString folder = PartRecordFolder();
    if (folder.isEmpty())
        return;
    const QDir records(folder);
    // Only files of the records' owner are removed.
    const uint owner = QFileInfo(folder).ownerId();
    for (const QString &name : records.entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = recordName.match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid == CurrentProcessId() || ProcessIsAlive(pid))
            continue;
        QFile record(records.filePath(name));
        if (!record.open(QIODevice::ReadOnly))
            continue;
        const QFileInfo part(QFile::decodeName(record.read(MaxRecordBytes)));
        record.close();
        if (IsPartName(part.fileName()) && !part.isSymLink() && part.isFile()
            && part.ownerId() == owner)
            QFile::remove(part.absoluteFilePath());
        QFile::remove(records.filePath(name));
    }
}

void RemoveStaleScratchFolders()
{
    static const QRegularExpression pattern(
        QStringLiteral("^%1(\\d+)-[A-Za-z0-9]{6}$").arg(QLatin1String(ScratchPrefix)));
    const QDir temp(QDir::tempPath());
    const QStringList names =
        temp.entryList({QLatin1String(ScratchPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        const QFileInfo info(temp.filePath(name));
        if (pid == CurrentProcessId() || ProcessIsAlive(pid) || !info.isWritable())
            continue;
        QDir(info.filePath()).removeRecursively();
    }
}

} // namespace packprobe
