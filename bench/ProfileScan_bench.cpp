// The scan of a whole Thunderbird profile with its copy index, measured
// against `cat` of the same folder files in the same run (warm cache): a
// generated profile of 40 folders (some nested in .sbd directories), about
// one mail in ten deleted, half of those with a live copy in another folder.
// Also: how long until the first folder's counts are known (what the window
// shows first), and the peak memory of `mailmend --scan` on the profile and
// on a profile of one million small mails.
//
//   MAILMEND_BENCH_PROFILE_MB  size of the profile in MiB (default 4096)
//   MAILMEND_BENCH_DIR         where the profiles are generated (default: temp)
//   MAILMEND_BENCH_RUNS        repetitions, best time counts (default 3)
//   MAILMEND_BENCH_MILLION=0   skips the profile with one million mails

#include "bench/BenchTiming.h"
#include "bench/MailFolderGenerator.h"
#include "mailmend/core/profile/ProfileFolders.h"
#include "mailmend/core/scan/ProfileScan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/resource.h>

using namespace mailmend;

namespace {

constexpr int FolderCount = 40;

// The folder files of the generated profile: a few nested below "Archives".
QString FolderPath(const QString &local, int i)
{
    if (i >= FolderCount - 8)
        return local + QStringLiteral("/Archives.sbd/%1").arg(2010 + i);
    return local + QStringLiteral("/Folder%1").arg(i, 2, 10, QLatin1Char('0'));
}

// profiles.ini and a profile of FolderCount folders of about totalMiB; the
// Message-IDs of half of each folder's deleted mails are given live to the
// next folder. Kept when it exists already (a file "complete" says so).
QString GenerateProfile(const QString &root, qint64 totalMiB)
{
    const QString tb = root + QStringLiteral("/tb");
    const QString local = tb + QStringLiteral("/Profiles/bench.default/Mail/Local Folders");
    if (QFileInfo::exists(tb + QStringLiteral("/complete")))
        return tb;
    QDir().mkpath(local + QStringLiteral("/Archives.sbd"));
    QFile ini(tb + QStringLiteral("/profiles.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return {};
    ini.write("[Profile0]\nName=bench\nIsRelative=1\nPath=Profiles/bench.default\nDefault=1\n");
    ini.close();
    QFile(local + QStringLiteral("/Archives")).open(QIODevice::WriteOnly);
    const qint64 perFolder = (totalMiB << 20) / FolderCount;
    std::vector<QByteArray> moved; // of the folder before
    for (int i = 0; i < FolderCount; ++i) {
        TMailFolderGenerator generator(i % 2 == 1, 1000 + quint64(i), "f" + QByteArray::number(i) + "-", true);
        const QString path = FolderPath(local, i);
        TMailFolderStats stats = generator.Write(path, perFolder);
        QFile file(path);
        if (!file.open(QIODevice::Append))
            return {};
        QByteArray copies;
        for (const QByteArray &id : moved)
            copies += "From - Mon Dec  9 10:00:00 2024\nX-Mozilla-Status: 0001\nMessage-ID: <" + id
                      + ">\nSubject: moved here\n\nmoved\n\n";
        file.write(copies);
        moved.clear();
        for (size_t k = 0; k < stats.DeletedIds.size(); k += 2)
            moved.push_back(stats.DeletedIds[k]);
    }
    QFile(tb + QStringLiteral("/complete")).open(QIODevice::WriteOnly);
    return tb;
}

// One million small mails in FolderCount folders, one in ten deleted.
QString GenerateMillion(const QString &root)
{
    const QString tb = root + QStringLiteral("/million");
    const QString local = tb + QStringLiteral("/Profiles/m.default/Mail/Local Folders");
    if (QFileInfo::exists(tb + QStringLiteral("/complete")))
        return tb;
    QDir().mkpath(local);
    QFile ini(tb + QStringLiteral("/profiles.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return {};
    ini.write("[Profile0]\nName=m\nIsRelative=1\nPath=Profiles/m.default\nDefault=1\n");
    ini.close();
    const int perFolder = 1000000 / FolderCount;
    for (int f = 0; f < FolderCount; ++f) {
        QFile file(local + QStringLiteral("/F%1").arg(f));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        QByteArray chunk;
        for (int m = 0; m < perFolder; ++m) {
            const QByteArray n = QByteArray::number(f * perFolder + m);
            chunk += "From - Mon Dec  9 10:00:00 2024\nX-Mozilla-Status: " + QByteArray(m % 10 == 0 ? "0009" : "0001")
                     + "\nDate: Mon, 9 Dec 2024 10:00:00 +0100\nFrom: <s" + n + "@example.org>\nSubject: mail " + n
                     + "\nMessage-ID: <" + n + "@example.org>\n\nbody\n\n";
            if (chunk.size() > (4 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
    }
    QFile(tb + QStringLiteral("/complete")).open(QIODevice::WriteOnly);
    return tb;
}

bool RunQuiet(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Peak resident MiB and wall seconds of `mailmend --scan` on a Thunderbird
// folder; negative when it cannot be measured.
std::pair<double, double> MeasureScan(const QString &thunderbird)
{
    return MeasureMailmend({QStringLiteral("--scan"), QStringLiteral("--thunderbird"), thunderbird});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 totalMiB = EnvInt("MAILMEND_BENCH_PROFILE_MB", 4096);
    QTemporaryDir temp;
    const QString root = qEnvironmentVariableIsSet("MAILMEND_BENCH_DIR") ? qEnvironmentVariable("MAILMEND_BENCH_DIR")
                                                                          : temp.path();
    QDir().mkpath(root);
    std::printf("Profile of %lld MiB in %d folders (generating when missing)...\n", totalMiB, FolderCount);
    std::fflush(stdout);
    const QString tb = GenerateProfile(root, totalMiB);
    if (tb.isEmpty()) {
        std::printf("cannot write the profile below %s\n", qPrintable(root));
        return 1;
    }
    const QString profile = tb + QStringLiteral("/Profiles/bench.default");
    const QStringList folders = ProfileMailFolders(profile);
    qint64 bytes = 0;
    for (const QString &folder : folders)
        bytes += QFileInfo(folder).size();

    // Warm cache for both: each reads the files once before it is timed.
    RunQuiet(QStringLiteral("cat"), folders);
    const TTiming cat = Best([&] { RunQuiet(QStringLiteral("cat"), folders); });
    qint64 mails = 0, deleted = 0, copies = 0;
    double firstCounts = 0;
    const TTiming scan = Best([&] {
        TProfileScan profileScan(folders);
        QElapsedTimer sinceStart;
        sinceStart.start();
        bool first = true;
        profileScan.Run(nullptr, [&](int) {
            if (first)
                firstCounts = double(sinceStart.nsecsElapsed()) / 1e9;
            first = false;
        });
        mails = 0;
        for (int i = 0; i < profileScan.FolderCount(); ++i)
            mails += profileScan.Folder(i).Messages;
        deleted = profileScan.TotalDeleted();
        copies = profileScan.TotalCopies();
    });
    std::printf("%lld folders, %.1f MiB, %lld mails, %lld deleted, %lld of them with a live copy\n",
                qint64(folders.size()), double(bytes) / 1048576.0, mails, deleted, copies);
    std::printf("cat of the folder files:        %7.2f s wall, %7.2f s processor\n", cat.Wall, cat.Cpu);
    std::printf("profile scan with copy index:   %7.2f s wall, %7.2f s processor\n", scan.Wall, scan.Cpu);
    std::printf("ratio scan / cat:               %7.2f wall, %7.2f processor (goal <= 1.5)\n", scan.Wall / cat.Wall,
                scan.Cpu / std::max(cat.Cpu, 1e-9));
    std::printf("first folder's counts after:    %7.3f s (goal <= 1 s)\n", firstCounts);
    const auto [peak, seconds] = MeasureScan(tb);
    if (peak >= 0)
        std::printf("mailmend --scan on the profile: peak %.1f MiB, %.2f s\n", peak, seconds);
    if (qEnvironmentVariable("MAILMEND_BENCH_MILLION") != QStringLiteral("0")) {
        const QString million = GenerateMillion(root);
        const auto [peakMillion, secondsMillion] = MeasureScan(million);
        if (peakMillion >= 0)
            std::printf("mailmend --scan, 1,000,000 mails in %d folders: peak %.1f MiB (goal <= 128), %.2f s\n",
                        FolderCount, peakMillion, secondsMillion);
    }
    return 0;
}
