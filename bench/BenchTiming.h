#pragma once

// Timing of the mail benchmarks: the best wall-clock and processor time of a
// few runs of the same work, and the peak memory of the command line program.
//
//   MAILMEND_BENCH_RUNS   repetitions, best time counts (default 3)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <utility>

#include <sys/resource.h>

// A positive number from the environment, else the fallback.
inline int EnvInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

inline int Runs()
{
    return EnvInt("MAILMEND_BENCH_RUNS", 3);
}

// Processor time (user + system) of this process and its finished children.
inline double CpuSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        struct rusage usage;
        getrusage(who, &usage);
        total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// Wall-clock and processor seconds. On a busy machine the wall-clock time
// mostly measures the wait for a processor; the processor time does not.
struct TTiming
{
    double Wall = 1e30;
    double Cpu = 1e30;
};

// Best of the runs; prepare runs untimed before each.
inline TTiming Best(const std::function<void()> &work, const std::function<void()> &prepare = {})
{
    TTiming best;
    for (int i = 0; i < Runs(); ++i) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        const double cpu = CpuSeconds();
        timer.start();
        work();
        best.Wall = std::min(best.Wall, double(timer.nsecsElapsed()) / 1e9);
        best.Cpu = std::min(best.Cpu, CpuSeconds() - cpu);
    }
    return best;
}

// Peak resident memory (MiB) and wall seconds of the command line program
// (mailmend beside the benchmark) with the arguments, measured by time(1);
// negative when either is missing.
inline std::pair<double, double> MeasureMailmend(const QStringList &arguments)
{
    const QString mailmend = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("mailmend"));
    if (!QFileInfo(mailmend).isExecutable() || !QFileInfo::exists(QStringLiteral("/usr/bin/time")))
        return {-1, -1};
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/usr/bin/time"),
                  QStringList{QStringLiteral("-f"), QStringLiteral("%M %e"), mailmend} + arguments);
    process.waitForFinished(-1);
    const QStringList measured =
        QString::fromLocal8Bit(process.readAllStandardError()).trimmed().split(u'\n').last().split(u' ');
    if (measured.size() != 2)
        return {-1, -1};
    return {measured[0].toDouble() / 1024.0, measured[1].toDouble()};
}
