// Scan, listing and in-place recovery of a large mail folder, measured
// against peers in the same run: the scan against `wc -l` of the same file,
// the listing (scan with Date/From/Subject decoded) against the scan, the
// recovery (scan, digit writes and the flush) against `cp` (and `cp`
// followed by a sync); and the peak memory of the command line program, also
// on a folder with one million deleted mails.
//
//   MAILMEND_BENCH_SIZE_MB   folder size in MiB (default 1024)
//   MAILMEND_BENCH_DIR       where the folders are generated (default: temp)
//   MAILMEND_BENCH_RUNS      repetitions, best time counts (default 3)
//   MAILMEND_BENCH_MILLION=0 skips the folder with one million deleted mails
//   bench_MailFolder --generate FILE SIZE_MB [crlf]   only writes a folder

#include "bench/BenchTiming.h"
#include "bench/MailFolderGenerator.h"
#include "mailmend/core/MailFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/resource.h>

using namespace foundation;
using namespace mailmend;

namespace {

void Report(const char *name, const TTiming &t, const TTiming *peer = nullptr, const char *peerName = nullptr)
{
    std::printf("  %-22s %7.3f s wall %7.3f s cpu", name, t.Wall, t.Cpu);
    if (peer)
        std::printf("   %5.2fx / %5.2fx %s", t.Wall / peer->Wall, t.Cpu / peer->Cpu, peerName);
    std::printf("\n");
}

// Runs a program to completion with no timeout. Its standard output is discarded unless an output
// file is named. It succeeds only on a normal exit with code 0, so a crash or a non-zero exit
// counts as failure.
bool Run(const QString &program, const QStringList &arguments, const QString &outputFile = QString())
{
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    else
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// RUSAGE_SELF covers only this process, so the peaks of wc, cp and the mailmend runs started
// through QProcess are not included. On Linux ru_maxrss is in kibibytes, so dividing by 1024 gives
// MiB.
double PeakRssMiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void Copy(const QString &from, const QString &to)
{
    // Deleting the target first makes cp create a new file rather than overwrite an existing one
    // in place.
    QFile::remove(to);
    Run(QStringLiteral("cp"), {from, to});
}

// A copy whose data is on the disk, so that the flush of a recovery writes
// only its own changes.
void DurableCopy(const QString &from, const QString &to)
{
    Copy(from, to);
    Run(QStringLiteral("sync"), {to});
}

// Runs every measurement on one generated folder. Both variants use the same Work and Copy names
// and delete them at the end, so the second variant starts from a clean folder.
void BenchVariant(const QString &folder, qint64 size, bool crlf)
{
    const QString original = QDir(folder).filePath(crlf ? QStringLiteral("InboxCrLf") : QStringLiteral("InboxLf"));
    const QString work = QDir(folder).filePath(QStringLiteral("Work"));
    const QString copy = QDir(folder).filePath(QStringLiteral("Copy"));
    QElapsedTimer timer;
    timer.start();
    const TMailFolderStats stats = TMailFolderGenerator(crlf).Write(original, size);
    std::printf("\n%s line ends: %.0f MiB, %lld mails, %lld deleted (generated in %.1f s)\n", crlf ? "CR LF" : "LF",
                double(stats.Bytes) / 1048576.0, qlonglong(stats.Mails), qlonglong(stats.Deleted),
                double(timer.elapsed()) / 1000.0);
    std::fflush(stdout);

    // This untimed run reads the whole file once, so wc, the scans and the copies below all read
    // from cache and compare only processor and copy work.
    Run(QStringLiteral("wc"), {QStringLiteral("-l"), original}); // page cache warm for everyone
    const TTiming wc = Best([&] { Run(QStringLiteral("wc"), {QStringLiteral("-l"), original}); });
    TScanResult scan;
    // The lambda stores its result outside itself so the deleted count can be checked after
    // timing.
    const TTiming scanTime = Best([&] { scan = ScanMailFolder(original); });
    TScanResult listed;
    const TTiming listTime = Best([&] { listed = ScanMailFolder(original, nullptr, TScanDetail::Summaries); });
    const TTiming cp = Best([&] { Run(QStringLiteral("cp"), {original, copy}); }, [&] { QFile::remove(copy); });
    // The && skips sync when cp has failed.
    const TTiming cpSync = Best([&] { Run(QStringLiteral("cp"), {original, copy}) && Run(QStringLiteral("sync"), {copy}); },
                                [&] { QFile::remove(copy); });
    qint64 restored = 0;
    TScanResult workScan;
    // The scan of the fresh durable copy happens in the second lambda, so only RestoreMailFolder's
    // digit writes and flush are timed here.
    const TTiming restore = Best([&] { restored = RestoreMailFolder(workScan, work, false); },
                                 [&] {
                                     DurableCopy(original, work);
                                     workScan = ScanMailFolder(work);
                                 });
    // Times the full command-line path: a scan of the work file followed by recovery of what it
    // found. Both are measured against cp and against cp followed by sync.
    const TTiming both = Best(
        [&] {
            const TScanResult s = ScanMailFolder(work);
            RestoreMailFolder(s, work, false);
        },
        [&] { DurableCopy(original, work); });
    // All three figures must equal the generator's deleted count: the mails the last recovery
    // restored, the plain scan, and the summaries from the listing scan.
    const bool countOk = restored == stats.Deleted && scan.DeletedCount() == stats.Deleted
                         && qint64(listed.Summaries.size()) == stats.Deleted;
    // Recovery rewrites status digits in place, so the work file must keep the original's exact
    // size.
    const bool sizeOk = QFileInfo(work).size() == QFileInfo(original).size();

    std::printf("  (ratios: wall / cpu)\n");
    Report("wc -l", wc);
    Report("ScanMailFolder", scanTime, &wc, "wc -l");
    Report("listing (summaries)", listTime, &scanTime, "scan");
    Report("cp", cp);
    Report("cp + sync", cpSync);
    Report("RestoreMailFolder", restore, &cp, "cp");
    Report("scan + restore", both, &cp, "cp");
    Report("", both, &cpSync, "cp + sync");
    std::printf("  result: %lld mails recovered (%s), size %s\n", qlonglong(restored),
                countOk ? "as generated" : "WRONG", sizeOk ? "unchanged" : "WRONG");
    std::fflush(stdout);
    QFile::remove(work);
    QFile::remove(copy);

    // The program on its own: peak memory of listing and recovery.
    const auto listed1 = MeasureMailmend({QStringLiteral("--list-deleted"), original});
    DurableCopy(original, work);
    const auto recovered1 = MeasureMailmend({QStringLiteral("--recover"), QStringLiteral("--yes"), work});
    // A negative peak means the program could not be measured, and then neither figure is printed.
    if (listed1.first >= 0)
        std::printf("  mailmend --list-deleted: %.1f MiB peak memory, %.2f s;  --recover --yes: %.1f MiB, %.2f s\n",
                    listed1.first, listed1.second, recovered1.first, recovered1.second);
    std::fflush(stdout);
    QFile::remove(original);
    QFile::remove(work);
}

// One million small mails, all deleted: the memory the records take.
void BenchMillion(const QString &folder)
{
    const QString file = QDir(folder).filePath(QStringLiteral("Million"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return;
        QByteArray chunk;
        // Every mail uses CR LF line ends and carries the same status header. Subjects are
        // numbered 0 to 999999, so the records all differ.
        for (int n = 0; n < 1000000; ++n) {
            chunk.append("From - Mon Dec  9 10:00:00 2024\r\nX-Mozilla-Status: 0009\r\nSubject: mail ")
                .append(QByteArray::number(n))
                .append("\r\n\r\nbody\r\n");
            // The buffer is written out once it passes 4 MiB (4 << 20 = 4194304 bytes), which caps
            // this process's memory while generating.
            if (chunk.size() > (4 << 20)) {
                out.write(chunk);
                chunk.clear();
            }
        }
        // Writes the final partial chunk. The closing brace then closes the file before its size
        // is read and the program reads it.
        out.write(chunk);
    }
    std::printf("\none million deleted mails (%.0f MiB):\n", double(QFileInfo(file).size()) / 1048576.0);
    const auto listed = MeasureMailmend({QStringLiteral("--list-deleted"), file});
    const auto recovered = MeasureMailmend({QStringLiteral("--recover"), QStringLiteral("--yes"), file});
    if (listed.first >= 0)
        std::printf("  mailmend --list-deleted: %.1f MiB peak memory, %.2f s;  --recover --yes: %.1f MiB, %.2f s\n",
                    listed.first, listed.second, recovered.first, recovered.second);
    std::fflush(stdout);
    QFile::remove(file);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Generate-only mode needs at least FILE and SIZE_MB. A fifth argument equal to "crlf" selects
    // CR LF line ends.
    if (args.size() >= 4 && args[1] == QStringLiteral("--generate")) {
        const TMailFolderStats stats =
            TMailFolderGenerator(args.size() > 4 && args[4] == QStringLiteral("crlf")).Write(args[2], args[3].toLongLong() << 20);
        std::printf("%lld bytes, %lld mails, %lld deleted\n", qlonglong(stats.Bytes), qlonglong(stats.Mails),
                    qlonglong(stats.Deleted));
        // Exits with 1 when the generator wrote no bytes.
        return stats.Bytes > 0 ? 0 : 1;
    }

    bool ok = false;
    // ok is false when the variable is unset or not an integer. That case, and zero or negative
    // values, fall back to 1024 MiB.
    qint64 sizeMiB = qEnvironmentVariableIntValue("MAILMEND_BENCH_SIZE_MB", &ok);
    if (!ok || sizeMiB <= 0)
        sizeMiB = 1024;
    const QString base = qEnvironmentVariable("MAILMEND_BENCH_DIR", QDir::tempPath());
    QTemporaryDir folder(QDir(base).filePath(QStringLiteral("mailmend-bench-XXXXXX")));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(base));
        return 1;
    }
    const qint64 free = QStorageInfo(folder.path()).bytesAvailable();
    // A run needs about four times the folder size on disk: the original plus Work and Copy, with
    // room to spare. For example, 1024 MiB needs 4 GiB. With 2 GiB free, (free / 4) >> 20 cuts the
    // size to 512 MiB, and never below 16 MiB.
    if (free >= 0 && free < 4 * (sizeMiB << 20)) {
        sizeMiB = std::max<qint64>(16, free / 4 >> 20);
        std::printf("little free disk space: the folder size is cut to %lld MiB\n", qlonglong(sizeMiB));
    }
    std::printf("Mail folder scan and recovery, %lld MiB, best of %d runs\n", qlonglong(sizeMiB), Runs());
    // Taken before any generation, so the later peak shows how much the generator and in-process
    // scans added.
    const double rssBefore = PeakRssMiB();
    BenchVariant(folder.path(), sizeMiB << 20, true);
    BenchVariant(folder.path(), sizeMiB << 20, false);
    std::printf("\npeak resident memory of this process: %.1f MiB (%.1f MiB before the first folder was generated)\n",
                PeakRssMiB(), rssBefore);
    // Any value other than "0", including an unset variable, runs the million-mail case.
    if (qEnvironmentVariable("MAILMEND_BENCH_MILLION") != QStringLiteral("0"))
        BenchMillion(folder.path());
    return 0;
}
