// Speed of the packprobe program against peers, measured in the same run on
// the same data, with the ratios it aims at:
//   checking:   packprobe --report          vs  igzip -t, pigz -t, gzip -t
//   unpacking:  packprobe --report --save   vs  igzip -dc > file, pigz -dc, gzip -dc
//   encrypted:  --report of an AES-256 file vs  --report of the same data plain
//               (and 7z x -so of an AES-256 zip > file, for reference)
//   backup set: --verify -j 2 of 40 files of 25 MiB vs --verify -j 1 (one
//               after another) of the same files
// and packprobe's peak memory. Data: realistic text, PACKPROBE_BENCH_BYTES
// bytes of output (default 1 GiB). Each
// command runs PACKPROBE_BENCH_RUNS times (default 3); the best time counts.
#include "packprobe/core/AesLib.h"
#include "packprobe/core/ExtFileDevice.h"
#include "packprobe/core/GzUnpack.h"
#include "packprobe/core/GzWriter.h"
#include "packprobe/core/Inflater.h"

#include "bench/BenchText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <optional>

using namespace foundation;
using namespace packprobe;

namespace {

constexpr char Password[] = "bench password 123";

// Reads a positive 64-bit number from the environment; an unset, non-numeric, zero or negative
// value gives the fallback.
qint64 EnvNumber(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

// Writes size bytes of benchmark text in 4 MiB pieces so the whole text never sits in memory; a
// short write fails the call.
bool WriteText(const QString &name, qint64 size)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    TextSource text(size);
    while (!text.atEnd()) {
        const QByteArray piece = text.next(1 << 22);
        if (file.write(piece) != piece.size())
            return false;
    }
    return true;
}

// Compresses at level 6 with stored name bench.txt, whose nine characters and terminator make the
// 10-byte name that WriteEncryptedGz counts on.
bool WritePlainGz(const QString &text, const QString &gz)
{
    QFile in(text);
    QFile out(gz);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    TGzWriteOptions options;
    options.StoredName = "bench.txt";
    options.Level = 6;
    return WriteGzFile(in, out, options);
}

// The same deflate data wrapped in an AES-256 container, with the header
// flags and "QX" subfield of an encrypted file.
bool WriteEncryptedGz(const QString &plainGz, const QString &gze)
{
    QFile in(plainGz);
    QFile out(gze);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The code takes the header as 10 fixed bytes, the 2-byte extra length, a 20-byte extra field
    // and the 10-byte name; the last 8 bytes of the file are the gzip CRC and size, so everything
    // between is deflate data.
    const qint64 headerLength = 10 + 2 + 20 + 10;
    QByteArray header = in.read(headerLength);
    const qint64 deflateLength = in.size() - headerLength - 8;
    // The 1 MiB given here equals the largest piece passed to EncryptBlock below; the 3 is the
    // value later stored in the QX subfield.
    TEncryption crypt(Password, 3, 1 << 20);
    std::array<uchar, 18> containerHeader{};
    // BeginEncrypt must come first: it fills the 18-byte container header that precedes the
    // ciphertext.
    if (!crypt.BeginEncrypt(containerHeader.data()))
        return false;
    // New header: FLG | 0x20, extra field with sizes and "QX" = 3.
    QByteArray newHeader = header.left(10);
    // Byte 3 of a gzip header is FLG.
    newHeader[3] = char(quint8(newHeader[3]) | 0x20);
    QByteArray extra = header.mid(12, 20);
    // The 8 bytes at offset 4 of the copied extra field take the length of the whole encrypted
    // body: deflate data, the 18-byte container header and the 10-byte code.
    qToLittleEndian<qint64>(deflateLength + 18 + 10, reinterpret_cast<uchar *>(extra.data()) + 4);
    // This subfield of 2 + 2 + 2 bytes grows the extra field from 20 to 26 bytes, so the new
    // header is 10 + 2 + 26 + 10 = 48 bytes.
    extra.append("QX\x02\x00\x03\x00", 6);
    uchar xlen[2];
    qToLittleEndian<quint16>(quint16(extra.size()), xlen);
    newHeader.append(reinterpret_cast<const char *>(xlen), 2).append(extra).append(header.mid(32));
    out.write(newHeader);
    out.write(reinterpret_cast<const char *>(containerHeader.data()), 18);
    QByteArray piece;
    // Pieces are encrypted in place and written in order; an empty read means the file ended
    // before deflateLength bytes and fails the call.
    for (qint64 left = deflateLength; left > 0; left -= piece.size()) {
        piece = in.read(qMin<qint64>(left, 1 << 20));
        if (piece.isEmpty())
            return false;
        crypt.EncryptBlock(reinterpret_cast<uchar *>(piece.data()), piece.size());
        out.write(piece);
    }
    std::array<uchar, 10> code{};
    // The 10-byte code exists only once all data went through EncryptBlock, so it follows the
    // ciphertext.
    if (!crypt.FinishEncrypt(code.data()))
        return false;
    out.write(reinterpret_cast<const char *>(code.data()), 10);
    // The read position now sits on the gzip trailer, copied unchanged since it describes the
    // plain data.
    out.write(in.read(8));
    return true;
}

bool Have(const char *program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// Going through /bin/sh lets commands use redirections and &&; it waits without a time limit and
// treats a crash or non-zero exit as failure, printing the command and its error output.
bool Shell(const QString &command)
{
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!process.waitForFinished(-1))
        return false;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(command),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

struct Timing
{
    // Huge start values let the first run's times become the best.
    double wall = 1e100; // best wall-clock seconds
    double cpu = 1e100;  // best user + system seconds of this process or its children
};

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Best times of runs (in-process work counts this process's CPU time, a
// shell command its children's), or nullopt when a run failed.
std::optional<Timing> Best(int runs, bool child, const std::function<bool()> &body)
{
    Timing best;
    // Children's usage grows only once a child has been waited for, which Shell does before
    // returning, so the difference around body covers the commands of this run.
    const int who = child ? RUSAGE_CHILDREN : RUSAGE_SELF;
    for (int i = 0; i < runs; ++i) {
        const double cpuBefore = CpuSeconds(who);
        QElapsedTimer timer;
        timer.start();
        // One failed run discards the times of all runs before it.
        if (!body())
            return std::nullopt;
        best.wall = qMin(best.wall, double(timer.nsecsElapsed()) / 1e9);
        best.cpu = qMin(best.cpu, CpuSeconds(who) - cpuBefore);
    }
    return best;
}

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    // Only the first line, with its newline; the fallback carries a newline too, since the last
    // printf in main adds none.
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine()) : QStringLiteral("unknown\n");
}

QString Quote(const QString &path)
{
    // Single quotes keep spaces in paths from splitting shell words.
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

void Row(const char *label, std::optional<Timing> t, qint64 bytes, std::optional<Timing> ours)
{
    if (!t) {
        std::printf("  %-32s  skipped\n", label);
        return;
    }
    // MB/s is decimal: 1 GiB in 2 s gives about 536.9 MB/s. When ours is given, our time divided
    // by this row's time follows, below 1 when ours is faster.
    std::printf("  %-32s %7.3f s wall %8.1f MB/s  %7.3f s CPU", label, t->wall,
                double(bytes) / t->wall / 1e6, t->cpu);
    if (ours)
        std::printf("   ours/peer: %.2fx wall, %.2fx CPU", ours->wall / t->wall, ours->cpu / t->cpu);
    std::printf("\n");
}

// The packprobe program beside this benchmark (the bench preset builds it).
QString Program()
{
    return Quote(QCoreApplication::applicationDirPath() + QStringLiteral("/packprobe"));
}

// Peak resident memory in MiB of one run of the command (GNU time), or -1.
double PeakMiB(const QString &command, const QDir &work)
{
    // GNU time writes the peak to its own file with -o, so the command's error output cannot mix
    // into it; %M is in KiB, so 65536 becomes 64.0 MiB.
    if (!QFile::exists(QStringLiteral("/usr/bin/time")))
        return -1;
    const QString report = work.filePath(QStringLiteral("time.txt"));
    if (!Shell(QStringLiteral("/usr/bin/time -f %M -o %1 /bin/sh -c %2")
                   .arg(Quote(report), Quote(command))))
        return -1;
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().trimmed().toDouble() / 1024.0;
}

void Ratio(const char *label, const std::optional<Timing> &ours, const std::optional<Timing> &peer,
           double goal)
{
    // Either side missing, from an absent peer or a failed run, prints skipped instead of a ratio.
    if (!ours || !peer) {
        std::printf("  %-52s  skipped\n", label);
        return;
    }
    // Only wall time is compared: ours 1.2 s against a peer's 2.0 s gives 0.60x, which misses a
    // goal of 0.5.
    const double ratio = ours->wall / peer->wall;
    std::printf("  %-52s %5.2fx  (goal <= %.2fx) %s\n", label, ratio, goal,
                ratio <= goal ? "met" : "NOT met");
}

std::optional<Timing> Command(int runs, const QString &command)
{
    return Best(runs, true, [&] { return Shell(command); });
}

// A backup set of count gz files of about fileBytes each, in folder: one file
// written, the others copies of it (separate files, not links).
bool PrepareSet(const QDir &folder, int count, qint64 fileBytes)
{
    const QString first = folder.filePath(QStringLiteral("set-000.gz"));
    // A set left by an earlier run in a kept folder is reused when the first file is non-empty and
    // the last numbered one exists.
    if (QFileInfo(first).size() > 0 && QFile::exists(folder.filePath(QStringLiteral("set-%1.gz")
                                                                         .arg(count - 1, 3, 10, QLatin1Char('0')))))
        return true;
    folder.mkpath(QStringLiteral("."));
    // At the 3.7:1 rate, 25 MiB per file asks for 92.5 MiB of text, removed once the first gz is
    // written.
    const QString text = folder.filePath(QStringLiteral("set.txt"));
    // The text compresses about 3.7:1 at level 6.
    if (!WriteText(text, fileBytes * 37 / 10) || !WritePlainGz(text, first))
        return false;
    QFile::remove(text);
    // QFile::copy does not overwrite, so any old copy is removed first; names get three digits, as
    // set-007.gz.
    for (int i = 1; i < count; ++i) {
        const QString copy = folder.filePath(QStringLiteral("set-%1.gz").arg(i, 3, 10, QLatin1Char('0')));
        QFile::remove(copy);
        if (!QFile::copy(first, copy))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 size = EnvNumber("PACKPROBE_BENCH_BYTES", qint64(1) << 30);
    const int runs = int(EnvNumber("PACKPROBE_BENCH_RUNS", 3));
    // PACKPROBE_BENCH_DIR keeps the prepared files for later runs.
    const QString keep = qEnvironmentVariable("PACKPROBE_BENCH_DIR");
    // The temporary folder is made even when a kept folder is given but used only without one; it
    // is removed with its files when main returns.
    QTemporaryDir temporary(QDir::temp().filePath(QStringLiteral("gzbench-XXXXXX")));
    if (keep.isEmpty() && !temporary.isValid())
        return 1;
    const QDir work(keep.isEmpty() ? temporary.path() : keep);
    QDir().mkpath(work.path());
    const QString text = work.filePath("bench.txt");
    const QString gz = work.filePath("bench.gz");
    const QString gze = work.filePath("bench.gze");
    const QString zip = work.filePath("bench.zip");
    const QString out = work.filePath("out.bin");

    const bool have7z = Have("7z");
    // The zip is required only when 7z is installed, since only then can it be made.
    const bool prepared = QFile::exists(gz) && QFile::exists(gze) && (!have7z || QFile::exists(zip));
    if (!prepared) {
        std::printf("Preparing %lld bytes of text in %s ...\n", static_cast<long long>(size),
                    qPrintable(work.path()));
        std::fflush(stdout);
        if (!WriteText(text, size) || !WritePlainGz(text, gz) || !WriteEncryptedGz(gz, gze)) {
            std::fprintf(stderr, "cannot prepare the data\n");
            return 1;
        }
        if (have7z)
            Shell(QStringLiteral("cd %1 && 7z a -bd -tzip -mx=5 -mem=AES256 -p'%2' %3 bench.txt >/dev/null")
                      .arg(Quote(work.path()), QString::fromLatin1(Password), Quote(zip)));
        // Only the compressed forms are kept; the text was needed just to make them.
        QFile::remove(text);
    }
    std::printf("gz %lld bytes, gze %lld bytes, zip %lld bytes; best of %d runs; inflate backend %s\n"
                "load average before: %s\n",
                static_cast<long long>(QFileInfo(gz).size()), static_cast<long long>(QFileInfo(gze).size()),
                static_cast<long long>(QFileInfo(zip).size()), runs,
                qPrintable(packprobe::InflateBackendName(packprobe::DefaultInflateBackend())),
                qPrintable(LoadAverage().trimmed()));

    const QString program = Program();
    // The password comes from a file, so that the shell runs packprobe itself
    // (and the memory measured is packprobe's).
    const QString passwordFile = work.filePath(QStringLiteral("password.txt"));
    {
        // The inner scope closes the file so its contents are on disk before any command reads it.
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        file.write(QByteArray(Password) + '\n');
    }
    const QString toOut = QStringLiteral(" > ") + Quote(out);

    std::printf("\nChecking (nothing written), %lld bytes of output:\n", static_cast<long long>(size));
    // Each section's packprobe timing is passed as ours to the peer rows below it, so each peer
    // line shows the ratio against it; a missing tool gives nullopt and a skipped row.
    const auto report = Command(runs, program + " --report " + Quote(gz) + " > /dev/null");
    Row("packprobe --report", report, size, std::nullopt);
    const auto igzipT = Have("igzip") ? Command(runs, "igzip -t " + Quote(gz)) : std::nullopt;
    Row("igzip -t", igzipT, size, report);
    const auto pigzT = Have("pigz") ? Command(runs, "pigz -t " + Quote(gz)) : std::nullopt;
    Row("pigz -t", pigzT, size, report);
    const auto gzipT = Have("gzip") ? Command(runs, "gzip -t " + Quote(gz)) : std::nullopt;
    Row("gzip -t", gzipT, size, report);

    std::printf("\nUnpacking to a file, %lld bytes of output:\n", static_cast<long long>(size));
    // Removing the output before each run makes every run create the file anew.
    const auto save = Command(runs, QStringLiteral("rm -f %1 && %2 --report %3 --save %1 > /dev/null")
                                        .arg(Quote(out), program, Quote(gz)));
    Row("packprobe --report --save", save, size, std::nullopt);
    const auto igzipD = Have("igzip") ? Command(runs, "igzip -dc " + Quote(gz) + toOut) : std::nullopt;
    Row("igzip -dc > file", igzipD, size, save);
    const auto pigzD = Have("pigz") ? Command(runs, "pigz -dc " + Quote(gz) + toOut) : std::nullopt;
    Row("pigz -dc > file", pigzD, size, save);
    const auto gzipD = Have("gzip") ? Command(runs, "gzip -dc " + Quote(gz) + toOut) : std::nullopt;
    Row("gzip -dc > file", gzipD, size, save);

    std::printf("\nEncrypted, AES-256, %lld bytes of output:\n", static_cast<long long>(size));
    const QString encryptedReport =
        program + " --report " + Quote(gze) + " --password-stdin < " + Quote(passwordFile) + " > /dev/null";
    const auto encrypted = Command(runs, encryptedReport);
    Row("packprobe --report (AES-256)", encrypted, size, std::nullopt);
    // The same decryption and unpacking without process start or output, timed in this process; a
    // pass counts only when the call returns 0 and the unpacked size u equals the text size.
    const auto unpack = Best(runs, false, [&] {
        TEncryption crypt(Password, KeyModeFromPassword(Password), int(UnpackBufferSize));
        quint32 crc = 0;
        qint64 c = 0, u = 0;
        return UnpackGzData(gze, nullptr, &crypt, crc, c, u) == 0 && u == size;
    });
    Row("UnpackGzData in process (AES-256)", unpack, size, std::nullopt);
    // A file takes the data unnamed and names it once it is authenticated; a
    // pipe or device cannot take it back, so the code is checked in a first
    // pass before anything is decrypted.
    const QString encryptedSave = QStringLiteral("rm -f %1 && ").arg(Quote(out)) + program
                                  + " --report " + Quote(gze) + " --password-stdin < "
                                  + Quote(passwordFile) + " --save ";
    const auto saveFile = Command(runs, encryptedSave + Quote(out) + " > /dev/null");
    Row("packprobe --save file (AES-256)", saveFile, size, std::nullopt);
    // Naming /dev/null as the target takes the two-pass path described above.
    Row("packprobe --save /dev/null (AES-256, 2 passes)",
        Command(runs, encryptedSave + "/dev/null > /dev/null"), size, std::nullopt);
    if (have7z && QFile::exists(zip))
        Row("7z x -so (AES-256 zip) > file",
            Command(runs, QStringLiteral("7z x -so -p'%1' %2").arg(QString::fromLatin1(Password), Quote(zip))
                              + toOut),
            size, encrypted);

    const int setFiles = int(EnvNumber("PACKPROBE_BENCH_SET_FILES", 40));
    const qint64 setFileBytes = EnvNumber("PACKPROBE_BENCH_SET_FILE_BYTES", qint64(25) << 20);
    const QDir set(work.filePath(QStringLiteral("set")));
    std::optional<Timing> verifyOne;
    std::optional<Timing> verifyTwo;
    if (PrepareSet(set, setFiles, setFileBytes)) {
        // The set's rates are per gz byte, not per unpacked byte.
        qint64 setBytes = 0;
        for (const QFileInfo &file : set.entryInfoList({QStringLiteral("*.gz")}, QDir::Files))
            setBytes += file.size();
        std::printf("\nBackup set, %d files, %lld bytes of gz files:\n", setFiles,
                    static_cast<long long>(setBytes));
        verifyOne = Command(runs, program + " --verify -j 1 " + Quote(set.path()) + " > /dev/null");
        Row("packprobe --verify -j 1", verifyOne, setBytes, std::nullopt);
        verifyTwo = Command(runs, program + " --verify -j 2 " + Quote(set.path()) + " > /dev/null");
        Row("packprobe --verify -j 2", verifyTwo, setBytes, std::nullopt);
    } else {
        std::printf("\nBackup set: cannot prepare the files\n");
    }

    // A goal of 0.5 asks for twice the peer's speed, 1.15 lets AES-256 cost 15% over the plain
    // check, and 0.6 asks two jobs to take at most 60% of the time of one.
    std::printf("\nRatios (wall time, ours / peer):\n");
    Ratio("--report / igzip -t", report, igzipT, 1.0);
    Ratio("--report / pigz -t", report, pigzT, 0.5);
    Ratio("--report / gzip -t", report, gzipT, 0.5);
    Ratio("--report --save / igzip -dc > file", save, igzipD, 1.0);
    Ratio("--report --save / pigz -dc > file", save, pigzD, 0.5);
    Ratio("--report --save / gzip -dc > file", save, gzipD, 0.5);
    Ratio("--report AES-256 / --report plain", encrypted, report, 1.15);
    Ratio("--verify -j 2 / --verify -j 1 (backup set)", verifyTwo, verifyOne, 0.6);

    std::printf("\nPeak resident memory of packprobe (goal <= 64 MiB):\n");
    // PeakMiB gives -1 when GNU time is missing or the command fails, which prints as -1.0.
    std::printf("  --report          %6.1f MiB\n", PeakMiB(program + " --report " + Quote(gz) + " > /dev/null", work));
    std::printf("  --report --save   %6.1f MiB\n",
                PeakMiB(QStringLiteral("rm -f %1 && %2 --report %3 --save %1 > /dev/null").arg(Quote(out), program, Quote(gz)), work));
    std::printf("  --report AES-256  %6.1f MiB\n",
                PeakMiB(encryptedReport, work));
    std::printf("  --verify -j 2     %6.1f MiB\n",
                PeakMiB(program + " --verify -j 2 " + Quote(set.path()) + " > /dev/null", work));

    // LoadAverage ends in a newline, so none is added here.
    std::printf("\nMachine load average after measuring: %s", qPrintable(LoadAverage()));
    return 0;
}
