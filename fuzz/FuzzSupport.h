#pragma once

// Shared by the harnesses: a broken promise ends the run (libFuzzer keeps the
// input that broke it), and a private folder for the files a harness writes.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <initializer_list>
#include <vector>

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A new private folder with the given subfolders, in memory (/dev/shm) where
// the system has it, since a harness writes a file for every input. It lives
// as long as the harness runs and is removed when the run ends normally (at
// the end of its time or runs); after a crash it stays with the evidence.
inline const QTemporaryDir &NewFuzzFolder(std::initializer_list<const char *> subfolders = {})
{
    // Never destroyed: the harness may still use them while static objects
    // of the libraries are destroyed.
    static std::vector<QTemporaryDir *> *made = [] {
        auto *folders = new std::vector<QTemporaryDir *>;
        std::atexit([] {
            for (QTemporaryDir *folder : *made)
                folder->remove();
        });
        return folders;
    }();
    auto *dir = new QTemporaryDir(
        QDir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QDir::tempPath())
            .filePath(QStringLiteral("mailmend-fuzz-XXXXXX")));
    made->push_back(dir);
    for (const char *name : subfolders)
        QDir(dir->path()).mkpath(QLatin1String(name));
    return *dir;
}
