/*
 * Tests the packprobe command line at two levels: ParseCommandLine and RunReport called
 * in-process, and the built packprobe program run as a child through ProgramRunTest with chosen
 * arguments, standard input and environment. Inputs are gz and gze files made by WriteGz, some of
 * them cut short, bit-flipped or given a false size claim. Each test checks the exit code, which
 * text reaches standard output and which reaches standard error, and what a save leaves on disk.
 * On Linux a pseudo-terminal, FIFOs read on their own thread and a preloaded shim cover
 * interrupted prompts, pipe targets and saves killed part-way. The --verify cases walk folders and
 * check the per-file lines and the closing summary.
 */
#include "packprobe/core/PackprobeCli.h"

#include "GzTestFiles.h"
#include "foundation/FileUtils.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QElapsedTimer>

#include <cerrno>
#include <thread>

#ifdef Q_OS_LINUX
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

using namespace foundation;
using namespace packprobe;

using namespace GzTest;

namespace {

// One row of the parser table; report, json, passwordStdin, file, save and force are checked only
// when ok is true, and a rejected row only has to leave an error message.
struct ParseCase
{
    const char *label;
    // Split with Qt::SkipEmptyParts, so the empty string gives an empty argument list rather than
    // one empty argument.
    const char *arguments; // separated by '|'
    bool ok;
    bool report;
    bool json;
    bool passwordStdin;
    const char *file;
    const char *save;
    // Defaults to false so rows can omit it; only SaveWithForce sets it.
    bool force = false;
};

// Each row is the expected outcome for one argument list: ok, then report, json, passwordStdin,
// file, save and force; rejected rows leave the remaining columns empty or false.
constexpr ParseCase ParseCases[] = {
    {"Nothing", "", true, false, false, false, "", ""},
    {"FileForTheWindow", "a.gz", true, false, false, false, "a.gz", ""},
    {"Report", "--report|a.gz", true, true, false, false, "a.gz", ""},
    {"ReportEquals", "--report=a.gz|--json", true, true, true, false, "a.gz", ""},
    {"AllOptions", "--json|--password-stdin|--report|a.gz|--save|out.bin", true, true, true, true,
     "a.gz", "out.bin"},
    {"ClassicOptionsSkipped", "-lang:de|-portable|--report|a.gz|-ini:x.cfg", true, true, false,
     false, "a.gz", ""},
    {"DashDashEndsOptions", "--|-odd.gz", true, false, false, false, "-odd.gz", ""},
    {"ReportWithoutFile", "--report", false, false, false, false, "", ""},
    {"SaveWithoutValue", "--report|a.gz|--save", false, false, false, false, "", ""},
    {"JsonWithoutReport", "--json|a.gz", false, false, false, false, "", ""},
    {"UnknownLongOption", "--frobnicate", false, false, false, false, "", ""},
    {"TwoFiles", "--report|a.gz|b.gz", false, false, false, false, "", ""},
    {"SaveWithForce", "--report|a.gz|--force|--save|out.bin", true, true, false, false, "a.gz",
     "out.bin", true},
    {"ForceWithoutSave", "--report|a.gz|--force", false, false, false, false, "", ""},
    // Options in any order; an option word is never taken as a file name.
    {"ReportBeforeJson", "--report|--json|a.gz", true, true, true, false, "a.gz", ""},
    {"FileFirst", "a.gz|--json|--report", true, true, true, false, "a.gz", ""},
    {"FileBetweenOptions", "--json|a.gz|--password-stdin|--report", true, true, true, true, "a.gz",
     ""},
    {"SaveBeforeReport", "--save|out.bin|--report|a.gz", true, true, false, false, "a.gz",
     "out.bin"},
    {"ReportTwiceOneFile", "--report=a.gz|--report", true, true, false, false, "a.gz", ""},
    {"ReportEqualsAndAnotherFile", "--report=a.gz|b.gz", false, false, false, false, "", ""},
    {"SaveTakesNoOptionWord", "--report|a.gz|--save|--json", false, false, false, false, "", ""},
    {"SaveTakesNoClassicOption", "--report|a.gz|--save|-lang:de", false, false, false, false, "",
     ""},
    {"SaveEqualsMayNameAnything", "--report|a.gz|--save=--json", true, true, false, false, "a.gz",
     "--json"},
    {"SaveToStandardOutput", "--report|a.gz|--save|-", true, true, false, false, "a.gz", "-"},
    {"ReportWithOnlyOptions", "--report|--json", false, false, false, false, "", ""},
    {"PasswordFileTakesNoOptionWord", "--report|a.gz|--password-file|--json", false, false, false,
     false, "", ""},
};

class ParseCases_ : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseCases_, ParsesOrRejects)
{
    const ParseCase &c = GetParam();
    // "--save|-" becomes the two arguments "--save" and "-", so a lone dash reaches the parser as
    // a save target.
    const QStringList arguments = QString::fromUtf8(c.arguments).split('|', Qt::SkipEmptyParts);
    TCliOptions options;
    QString error;
    // On a mismatch the parser's own error text is streamed into the failure message, so a wrong
    // rejection shows its reason.
    ASSERT_EQ(ParseCommandLine(arguments, options, error), c.ok) << error.toStdString();
    // A rejection must always explain itself; the option fields are left unchecked because a
    // failed parse may have filled them only part-way.
    if (!c.ok) {
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    EXPECT_EQ(options.Report, c.report);
    EXPECT_EQ(options.Json, c.json);
    EXPECT_EQ(options.PasswordStdin, c.passwordStdin);
    EXPECT_EQ(options.File.toStdString(), c.file);
    EXPECT_EQ(options.SaveTo.toStdString(), c.save);
    EXPECT_EQ(options.Force, c.force);
}

// gtest builds each test name from the label, so every label has to be a unique identifier with no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Table, ParseCases_, ::testing::ValuesIn(ParseCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(ParseCommandLine, HelpAndVersion)
{
    TCliOptions options;
    QString error;
    // The same TCliOptions is parsed into twice; Help is checked before the second parse, so the
    // test only shows that each flag sets its field.
    ASSERT_TRUE(ParseCommandLine({"--help"}, options, error));
    EXPECT_TRUE(options.Help);
    ASSERT_TRUE(ParseCommandLine({"--version"}, options, error));
    EXPECT_TRUE(options.Version);
    // The version text must carry the build's MP_VERSION, and the usage text must document the
    // report form.
    EXPECT_TRUE(VersionText().contains(MP_VERSION));
    EXPECT_TRUE(UsageText().contains("--report FILE"));
}

// Declines every request, so any encrypted input run through RunReport takes the "No password"
// path.
class NoPassword : public IPasswordProvider
{
public:
    bool AskPassword(const QString &, QByteArray &) override { return false; }
};

class RunReportTest : public TempDirTest
{
protected:
    // Both buffers are cleared first so every assertion sees only this call's output. The
    // QTextStream objects write into out and err and are destroyed on return, which flushes
    // anything still buffered into the strings before the caller looks at them.
    int run(const TCliOptions &options)
    {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        NoPassword passwords;
        return RunReport(options, passwords, outStream, errStream);
    }
    QString out;
    QString err;
};

TEST_F(RunReportTest, ExitCodesAndSave)
{
    // SampleText(4000) is the expected content both of the saved file and, in the later steps, of
    // the encrypted input.
    const QByteArray plain = SampleText(4000);
    TCliOptions options;
    options.Report = true;
    options.File = writeFile("a.gz", WriteGz(plain, PlainOptions()));
    options.SaveTo = path("saved.txt");
    // A plain gz with a writable target: the exit code is success, the text report begins with its
    // header section, and the saved bytes equal the original text.
    EXPECT_EQ(run(options), ExitSuccess);
    EXPECT_TRUE(out.startsWith("Header:\n"));
    EXPECT_EQ(readFile(options.SaveTo), plain);

    // The data is written where it is saved: a folder that is not there
    // fails the unpacking, with the name.
    options.SaveTo = path("no/folder/saved.txt");
    EXPECT_EQ(run(options), ExitAnalysisError);
    // The message names the target in native separators, matching how it is shown to the user on
    // each platform.
    EXPECT_TRUE(out.contains("Could not create file: \"" + QDir::toNativeSeparators(options.SaveTo)))
        << out.toStdString();
    // The failed save must leave nothing behind: the folder still holds only the input and the
    // file saved by the first run, hidden files included.
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.gz", "saved.txt"}));

    options.SaveTo.clear();
    // A gze made with a password is given to a provider that refuses, so the run fails with an
    // analysis error, not a usage error.
    options.File = writeFile("s.gze", WriteGz(plain, EncryptedOptions("pw", 1)));
    EXPECT_EQ(run(options), ExitAnalysisError);
    EXPECT_TRUE(out.contains("Error: No password")) << out.toStdString();

    // With Json set and a missing input, the message appears inside the JSON output as a quoted
    // string.
    options.Json = true;
    options.File = path("missing.gz");
    EXPECT_EQ(run(options), ExitAnalysisError);
    EXPECT_TRUE(out.contains("\"File not found!\"")) << out.toStdString();
}

TEST_F(RunReportTest, ExitStatusFollowsTheVerdict)
{
    const QByteArray gz = WriteGz(SampleText(30000), PlainOptions());
    TCliOptions options;
    options.Report = true;
    // Only the first half of the gz bytes is written, so the stream ends before its end and the
    // trailer is lost.
    options.File = writeFile("cut.gz", gz.left(gz.size() / 2));
    options.SaveTo = path("rescued.txt");
    // What could be unpacked is saved, but the file is not intact.
    EXPECT_EQ(run(options), ExitAnalysisError);
    EXPECT_TRUE(out.contains("Truncated")) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(options.SaveTo));

    QByteArray crc = gz;
    // In the gzip format the last eight bytes are the CRC-32 followed by the size, so size-8 is
    // the first CRC byte; flipping its low bit gives a checksum mismatch while the data stays
    // whole.
    crc[crc.size() - 8] = char(crc.at(crc.size() - 8) ^ 1);
    options.File = writeFile("crc.gz", crc);
    options.SaveTo.clear();
    EXPECT_EQ(run(options), ExitAnalysisError);
    options.File = writeFile("good.gz", gz);
    // The untouched bytes pass with success and write nothing to the error stream.
    EXPECT_EQ(run(options), ExitSuccess);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
}

TEST_F(RunReportTest, MessagesGoToStandardErrorOnce)
{
    TCliOptions options;
    options.Report = true;
    // The content is not a gz header at all, so reading fails at the first step.
    options.File = writeFile("bad.gz", "not gz");
    EXPECT_EQ(run(options), ExitAnalysisError);
    // The message appears exactly once, on the error stream with one newline, and never also in
    // the report text.
    EXPECT_EQ(err, "Error reading gz header!\n");
    EXPECT_FALSE(out.contains("Error reading gz header!")) << out.toStdString();
}

TEST_F(RunReportTest, SaveRefusalsComeBeforeTheWork)
{
    const QByteArray gz = WriteGz(SampleText(30000), PlainOptions());
    TCliOptions options;
    options.Report = true;
    options.File = writeFile("backup.gz", gz);
    // The target is the input itself. Force does not allow this, and the refusal must not suggest
    // --force because it would not help.
    options.SaveTo = options.File;
    options.Force = true;
    EXPECT_EQ(run(options), ExitAnalysisError);
    EXPECT_TRUE(err.contains("it is the analysed file")) << err.toStdString();
    EXPECT_FALSE(err.contains("--force")) << err.toStdString();
    // An empty out shows the refusal came before any analysis; the input must be byte for byte
    // unchanged.
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    EXPECT_EQ(readFile(options.File), gz);

    // An existing target without Force is refused with a hint to --force, and the old content
    // "keep" stays.
    options.SaveTo = writeFile("existing.txt", "keep");
    options.Force = false;
    EXPECT_EQ(run(options), ExitAnalysisError);
    EXPECT_TRUE(err.contains("the file exists")) << err.toStdString();
    EXPECT_TRUE(err.contains("--force")) << err.toStdString();
    EXPECT_EQ(readFile(options.SaveTo), "keep");

    // With Force the same target is overwritten by the full unpacked text and the run succeeds.
    options.Force = true;
    EXPECT_EQ(run(options), ExitSuccess) << err.toStdString();
    EXPECT_EQ(readFile(options.SaveTo), SampleText(30000));
}

} // namespace

// The program itself, when it has been built beside the tests.
class ProgramTest : public ProgramRunTest
{
protected:
    void SetUp() override
    {
        ProgramRunTest::SetUp();
        // Every ProgramTest case runs this executable through ProgramRunTest's run, whose out, err
        // and environment the tests read and change.
        UseProgram(QStringLiteral("packprobe"));
    }
};

TEST_F(ProgramTest, ReportsWithPasswordFromStandardInput)
{
    const QByteArray plain = SampleText(10000);
    const QString file = writeFile("s.gze", WriteGz(plain, EncryptedOptions("pass word", 3)));
    // Only the first line of standard input is taken as the password, with its inner space kept;
    // "rest" must not be part of it.
    EXPECT_EQ(run({"--report", file, "--password-stdin", "--save", path("out.txt")}, "pass word\nrest\n"),
              ExitSuccess)
        << err.toStdString();
    EXPECT_TRUE(out.contains("Encryption depth: 256 bit")) << out.toStdString();
    EXPECT_EQ(readFile(path("out.txt")), plain);

    // A wrong password gives an analysis error; in JSON output the failure shows as a quoted
    // string.
    EXPECT_EQ(run({"--report", file, "--password-stdin", "--json"}, "wrong\n"), ExitAnalysisError);
    EXPECT_TRUE(out.contains("\"Decryption failed\"")) << out.toStdString();

    // Without --password-stdin and with no terminal on standard input, no password can be asked
    // for; the hint to use --password-stdin goes to the error stream.
    EXPECT_EQ(run({"--report", file}), ExitAnalysisError); // no terminal: no password
    EXPECT_TRUE(out.contains("No password")) << out.toStdString();
    EXPECT_TRUE(err.contains("--password-stdin")) << err.toStdString();
}

TEST_F(ProgramTest, ResultsOnStandardOutputErrorsOnStandardError)
{
    const QString file = writeFile("a.gz", WriteGz(SampleText(3000), PlainOptions()));
    EXPECT_EQ(run({"--report", file}), ExitSuccess);
    EXPECT_TRUE(out.contains("Verdict:\n  Intact")) << out.toStdString();
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();

    // A folder given as the input is refused with its own message on standard error, not reported
    // as a missing file.
    EXPECT_EQ(run({"--report", dir()}), ExitAnalysisError);
    EXPECT_EQ(err, "Not a regular file!\n");
    EXPECT_FALSE(out.contains("File not found")) << out.toStdString();

    // Even with --json the error line goes to standard error as plain text, while standard output
    // still carries the JSON object.
    EXPECT_EQ(run({"--report", path("missing.gz"), "--json"}), ExitAnalysisError);
    EXPECT_EQ(err, "File not found!\n");
    EXPECT_TRUE(out.startsWith("{")) << out.toStdString();
}

TEST_F(ProgramTest, SaveIntoAMissingFolderGivesTheSystemsReason)
{
    const QString file = writeFile("a.gz", WriteGz(SampleText(3000), PlainOptions()));
    // Two folder levels are missing; the error carries the system's text for ENOENT.
    EXPECT_EQ(run({"--report", file, "--save", path("nodir/sub/out")}), ExitAnalysisError);
    EXPECT_TRUE(err.contains(SystemErrorText(ENOENT).toUtf8())) << err.toStdString();
    // The save does not create the missing folders on its way to the target.
    EXPECT_FALSE(QFileInfo::exists(path("nodir"))) << "nothing is created on the way";
}

#ifdef Q_OS_WIN
// The program given Windows names: drive letters, the "\\?\" form, and a
// save target in a folder deeper than MAX_PATH.
TEST_F(ProgramTest, WindowsSavesThroughDriveLetterAndLongNames)
{
    const QByteArray plain = SampleText(20000);
    const QString file = QDir::toNativeSeparators(writeFile("a.gz", WriteGz(plain, PlainOptions())));
    // Folder names are appended until the path passes 280 characters, beyond the classic Windows
    // limit of 260.
    QString deep = dir();
    while (deep.size() < 280)
        deep += QStringLiteral("/a-rather-long-folder-name");
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString longPrefix = QStringLiteral("\\\\?\\");
    // For each case, source and target are passed as typed on the command line, and written is the
    // plain form used to read the result back.
    const struct
    {
        QString source, target, written;
    } cases[] = {
        {file, QDir::toNativeSeparators(path("plain.txt")), path("plain.txt")},
        {longPrefix + file, longPrefix + QDir::toNativeSeparators(path("long.txt")), path("long.txt")},
        {file, QDir::toNativeSeparators(deep + QStringLiteral("/deep.txt")), deep + QStringLiteral("/deep.txt")},
    };
    for (const auto &c : cases) {
        // Each form must succeed and leave exactly the original text at the written path.
        EXPECT_EQ(run({"--report", c.source, "--save", c.target}), ExitSuccess)
            << c.target.toStdString() << ": " << err.toStdString();
        EXPECT_TRUE(out.contains("Verdict:")) << out.toStdString();
        EXPECT_EQ(readFile(c.written), plain) << c.target.toStdString();
    }
}
#endif

TEST_F(ProgramTest, ReportIsTranslatedJsonIsNot)
{
    QByteArray gz = WriteGz(SampleText(3000), PlainOptions());
    // Flips the low bit of the first CRC byte, so the verdict is a checksum mismatch.
    gz[gz.size() - 8] = char(gz.at(gz.size() - 8) ^ 1);
    const QString file = writeFile("crc.gz", gz);
    EXPECT_EQ(run({"-lang:de", "--report", file}), ExitAnalysisError);
    // The text report follows -lang:de, while the JSON output keeps the English message, so its
    // strings stay stable for programs that parse them.
    EXPECT_TRUE(out.contains("Abweichung: Prüfsumme im gz-Ende")) << out.toStdString();
    EXPECT_EQ(run({"-lang:de", "--report", file, "--json"}), ExitAnalysisError);
    EXPECT_TRUE(out.contains("\"Mismatch: checksum in the trailer\"")) << out.toStdString();
    // Error messages inside JSON also stay English under -lang:de.
    EXPECT_EQ(run({"-lang:de", "--report", path("missing.gz"), "--json"}), ExitAnalysisError);
    EXPECT_TRUE(out.contains("\"File not found!\"")) << out.toStdString();
}

TEST_F(ProgramTest, UsageErrorsHelpAndNoWindow)
{
    // Report without a file and an unknown option both give the usage exit code.
    EXPECT_EQ(run({"--report"}), ExitUsage);
    EXPECT_EQ(run({"--bogus"}), ExitUsage);
    EXPECT_EQ(run({"--help"}), ExitSuccess);
    EXPECT_TRUE(out.contains("--report FILE"));
    EXPECT_EQ(run({"--version"}), ExitSuccess);
    EXPECT_TRUE(out.contains(MP_VERSION));
    // Without a display the window is not tried: one line and bad usage.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    // An empty argument list would open the window; without a display the program gives exactly
    // one line on standard error and the usage exit code.
    EXPECT_EQ(run({}), ExitUsage);
    EXPECT_TRUE(err.startsWith("packprobe: No display")) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    // A file name alone also asks for the window, so it fails the same way.
    EXPECT_EQ(run({path("some.gz")}), ExitUsage);
    // The full system environment comes back, and a translated report on a missing file again
    // gives an analysis error.
    environment = QProcessEnvironment::systemEnvironment();
    EXPECT_EQ(run({"-lang:de", "--report", path("missing.gz")}), ExitAnalysisError);
}

#ifdef Q_OS_LINUX
// Ctrl+C at the password prompt must give the terminal its echo back.
TEST_F(ProgramTest, InterruptedPasswordPromptRestoresTheEcho)
{
    const QString file = writeFile("s.gze", WriteGz("abc", EncryptedOptions("pw", 1)));
    // A pseudo-terminal pair: the master side stays in the test, the slave side becomes the
    // child's terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const QByteArray terminalName = ptsname(master);
    const QByteArray programName = QFile::encodeName(program);
    const QByteArray fileName = QFile::encodeName(file);
    const pid_t child = fork();
    // In the child, setsid starts a new session, so opening the slave makes it the controlling
    // terminal; all three standard streams point at it, so the password prompt sees a real
    // terminal.
    if (child == 0) {
        setsid();
        const int terminal = open(terminalName.constData(), O_RDWR);
        dup2(terminal, 0);
        dup2(terminal, 1);
        dup2(terminal, 2);
        execl(programName.constData(), programName.constData(), "--report", fileName.constData(),
              static_cast<char *>(nullptr));
        // Reached only if execl fails; the child exits at once instead of running on as a copy of
        // the test.
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // O_NOCTTY keeps the slave from becoming the test's own controlling terminal; it is opened
    // only to read the terminal settings.
    const int terminal = open(terminalName.constData(), O_RDWR | O_NOCTTY);
    // Reports whether the ECHO flag is currently set on the shared terminal.
    auto echoOn = [terminal] {
        termios settings{};
        tcgetattr(terminal, &settings);
        return (settings.c_lflag & ECHO) != 0;
    };
    // Wait until the prompt has switched the echo off.
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms, for at most 10 seconds, and reads and discards what the program writes to
    // the master, so its output never stalls.
    while (echoOn() && waited.elapsed() < 10000) {
        char discard[256];
        pollfd readable{master, POLLIN, 0};
        if (poll(&readable, 1, 20) > 0)
            (void)!read(master, discard, sizeof discard);
    }
    EXPECT_FALSE(echoOn());
    // SIGINT arrives while the prompt has the echo off.
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    // The program must end by SIGINT itself, not by a normal exit, yet the echo has to be back on
    // afterwards.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_TRUE(echoOn());
    close(terminal);
    close(master);
}
#endif

// Dates: four-digit years in every locale; the language chosen with -lang:
// where the locale (C) says nothing about dates. 1700000000 is
// 2023-11-14 22:13:20.
struct DateCase
{
    // Used as the gtest name suffix.
    const char *label;
    const char *locale;   // LC_ALL
    const char *language; // -lang: argument, or empty
    const char *shown;
};

// Each row gives the locale, an optional language option, and the exact text the report must
// contain for the same timestamp.
constexpr DateCase DateCases[] = {
    {"UnitedStates", "en_US.UTF-8", "", "Timestamp: 11/14/2023 10:13:20"},
    {"German", "de_DE.UTF-8", "", "Zeitstempel: 14.11.2023 22:13:20"},
    {"GermanLocaleEnglishTexts", "de_DE.UTF-8", "-lang:en", "Timestamp: 14.11.2023 22:13:20"},
    {"NeutralLocale", "C.UTF-8", "", "Timestamp: 14 Nov 2023 22:13:20"},
    {"NeutralLocaleGermanTexts", "C.UTF-8", "-lang:de", "Zeitstempel: 14.11.2023 22:13:20"},
    {"NeutralLocaleFrenchTexts", "C.UTF-8", "-lang:fr", "14/11/2023 22:13:20"},
    {"FrenchLocaleGermanTexts", "fr_FR.UTF-8", "-lang:de", "Zeitstempel: 14/11/2023 22:13:20"},
};

class ReportDates : public ProgramTest, public ::testing::WithParamInterface<DateCase>
{
};

TEST_P(ReportDates, ShowFourDigitYearsInTheLocaleOrTheLanguage)
{
    const DateCase &c = GetParam();
    const QString file = writeFile("a.gz", WriteGz(SampleText(100), PlainOptions()));
    environment.insert("LC_ALL", c.locale);
    QStringList arguments{"--report", file};
    // An empty language string means no option is passed; otherwise -lang: goes in front of the
    // other arguments.
    if (*c.language)
        arguments.prepend(c.language);
    EXPECT_EQ(run(arguments), ExitSuccess) << err.toStdString();
    EXPECT_TRUE(out.contains(c.shown)) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Locales, ReportDates, ::testing::ValuesIn(DateCases),
                         [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Save targets that are no regular file, and saves cut off by a kill

TEST_F(ProgramTest, ClaimedSizeDecidesNothingOnTheCommandLine)
{
    // The header's size claim, 2 to the 62nd power bytes, is far beyond the real 1000 bytes of
    // data.
    const QByteArray plain = SampleText(1000);
    const QString file =
        writeFile("huge.gz", ClaimUncompressedSize(WriteGz(plain, PlainOptions()), qint64(1) << 62));
    // The claim does not stop or shrink the save: the header disagrees with the data, so the
    // verdict is an analysis error, yet the full text is saved and no disk space warning appears.
    EXPECT_EQ(run({"--report", file, "--save", path("out.txt")}), ExitAnalysisError)
        << "the header's size disagrees with the data: " << err.toStdString();
    EXPECT_TRUE(out.contains("Mismatch")) << out.toStdString();
    EXPECT_FALSE(err.contains("Low disk space")) << err.toStdString();
    EXPECT_EQ(readFile(path("out.txt")), plain);
}

#ifdef Q_OS_LINUX
namespace {

// Reads a FIFO on a thread of its own: everything, or maxBytes and then
// closes it early.
class TFifoReader
{
public:
    // The thread starts at once and blocks in open until a writer opens the FIFO.
    TFifoReader(const QString &fifo, qsizetype maxBytes = -1)
        : FFifo(QFile::encodeName(fifo)), FMaxBytes(maxBytes)
    {
        FThread = std::thread([this] { Read(); });
    }
    // What was read; a reader still waiting for a writer is released.
    QByteArray Finish()
    {
        // If the reader never got past open, opening the write end without blocking lets that open
        // return; the reader then reads end of file and stops, so join does not hang.
        if (!FOpened.load()) {
            const int fd = ::open(FFifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        FThread.join();
        return FData;
    }

private:
    void Read()
    {
        // Blocks until a writer opens the FIFO; FOpened is set only once this returns.
        const int fd = ::open(FFifo.constData(), O_RDONLY);
        FOpened = true;
        char buffer[65536];
        for (;;) {
            // With no limit each read takes up to 64 KiB. With maxBytes 10 the first read asks for
            // 10 bytes, or for the rest after a short read, and once 10 are held want becomes 0.
            const qsizetype want = FMaxBytes < 0 ? qsizetype(sizeof buffer)
                                                 : qMin(qsizetype(sizeof buffer), FMaxBytes - FData.size());
            // Leaving early closes the read end while the writer still has data, which gives it
            // EPIPE.
            if (want <= 0)
                break;
            const ssize_t got = ::read(fd, buffer, size_t(want));
            // End of file (the writer closed) or a read error both end the loop.
            if (got <= 0)
                break;
            FData.append(buffer, qsizetype(got));
        }
        ::close(fd);
    }
    // Encoded file name of the FIFO.
    QByteArray FFifo;
    // Byte limit; a negative value means read until end of file.
    qsizetype FMaxBytes;
    // Filled only by the reader thread; Finish reads it after join.
    QByteArray FData;
    // Checked by Finish on the test thread while the reader thread sets it, hence atomic.
    std::atomic<bool> FOpened{false};
    std::thread FThread;
};

QString MakeFifo(const QString &name)
{
    // Creates a FIFO readable and writable only by the owner; an empty string signals that mkfifo
    // failed.
    return ::mkfifo(QFile::encodeName(name).constData(), 0600) == 0 ? name : QString();
}

// Where the encrypted save goes: a named FIFO, standard output as "-", standard output as
// "/dev/stdout", or a regular file.
enum class TTarget { Fifo, Pipe, PipeByName, File };

struct EncryptedSaveCase
{
    const char *label;
    TTarget target;
};

constexpr EncryptedSaveCase EncryptedSaveCases[] = {
    {"Fifo", TTarget::Fifo},
    {"PipeAsDash", TTarget::Pipe},
    {"PipeAsDevStdout", TTarget::PipeByName},
    {"RegularFile", TTarget::File},
};

} // namespace

class EncryptedSaves : public ProgramTest, public ::testing::WithParamInterface<EncryptedSaveCase>
{
protected:
    // Saves the file to the case's target and returns what the target got.
    QByteArray SaveTo(const QString &file, int &status)
    {
        // The password comes from standard input; the target is appended per case below.
        QStringList arguments{"--report", file, "--password-stdin", "--save"};
        switch (GetParam().target) {
        case TTarget::Fifo: {
            // The reader thread is started before the program runs, so the save finds a reader
            // waiting.
            const QString fifo = MakeFifo(path("fifo"));
            EXPECT_FALSE(fifo.isEmpty());
            TFifoReader reader(fifo);
            status = run(arguments << fifo, "pass word\n");
            // The FIFO is removed before returning, so the later listing of the folder holds only
            // the gze files.
            QFile::remove(fifo);
            return reader.Finish();
        }
        case TTarget::Pipe:
        case TTarget::PipeByName:
            // Standard output is a pipe to the test; the report goes to standard error.
            status = run(arguments << (GetParam().target == TTarget::Pipe ? "-" : "/dev/stdout"),
                         "pass word\n");
            EXPECT_TRUE(err.contains("Verdict:")) << err.toStdString();
            return out;
        case TTarget::File:
            status = run(arguments << path("out.txt"), "pass word\n");
            // A target that was never created counts as zero bytes.
            return QFileInfo::exists(path("out.txt")) ? readFile(path("out.txt")) : QByteArray();
        }
        // Not reached for the four listed targets; it returns empty data.
        return QByteArray();
    }
};

TEST_P(EncryptedSaves, TamperedContainerGivesNoByteAndAnAuthenticOneAll)
{
    // SampleText(300000) makes the data large enough that the flipped bit lies well inside the
    // encrypted data.
    const QByteArray plain = SampleText(300000);
    const QByteArray gz = WriteGz(plain, EncryptedOptions("pass word", 3));
    // One bit of the ciphertext flipped, in the middle of the data.
    QByteArray tampered = gz;
    // Flips one bit at the middle of the container, inside the ciphertext.
    tampered[tampered.size() / 2] = char(tampered.at(tampered.size() / 2) ^ 0x01);

    int status = 0;
    // A tampered container must yield not a single byte at any target, whether a file, a FIFO or a
    // pipe.
    EXPECT_EQ(SaveTo(writeFile("tampered.gze", tampered), status).size(), 0);
    EXPECT_EQ(status, ExitAnalysisError);
    EXPECT_TRUE(err.contains("Decryption failed")) << err.toStdString();
    // For the file target no output or leftover part file may stay in the folder, hidden files
    // included.
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden), QStringList{"tampered.gze"});

    // The untouched container gives exactly the original text through every target, with success.
    EXPECT_EQ(SaveTo(writeFile("sound.gze", gz), status), plain);
    EXPECT_EQ(status, ExitSuccess) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Targets, EncryptedSaves, ::testing::ValuesIn(EncryptedSaveCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(ProgramTest, FifoWithoutReaderIsRefusedInsteadOfWaitingForEver)
{
    const QString file = writeFile("a.gz", WriteGz(SampleText(3000), PlainOptions()));
    const QString fifo = MakeFifo(path("fifo"));
    ASSERT_FALSE(fifo.isEmpty());
    // No reader ever opens the FIFO; the program gives up with a message instead of blocking in
    // open.
    EXPECT_EQ(run({"--report", file, "--save", fifo}), ExitAnalysisError);
    EXPECT_TRUE(err.contains("No program reads from it.")) << err.toStdString();
}

TEST_F(ProgramTest, ReaderThatStopsEarlyGivesAMessageNotASignal)
{
    const QString file = writeFile("zeros.gz", ZerosGz(1));
    const QString fifo = MakeFifo(path("fifo"));
    ASSERT_FALSE(fifo.isEmpty());
    // The reader keeps 10 bytes and then closes, while the program still has more to write.
    TFifoReader reader(fifo, 10);
    // The program must end with its analysis exit code, which shows the broken pipe came back as
    // EPIPE rather than as a fatal SIGPIPE.
    EXPECT_EQ(run({"--report", file, "--save", fifo}), ExitAnalysisError) << "not ended by SIGPIPE";
    EXPECT_EQ(reader.Finish().size(), 10);
    // The message names the FIFO and gives the system's text for EPIPE.
    EXPECT_TRUE(err.contains(("Could not write to file: \"" + fifo + "\"").toUtf8())) << err.toStdString();
    EXPECT_TRUE(err.contains(SystemErrorText(EPIPE).toUtf8())) << err.toStdString();
}

TEST_F(ProgramTest, FolderIsRefusedBeforeTheWork)
{
    const QString file = writeFile("zeros.gz", ZerosGz(1));
    QDir().mkpath(path("folder"));
    // An existing folder, the same folder with a trailing slash, and a missing name with a
    // trailing slash are all treated as folders, even with --force.
    for (const QString &target : {path("folder"), path("folder") + "/", path("missing") + "/"}) {
        EXPECT_EQ(run({"--report", file, "--save", target, "--force"}), ExitAnalysisError);
        EXPECT_TRUE(err.contains("it is a folder")) << err.toStdString();
        // Refused before any analysis, so standard output stays empty.
        EXPECT_TRUE(out.isEmpty()) << "refused before the analysis: " << out.toStdString();
    }
    // Nothing, hidden files included, is written into the folder.
    EXPECT_EQ(QDir(path("folder")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

namespace {

// A step name passed to the preload shim, and whether unnamed temporary files are offered for that
// run.
struct KillCase
{
    const char *label;
    const char *step;     // where the save is killed
    bool unnamedFiles;    // the file system offers O_TMPFILE
};

// Without O_TMPFILE there is no "link" step, so only the named cases leave out
// BeforeTheHiddenName.
constexpr KillCase KillCases[] = {
    {"WhileWriting", "write", true},
    {"BeforeTheFlush", "fsync", true},
    {"BeforeTheHiddenName", "link", true},
    {"BeforeTheRename", "rename", true},
    {"AfterTheRename", "renamed", true},
    {"WhileWritingNamed", "write", false},
    {"BeforeTheFlushNamed", "fsync", false},
    {"BeforeTheRenameNamed", "rename", false},
    {"AfterTheRenameNamed", "renamed", false},
};

} // namespace

class KilledSaves : public ProgramTest, public ::testing::WithParamInterface<KillCase>
{
};

// A save killed at any step leaves the old state or the whole file; what it
// leaves beside the target is the owner's alone, and the next run removes it.
TEST_P(KilledSaves, LeaveNothingReadableAndTheNextRunCleansUp)
{
#ifndef MP_SAVE_STEP_SHIM
    // Without the shim library there is no way to stop the save at a chosen step.
    GTEST_SKIP() << "the preload shim is not built";
#else
    const KillCase &c = GetParam();
    // SampleText(1500000) gives enough data that a save is still under way when the chosen step
    // comes.
    const QByteArray plain = SampleText(1500000);
    const QString file = writeFile("s.gze", WriteGz(plain, EncryptedOptions("pass word", 3)));
    QDir().mkpath(path("out"));
    QDir().mkpath(path("cache"));
    // Set before the copy, so both the killed run and the cleaning run use the same cache folder,
    // which is checked for leftovers at the end.
    environment.insert("XDG_CACHE_HOME", path("cache"));
    QProcessEnvironment shimmed = environment;
    // The shim is preloaded for the killed run only; verify_asan_link_order=0 lets
    // AddressSanitizer builds accept a library loaded ahead of its runtime.
    shimmed.insert("LD_PRELOAD", MP_SAVE_STEP_SHIM);
    shimmed.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    // Tells the shim which folder's saves to watch and at which step to kill.
    shimmed.insert("PP_SHIM_DIR", path("out"));
    shimmed.insert("PP_SHIM_KILL_AT", c.step);
    if (!c.unnamedFiles)
        shimmed.insert("PP_SHIM_NO_TMPFILE", "1");
    const QProcessEnvironment plainEnvironment = environment;
    environment = shimmed;
    const QString target = path("out/data.txt");
    // The killed run must yield -1 from run, not any of the program's own exit codes.
    EXPECT_EQ(run({"--report", file, "--password-stdin", "--save", target}, "pass word\n"), -1)
        << "killed at " << c.step << ": " << err.toStdString();
    environment = plainEnvironment;

    // Only after the rename may the target name exist, and then with the complete text.
    const bool renamed = QByteArray(c.step) == "renamed";
    QDir out(path("out"));
    for (const QString &name : out.entryList(QDir::Files | QDir::Hidden)) {
        if (name == "data.txt") {
            EXPECT_TRUE(renamed) << "the name appears only for the whole file";
            EXPECT_EQ(readFile(target), plain);
            continue;
        }
        // Any other leftover must be a hidden part file named after the target, of the form
        // .data.txt.*.part.
        EXPECT_TRUE(name.startsWith(".data.txt.") && name.endsWith(".part")) << name.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(out.filePath(name)).constData(), &info), 0);
        // The mask 0077 covers every group and other permission bit; all must be clear, so a
        // half-written file is open to its owner alone.
        EXPECT_EQ(info.st_mode & 0077, 0u) << name.toStdString() << " is readable by others";
    }

    // The next run, whatever it does, removes what the killed one left.
    EXPECT_EQ(run({"--report", file, "--password-stdin"}, "pass word\n"), ExitSuccess);
    EXPECT_EQ(out.entryList(QDir::Files | QDir::Hidden),
              renamed ? QStringList{"data.txt"} : QStringList());
    // The pending folder in the cache must also be empty afterwards.
    EXPECT_EQ(QDir(path("cache/packprobe/pending")).entryList(QDir::Files | QDir::Hidden),
              QStringList());
#endif
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledSaves, ::testing::ValuesIn(KillCases),
                         [](const auto &info) { return std::string(info.param.label); });
#endif

// ---------------------------------------------------------------------------
// --verify

TEST_F(ProgramTest, VerifyReportsEveryFileAndExitsByTheWorst)
{
    // SampleText(200000) is used for both the plain and the encrypted file.
    const QByteArray plain = SampleText(200000);
    const QByteArray gz = WriteGz(plain, PlainOptions());
    QDir().mkpath(path("set/sub"));
    writeFile("set/a.gz", gz);
    writeFile("set/sub/b.gze", WriteGz(plain, EncryptedOptions("pass word", 3)));
    // A nested folder is searched too: the gz at the top and the gze in sub are both checked with
    // the one password from standard input.
    EXPECT_EQ(run({"--verify", path("set"), "--password-stdin"}, "pass word\n"), ExitSuccess)
        << out.toStdString() << err.toStdString();
    QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    // Three lines: one per file plus the summary, which comes last.
    ASSERT_EQ(lines.size(), 3) << out.toStdString();
    EXPECT_TRUE(lines.last().startsWith("2 files: 2 intact")) << lines.last().toStdString();
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();

    // A third of the data followed by the last eight bytes: the trailer is present, but the data
    // ends too early, so the file shows as truncated.
    writeFile("set/sub/cut.gz", gz.left(gz.size() / 3) + gz.right(8));
    writeFile("password.txt", "wrong\n");
    // Two workers, JSON output and a password file with the wrong password; one failed file is
    // enough for an analysis error.
    EXPECT_EQ(run({"--verify", "-j", "2", "--json", path("set"), "--password-file", path("password.txt")}),
              ExitAnalysisError);
    lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    // Four lines: the three files in the set and a final summary object.
    ASSERT_EQ(lines.size(), 4) << out.toStdString();
    EXPECT_TRUE(out.contains("\"Decryption failed\"")) << out.toStdString();
    EXPECT_TRUE(out.contains("\"truncated\"")) << out.toStdString();
    EXPECT_TRUE(lines.last().startsWith("{\"summary\":")) << lines.last().toStdString();
}

#ifdef Q_OS_LINUX
// A folder that cannot be read is reported with the system's reason and
// fails the check, found below a folder or named itself. Mode 000 does not
// stop an administrator: run as root, the program runs as "nobody".
TEST_F(ProgramTest, VerifyReportsUnreadableFoldersWithTheirReason)
{
    const QByteArray gz = WriteGz(SampleText(2000), PlainOptions());
    writeFile("set/a.gz", gz);
    writeFile("set/locked/b.gz", gz);
    const QString locked = path("set/locked");
    // Clearing every permission bit makes the folder unreadable for an ordinary user.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    // As root, mode 000 does not stop reads, so the test folder is opened to others, HOME is moved
    // into it, and the child drops to group and user 65534 before the program starts; exit 125
    // marks a failed switch.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir()).constData(), 0755), 0);
        environment.insert("HOME", dir());
        childSetup = [] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(125);
        };
    } else if (QDir(locked).entryList(QDir::Files).contains("b.gz")) {
        GTEST_SKIP() << "mode 000 does not stop this user from reading the folder";
    }
    const QByteArray reason = SystemErrorText(EACCES).toUtf8();

    // Found below the named folder, the locked folder gets its own line with the system's EACCES
    // text, the one readable file is still counted, and the summary counts the unreadable folder.
    EXPECT_EQ(run({"--verify", path("set")}), ExitAnalysisError) << err.toStdString();
    EXPECT_TRUE(out.contains(locked.toUtf8() + ": Cannot read the folder: " + reason)) << out.toStdString();
    EXPECT_TRUE(out.contains("1 file: 1 intact")) << out.toStdString();
    EXPECT_TRUE(out.contains("; 1 folder could not be read")) << out.toStdString();

    // Named directly, the locked folder is reported the same way and is not treated as a folder
    // with no gz files.
    EXPECT_EQ(run({"--verify", locked}), ExitAnalysisError);
    EXPECT_TRUE(out.contains("Cannot read the folder: " + reason)) << out.toStdString();
    EXPECT_FALSE(err.contains("No .gz or .gze files found.")) << err.toStdString();

    EXPECT_EQ(run({"--verify", "--json", path("set")}), ExitAnalysisError);
    EXPECT_TRUE(out.contains("\"Cannot read the folder: " + reason + "\"")) << out.toStdString();
    // JSON output holds the reason as a string and a count under unreadable.
    EXPECT_TRUE(out.contains("\"unreadable\":1")) << out.toStdString();
    // Gives the owner access again so the folder and its file can be deleted afterwards.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
#endif

// Every count of the summary takes the form its number needs in the
// language: French writes 0 and 1 in the singular, 2 and more in the plural.
TEST_F(ProgramTest, VerifySummaryGivesEachCountItsOwnForm)
{
    const QByteArray gz = WriteGz(SampleText(1000), PlainOptions());
    writeFile("set/a.gz", gz);
    writeFile("set/b.gz", gz);
    // Two intact files and one cut in half give counts of 2, 1 and 0, so the plural, the singular
    // and the zero form each show.
    writeFile("set/cut.gz", gz.left(gz.size() / 2));
    EXPECT_EQ(run({"-lang:fr", "--verify", path("set")}), ExitAnalysisError);
    EXPECT_TRUE(out.contains("3 fichiers : 2 intacts, 1 tronqué, 0 divergent, 0 endommagé, 0 en échec ;"))
        << out.toStdString();
}

TEST_F(ProgramTest, VerifyUsageErrors)
{
    // Rejected in turn: no folder, zero workers, a number glued to -j that is not a number, -j
    // followed by an option word, --save with --verify, both password sources at once, and -j with
    // --report.
    EXPECT_EQ(run({"--verify"}), ExitUsage);
    EXPECT_EQ(run({"--verify", "-j", "0", dir()}), ExitUsage);
    EXPECT_EQ(run({"--verify", "-jx", dir()}), ExitUsage);
    EXPECT_EQ(run({"--verify", "-j", "--json", dir()}), ExitUsage);
    EXPECT_EQ(run({"--verify", dir(), "--save", path("x")}), ExitUsage);
    EXPECT_EQ(run({"--verify", dir(), "--password-stdin", "--password-file", path("p")}), ExitUsage);
    EXPECT_EQ(run({"-j", "2", "--report", path("a.gz")}), ExitUsage);
}

// A password file that cannot give a password stops the run before any file
// is looked at, instead of every encrypted file reporting "No password".
TEST_F(ProgramTest, PasswordFileThatCannotBeReadIsRefusedFirst)
{
    writeFile("set/a.gze", WriteGz(SampleText(1000), EncryptedOptions("pw", 1)));
    // A missing password file gives the usage exit code before any file is read, so standard
    // output stays empty.
    EXPECT_EQ(run({"--verify", path("set"), "--password-file", path("missing.txt")}), ExitUsage);
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    EXPECT_TRUE(err.contains("does not exist")) << err.toStdString();
    // A folder given as the password file is refused the same way, here with --report.
    EXPECT_EQ(run({"--report", path("set/a.gze"), "--password-file", path("set")}), ExitUsage);
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    EXPECT_TRUE(err.contains("is a folder")) << err.toStdString();
}

#ifdef Q_OS_UNIX
TEST_F(ProgramTest, VerifyStopsOnCtrlCWithASummaryAndLeavesNothing)
{
    QDir().mkpath(path("set"));
    QDir().mkpath(path("tmp"));
    const QByteArray zeros = ZerosGz(1);
    // 200 identical files named zeros000 to zeros199, zero-padded to three digits.
    for (int i = 0; i < 200; ++i)
        writeFile(QStringLiteral("set/zeros%1.gz").arg(i, 3, 10, QLatin1Char('0')), zeros);
    QProcess process;
    // This local environment hides the fixture's member; TMPDIR points to an empty folder so
    // leftover temporary files can be spotted.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", path("tmp"));
    process.setProcessEnvironment(environment);
    // One worker checks the files one by one, so the interrupt lands early in the run.
    process.start(program, {"--verify", "-j", "1", path("set")});
    ASSERT_TRUE(process.waitForStarted());
    // Interrupted once the first file is checked.
    QByteArray output;
    // Reads until the first full line, the first file's result, appears, or until no output
    // arrives for 60 seconds.
    while (!output.contains('\n') && process.waitForReadyRead(60000))
        output += process.readAllStandardOutput();
    ASSERT_TRUE(output.contains('\n'));
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    output += process.readAllStandardOutput();
    // The program handles SIGINT and ends normally with the analysis exit code instead of being
    // killed by the signal.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), ExitAnalysisError);
    const QStringList lines = QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts);
    // At least one file line plus the Interrupted line and the summary, yet fewer lines than the
    // 200 files, so the run stopped early.
    ASSERT_GE(lines.size(), 3) << output.toStdString();
    EXPECT_LT(lines.size(), 200) << output.toStdString();
    // The line before the last one, which is the summary, marks the interruption.
    EXPECT_TRUE(lines.at(lines.size() - 2).startsWith("Interrupted: ")) << output.toStdString();
    // The interrupted run leaves nothing in the temporary folder, hidden entries included.
    EXPECT_EQ(QDir(path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}
#endif
