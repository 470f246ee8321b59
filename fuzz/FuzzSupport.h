#pragma once

// Shared by the harnesses: a broken promise ends the run (libFuzzer keeps the
// input that broke it), and a private folder for the files a harness writes.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <initializer_list>

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A new private folder with the given subfolders, in memory (/dev/shm) where
// the system has it, since a harness writes a file for every input. It lives
// as long as the harness runs.
inline const QTemporaryDir &NewFuzzFolder(std::initializer_list<const char *> subfolders = {})
{
    auto *dir = new QTemporaryDir(
        QDir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QDir::tempPath())
            .filePath(QStringLiteral("mailmend-fuzz-XXXXXX")));
    for (const char *name : subfolders)
        QDir(dir->path()).mkpath(QLatin1String(name));
    return *dir;
}
