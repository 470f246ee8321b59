/*
 * Tests the batch check of many gzip files. PlanVerify turns folders and paths into an ordered
 * file list with total size and unreadable folders; RunVerify then checks each file with a number
 * of jobs, asks an IPasswordProvider and reports each file and the progress to an IVerifyListener,
 * and stops when the shared stop flag is set. RunVerifyCommand wraps both, printing one line per
 * file (text or JSON) and a summary last. The fixture builds one small tree of intact, cut,
 * damaged, encrypted and fake files that most tests check.
 */
#include "packprobe/core/GzVerify.h"
#include "packprobe/core/VerifyCli.h"

#include "GzTestFiles.h"
#include "support/TempDir.h"

#include "foundation/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cerrno>
#include <mutex>

using namespace GzTest;
using namespace packprobe;
using foundation::SystemErrorText;

namespace {

// Hands out a fixed password and counts how often it was asked for; an empty password means the
// user gave none.
class CountingPassword : public IPasswordProvider
{
public:
    explicit CountingPassword(QByteArray password) : FPassword(std::move(password)) {}
    bool AskPassword(const QString &, QByteArray &password) override
    {
        ++asked;
        password = FPassword;
        return !FPassword.isEmpty();
    }
    int asked = 0;

private:
    QByteArray FPassword;
};

class Collector : public IVerifyListener
{
public:
    // Keyed by bare file name; the fixture's names are unique across folders, so no entry
    // overwrites another.
    void FileChecked(const TAnalysisReport &report) override
    {
        states[QFileInfo(report.FileName).fileName()] = report.Verdict.State;
        texts[QFileInfo(report.FileName).fileName()] = VerifyLine(report);
        // Sets the run's stop flag after the first reported file, to test interruption.
        if (stopAfterFirst)
            stop->store(true);
    }
    void Progress(int filesDone, int files, qint64 bytesDone, qint64 bytes) override
    {
        // Progress must never exceed its totals, for files or for bytes.
        EXPECT_LE(filesDone, files);
        EXPECT_LE(bytesDone, bytes);
        ++progressCalls;
    }
    std::map<QString, TVerdictState> states;
    std::map<QString, QString> texts;
    int progressCalls = 0;
    bool stopAfterFirst = false;
    std::atomic<bool> *stop = nullptr;
};

class GzVerifyTest : public TempDirTest
{
protected:
    // A small backup set: intact, cut, damaged and encrypted files in a tree.
    void SetUp() override
    {
        // The base SetUp runs first, since the files below are written into its temporary folder.
        TempDirTest::SetUp();
        plain = SampleText(300000);
        const QByteArray gz = WriteGz(plain, PlainOptions());
        QDir().mkpath(path("set/sub/deeper"));
        writeFile("set/intact.gz", gz);
        writeFile("set/sub/UPPER.GZ", gz);
        // First half of the data plus the original trailer: the stream stops before its end, so
        // this file is judged Truncated.
        writeFile("set/sub/cut.gz", gz.left(gz.size() / 2) + gz.right(8));
        QByteArray wrongCrc = gz;
        // Flips a bit of the trailer's CRC, so only the checksum mismatches.
        wrongCrc[wrongCrc.size() - 8] = char(wrongCrc[wrongCrc.size() - 8] ^ 1);
        writeFile("set/sub/deeper/crc.gz", wrongCrc);
        // Only this file opens with the password "right"; other.gze, written with "another",
        // fails.
        writeFile("set/sub/deeper/secret.gze", WriteGz(plain, EncryptedOptions("right", 3)));
        writeFile("set/sub/deeper/other.gze", WriteGz(plain, EncryptedOptions("another", 1)));
        // notes.txt is never planned, while fake.gz is planned by its name and then fails the
        // check.
        writeFile("set/notes.txt", "not a gz file");
        writeFile("set/sub/fake.gz", "not a gz file either");
    }
    TVerifyTotals run(const QStringList &paths, int jobs, Collector &collector,
                      CountingPassword &passwords)
    {
        // Plans and runs with the fixture's stop flag, which tests can set through the Collector.
        const TVerifyPlan plan = PlanVerify(paths);
        return RunVerify(plan, passwords, jobs, stop, collector);
    }
    QByteArray plain;
    std::atomic<bool> stop{false};
};

TEST_F(GzVerifyTest, PlanFindsGzFilesRecursivelyWithoutLinksOrDuplicates)
{
#ifdef Q_OS_UNIX
    // Links to the folder and to a file must not add files twice or follow links.
    QFile::link(path("set/sub"), path("set/link-to-sub"));
    QFile::link(path("set/intact.gz"), path("set/link.gz"));
#endif
    const TVerifyPlan plan =
        PlanVerify({path("set"), path("set/intact.gz"), path("missing.gz")});
    QStringList names;
    for (const QString &file : plan.Files)
        names.append(QDir(dir()).relativeFilePath(file));
    // intact.gz, given twice, appears once; the missing path is kept in the plan, UPPER.GZ shows
    // the extension test ignores case, and names come in byte order, upper case first.
    EXPECT_EQ(names, (QStringList{"set/intact.gz", "set/sub/UPPER.GZ", "set/sub/cut.gz",
                                  "set/sub/deeper/crc.gz", "set/sub/deeper/other.gze",
                                  "set/sub/deeper/secret.gze", "set/sub/fake.gz", "missing.gz"}));
    qint64 total = 0;
    for (const QString &file : plan.Files)
        total += QFileInfo(file).size();
    EXPECT_EQ(plan.TotalBytes, total);
}

#ifdef Q_OS_UNIX
// A folder that cannot be read is noted with the system's reason; the rest of
// the set is still planned.
TEST_F(GzVerifyTest, PlanNotesUnreadableFoldersWithTheirReason)
{
    const QString locked = path("set/sub/deeper");
    // No permission bits at all; reading the folder should then fail for a normal user.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    const bool readable = !QDir(locked).entryList(QDir::Files).isEmpty();
    const TVerifyPlan plan = PlanVerify({path("set"), locked});
    // Permissions go back before any assertion, since a failing ASSERT returns early and would
    // leave the folder locked.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (readable)
        GTEST_SKIP() << "mode 000 does not stop this user (an administrator) from reading a folder; "
                        "the program test runs the check as another user instead";
    // Two entries because the locked folder is reached once through "set" and once given directly.
    ASSERT_EQ(plan.Unreadable.size(), 2);
    for (const TUnreadableFolder &folder : plan.Unreadable) {
        EXPECT_EQ(folder.Path, locked);
        EXPECT_EQ(folder.Reason, SystemErrorText(EACCES));
    }
    EXPECT_TRUE(plan.Files.contains(path("set/intact.gz")));
    EXPECT_FALSE(plan.Files.contains(path("set/sub/deeper/crc.gz")));
    // An unreadable folder becomes a report with state Error, whose English text carries the
    // system's reason.
    const TAnalysisReport report = UnreadableFolderReport(plan.Unreadable.first());
    EXPECT_EQ(report.Verdict.State, TVerdictState::Error);
    EXPECT_EQ(report.ErrorTextEnglish, "Cannot read the folder: " + SystemErrorText(EACCES));
}
#endif

struct JobsCase
{
    const char *label;
    int jobs;
};

// jobs 0 means one job per core.
constexpr JobsCase JobsCases[] = {{"OneAtATime", 1}, {"ThreeAtATime", 3}, {"OnePerCore", 0}};

class VerifyJobs : public GzVerifyTest, public ::testing::WithParamInterface<JobsCase>
{
};

TEST_P(VerifyJobs, EveryFileGetsItsVerdictAndThePasswordIsAskedOnce)
{
    Collector collector;
    CountingPassword passwords("right");
    const TVerifyTotals totals = run({path("set")}, GetParam().jobs, collector, passwords);
    // Asked once, though two encrypted files are checked: the answer is reused for the run.
    EXPECT_EQ(passwords.asked, 1);
    // Seven planned files: intact.gz, UPPER.GZ, cut.gz, crc.gz, secret.gze, other.gze and fake.gz;
    // the two failures are other.gze and fake.gz.
    EXPECT_EQ(totals.Planned, 7);
    EXPECT_EQ(totals.Files, 7);
    EXPECT_EQ(totals.Intact, 3);
    EXPECT_EQ(totals.Truncated, 1);
    EXPECT_EQ(totals.Mismatched, 1);
    EXPECT_EQ(totals.Failed, 2);
    EXPECT_FALSE(totals.Interrupted);
    EXPECT_FALSE(totals.AllIntact());
    EXPECT_EQ(collector.states["intact.gz"], TVerdictState::Intact);
    EXPECT_EQ(collector.states["UPPER.GZ"], TVerdictState::Intact);
    EXPECT_EQ(collector.states["secret.gze"], TVerdictState::Intact);
    EXPECT_EQ(collector.states["cut.gz"], TVerdictState::Truncated);
    EXPECT_EQ(collector.states["crc.gz"], TVerdictState::Mismatch);
    EXPECT_EQ(collector.states["other.gze"], TVerdictState::Error);
    EXPECT_TRUE(collector.texts["other.gze"].endsWith(": Decryption failed"))
        << collector.texts["other.gze"].toStdString();
    EXPECT_EQ(collector.states["fake.gz"], TVerdictState::Error);
    // At least one progress call per file.
    EXPECT_GE(collector.progressCalls, 7);
    // Nothing was written anywhere near the files.
    EXPECT_EQ(QDir(path("set/sub/deeper")).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

INSTANTIATE_TEST_SUITE_P(Table, VerifyJobs, ::testing::ValuesIn(JobsCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(GzVerifyTest, IntactSetWithoutPassword)
{
    Collector collector;
    // Empty password, but no file here is encrypted, so it is never asked for.
    CountingPassword passwords("");
    const TVerifyTotals totals = run({path("set/intact.gz"), path("set/sub/UPPER.GZ")}, 2, collector,
                                     passwords);
    EXPECT_EQ(passwords.asked, 0);
    EXPECT_TRUE(totals.AllIntact());
    // Both files hold the same bytes, so the bytes checked are twice one file's size.
    EXPECT_EQ(totals.Bytes, 2 * QFileInfo(path("set/intact.gz")).size());
}

TEST_F(GzVerifyTest, StopEndsTheCheckWithWhatWasChecked)
{
    Collector collector;
    collector.stopAfterFirst = true;
    collector.stop = &stop;
    CountingPassword passwords("right");
    // One job, so exactly one file is done before the Collector sets the stop flag.
    const TVerifyTotals totals = run({path("set")}, 1, collector, passwords);
    EXPECT_EQ(totals.Files, 1);
    EXPECT_EQ(totals.Planned, 7);
    EXPECT_TRUE(totals.Interrupted);
    EXPECT_FALSE(totals.AllIntact());
    EXPECT_NE(VerifySummaryText(totals).indexOf("Interrupted: 1 of 7 files checked."), -1)
        << VerifySummaryText(totals).toStdString();
}

TEST_F(GzVerifyTest, CommandPrintsOneLinePerFileAndTheSummaryLast)
{
    // Same run in plain text and in JSON output; exit code 1 because not every file is intact.
    for (const bool json : {false, true}) {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        CountingPassword passwords("right");
        TVerifyCommand command;
        command.Paths = {path("set")};
        command.Json = json;
        command.Jobs = 2;
        EXPECT_EQ(RunVerifyCommand(command, passwords, stop, outStream, errStream), 1);
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        // Seven file lines and one summary line.
        ASSERT_EQ(lines.size(), 8) << out.toStdString();
        EXPECT_TRUE(err.isEmpty()) << err.toStdString(); // no progress line off a terminal
        if (!json) {
            EXPECT_TRUE(lines.last().startsWith(
                "7 files: 3 intact, 1 truncated, 1 mismatched, 0 damaged, 2 failed; "))
                << lines.last().toStdString();
            continue;
        }
        QStringList files;
        // Every file line must parse as a JSON object naming the file and holding a verdict.
        for (const QString &line : lines.mid(0, 7)) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            files.append(object.value("file").toString());
            EXPECT_TRUE(object.contains("verdict")) << line.toStdString();
        }
        // In the order of the plan, whichever file was done first.
        EXPECT_EQ(files, PlanVerify(command.Paths).Files);
        const QJsonObject summary =
            QJsonDocument::fromJson(lines.last().toUtf8()).object().value("summary").toObject();
        EXPECT_EQ(summary.value("files").toInt(), 7);
        EXPECT_EQ(summary.value("intact").toInt(), 3);
        EXPECT_EQ(summary.value("error").toInt(), 2);
        EXPECT_FALSE(summary.value("interrupted").toBool());
    }
}

TEST_F(GzVerifyTest, NoFilesIsNotSuccess)
{
    QDir().mkpath(path("empty"));
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    CountingPassword passwords("");
    TVerifyCommand command;
    command.Paths = {path("empty")};
    // An empty folder plans no files; the command returns 1 and says so on the error stream.
    EXPECT_EQ(RunVerifyCommand(command, passwords, stop, outStream, errStream), 1);
    EXPECT_TRUE(err.contains("No .gz or .gze files found.")) << err.toStdString();
}

} // namespace
