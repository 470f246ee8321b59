// Preloaded (LD_PRELOAD) into packprobe by the save tests, Linux only:
//  - PP_SHIM_NO_TMPFILE set: opening an unnamed file (O_TMPFILE) fails as on
//    a file system that has none;
//  - PP_SHIM_KILL_AT=write|fsync|link|rename|renamed: the process kills
//    itself (SIGKILL, which nothing can catch) at that step of a save into a
//    file below PP_SHIM_DIR: at its second write, before the flush to the
//    disk, before the unnamed file gets its hidden name, before and after the
//    rename to the final name.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool KillAt(const char *step)
{
    const char *at = std::getenv("PP_SHIM_KILL_AT");
    return at && std::strcmp(at, step) == 0;
}

[[noreturn]] void Die()
{
    ::kill(::getpid(), SIGKILL);
    std::abort();
}

bool BelowTestFolder(const char *path)
{
    const char *folder = std::getenv("PP_SHIM_DIR");
    return folder && path && std::strncmp(path, folder, std::strlen(folder)) == 0;
}

bool DescriptorBelowTestFolder(int fd)
{
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n < 0)
        return false;
    target[n] = '\0';
    return BelowTestFolder(target);
}

bool RefuseUnnamed(int flags)
{
    if ((flags & O_TMPFILE) != O_TMPFILE || !std::getenv("PP_SHIM_NO_TMPFILE"))
        return false;
    errno = EOPNOTSUPP;
    return true;
}

template <typename T>
T Real(const char *name)
{
    return reinterpret_cast<T>(::dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

// The real open function of that name, unless an unnamed file is refused.
template <typename... Place>
int Open(const char *name, int flags, mode_t mode, Place... place)
{
    if (RefuseUnnamed(flags))
        return -1;
    return Real<int (*)(Place..., int, ...)>(name)(place..., flags, mode);
}

} // namespace

#define MODE_OF(flags)                                                                             \
    va_list args;                                                                                  \
    va_start(args, flags);                                                                         \
    const mode_t mode = ModeOf(flags, args);                                                       \
    va_end(args)

extern "C" {

int open(const char *path, int flags, ...)
{
    MODE_OF(flags);
    return Open("open", flags, mode, path);
}

int open64(const char *path, int flags, ...)
{
    MODE_OF(flags);
    return Open("open64", flags, mode, path);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    MODE_OF(flags);
    return Open("openat", flags, mode, dirfd, path);
}

ssize_t write(int fd, const void *data, size_t length)
{
    static int writes = 0;
    if (fd > 2 && KillAt("write") && DescriptorBelowTestFolder(fd) && ++writes == 2)
        Die();
    static const auto real = Real<ssize_t (*)(int, const void *, size_t)>("write");
    return real(fd, data, length);
}

int fsync(int fd)
{
    if (KillAt("fsync") && DescriptorBelowTestFolder(fd))
        Die();
    static const auto real = Real<int (*)(int)>("fsync");
    return real(fd);
}

int linkat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, int flags)
{
    if (KillAt("link") && BelowTestFolder(newpath))
        Die();
    static const auto real = Real<int (*)(int, const char *, int, const char *, int)>("linkat");
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

int rename(const char *from, const char *to)
{
    if (KillAt("rename") && BelowTestFolder(to))
        Die();
    static const auto real = Real<int (*)(const char *, const char *)>("rename");
    const int result = real(from, to);
    if (KillAt("renamed") && BelowTestFolder(to))
        Die();
    return result;
}

} // extern "C"
