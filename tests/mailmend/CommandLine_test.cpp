/*
 * Checks the command-line mode by calling RunCommandLine through a fixture that collects standard
 * output and error in strings, supplies typed answers, and fakes whether Thunderbird runs and
 * whether the user cancelled. Each case writes small mbox-style folder files into a temporary
 * directory, runs one or more command lines, and then checks the exit code, the printed text and
 * the folder bytes afterwards. Two parameterized suites cover terminal answers and --only lists. A
 * profile fixture builds a Thunderbird folder with profiles.ini to check how copies in other
 * folders are found. One case starts the built program without any display.
 */
#include "mailmend/core/CommandLine.h"
#include "mailmend/core/RecoveryJournal.h"

#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace mailmend;

using namespace foundation;
using namespace mailmend;

namespace {

class CommandLineTest : public TempDirTest
{
protected:
    // Runs one command line with "mailmend" added as argv[0] and returns its exit code. The out
    // and err strings then hold only this run's text. The monitor's cancel callback reads
    // `cancelled`. The running-Thunderbird callback ignores its argument and returns
    // `thunderbirdRuns`, so a case can flip either field between runs.
    int Run(const QStringList &arguments, const QString &input = QString(), bool interactive = false)
    {
        // Cleared first so that each expectation sees the text of the latest run alone, never
        // output left over from an earlier run in the same case.
        out.clear();
        err.clear();
        // QTextStream needs a pointer to a modifiable QString, so the const input is copied before
        // the stream is built on it.
        QString inputText = input;
        QTextStream outStream(&out), errStream(&err), inStream(&inputText);
        foundation::TFunctionMonitor monitor({}, [this] { return cancelled; });
        // The interactive flag decides whether recovery may ask questions on the streams or must
        // refuse without --yes.
        TCommandLineIo io{outStream, errStream, inStream, interactive,
                          [this](const QString &) { return thunderbirdRuns; }, &monitor};
        return RunCommandLine(QStringList{QStringLiteral("mailmend")} + arguments, io);
    }

    // Whatever RunCommandLine writes to its output and error streams during the last Run call.
    QString out, err;
    // Value returned by the "is Thunderbird running" callback; several cases set it to true to
    // check refusals and read-only modes.
    bool thunderbirdRuns = false;
    // Returned by the monitor's cancel callback; setting it before Run makes the command stop as
    // if Ctrl+C had been pressed.
    bool cancelled = false;
};

// The two texts differ only in the last status digit, 9 before recovery and 1 after it, so
// checking the whole file shows whether the one mail was recovered.
const QByteArray OneDeleted = "From a\nX-Mozilla-Status: 0009\n";
const QByteArray OneRecovered = "From a\nX-Mozilla-Status: 0001\n";

// With no arguments, or with window-only options, Run returns NoCommandLineMode. Every malformed
// line returns ExitUsage and prints the usage text on err: a mode without a folder, an option that
// does not fit the mode, a missing value, two modes at once, a folder with no mode, and --only
// with more than one folder.
TEST_F(CommandLineTest, UsageAndModes)
{
    EXPECT_EQ(Run({}), NoCommandLineMode);
    EXPECT_EQ(Run({QStringLiteral("-lang:de"), QStringLiteral("-portable")}), NoCommandLineMode);
    EXPECT_EQ(Run({QStringLiteral("--help")}), ExitOk);
    EXPECT_TRUE(out.contains(QStringLiteral("--recover [--unread] [--yes] [--only LIST] [--lost-only] FOLDER...")));
    EXPECT_TRUE(out.contains(QStringLiteral("--list-deleted [FOLDER...] [--json] [--profile NAME]")));
    EXPECT_TRUE(out.contains(QStringLiteral("--scan [FOLDER...] [--profile NAME]")));
    EXPECT_EQ(Run({QStringLiteral("--version")}), ExitOk);
    // MP_VERSION is pasted into the literal, so the expected line follows the build's version.
    EXPECT_EQ(out, QStringLiteral("mailmend " MP_VERSION "\n"));
    for (const QStringList &bad : {QStringList{QStringLiteral("--bogus")}, QStringList{QStringLiteral("--recover")},
                                   QStringList{QStringLiteral("--scan"), QStringLiteral("--lost-only")},
                                   QStringList{QStringLiteral("--list-profiles"), QStringLiteral("--profile"),
                                               QStringLiteral("x")},
                                   QStringList{QStringLiteral("--scan"), QStringLiteral("--profile")},
                                   QStringList{QStringLiteral("--scan"), QStringLiteral("--recover"), QStringLiteral("x")},
                                   QStringList{QStringLiteral("Inbox")},
                                   QStringList{QStringLiteral("--scan"), QStringLiteral("--json"), QStringLiteral("x")},
                                   QStringList{QStringLiteral("--list-deleted"), QStringLiteral("--only"), QStringLiteral("1"),
                                               QStringLiteral("x")},
                                   QStringList{QStringLiteral("--recover"), QStringLiteral("--yes"), QStringLiteral("--only"),
                                               QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("y")},
                                   QStringList{QStringLiteral("--list-profiles"), QStringLiteral("--thunderbird")}}) {
        // The joined arguments are streamed into the failure message, so a failing entry of the
        // list is named.
        EXPECT_EQ(Run(bad), ExitUsage) << bad.join(u' ').toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Usage:")));
    }
}

// HasCommandLineMode only looks at the argument list, with no I/O. A --thunderbird option alone
// still leaves the window in charge, while an unknown option or a bare folder name picks the
// command line so it can be answered with a usage error.
TEST(CommandLineMode, IsDecidedFromTheArgumentsAlone)
{
    const auto has = [](const QStringList &arguments) {
        return HasCommandLineMode(QStringList{QStringLiteral("mailmend")} + arguments);
    };
    EXPECT_FALSE(has({}));
    EXPECT_FALSE(has({QStringLiteral("-lang:de"), QStringLiteral("-portable")}));
    EXPECT_FALSE(has({QStringLiteral("--thunderbird"), QStringLiteral("/tb")}));
    EXPECT_TRUE(has({QStringLiteral("--help")}));
    EXPECT_TRUE(has({QStringLiteral("--version")}));
    EXPECT_TRUE(has({QStringLiteral("--list-profiles")}));
    EXPECT_TRUE(has({QStringLiteral("--scan"), QStringLiteral("Inbox")}));
    // Bad usage is answered on the command line, not with the window.
    EXPECT_TRUE(has({QStringLiteral("--bogus")}));
    EXPECT_TRUE(has({QStringLiteral("Inbox")}));
}

// Neither profile carries Default=1, yet the home profile is marked with "* " and shown as
// "Default user (home)". Each row gives the name, the path with the Thunderbird folder written as
// <Thunderbird>, and the absolute folder.
TEST_F(CommandLineTest, ListProfiles)
{
    writeFile(QStringLiteral("tb/profiles.ini"),
              "[Profile0]\nName=work\nPath=Profiles/w.work\n[Profile1]\nName=home\nPath=Profiles/h.default\n");
    QDir(dir()).mkpath(QStringLiteral("tb/Profiles/w.work"));
    QDir(dir()).mkpath(QStringLiteral("tb/Profiles/h.default"));
    EXPECT_EQ(Run({QStringLiteral("--list-profiles"), QStringLiteral("--thunderbird"), path(QStringLiteral("tb"))}), ExitOk);
    const QString tb = path(QStringLiteral("tb/"));
    EXPECT_EQ(out, QStringLiteral("  Profile\tPath\tFolder\n")
                       + QStringLiteral("  work\t<Thunderbird>/Profiles/w.work\t") + tb + QStringLiteral("Profiles/w.work\n")
                       + QStringLiteral("* Default user (home)\t<Thunderbird>/Profiles/h.default\t") + tb
                       + QStringLiteral("Profiles/h.default\n"));

    // The "--thunderbird=value" form is accepted too. A folder without profiles.ini is a run
    // failure (ExitFailed), not a usage error.
    EXPECT_EQ(Run({QStringLiteral("--list-profiles"), QStringLiteral("--thunderbird=") + path(QStringLiteral("none"))}), ExitFailed);
    EXPECT_TRUE(err.startsWith(QStringLiteral("No Thunderbird profiles found!")));

    // When --thunderbird is the last argument there is no value to take, so this is ExitUsage with
    // its own message.
    EXPECT_EQ(Run({QStringLiteral("--list-profiles"), QStringLiteral("--thunderbird")}), ExitUsage);
    EXPECT_TRUE(err.startsWith(QStringLiteral("Option --thunderbird needs a value.\n")));
}

// An escape character and a tab in a profile name are printed as \x1B and \x09. This keeps
// terminal control codes out of the output and keeps each row on one line.
TEST_F(CommandLineTest, ProfileNamesWithControlCharactersStayOnOneLine)
{
    writeFile(QStringLiteral("tb/profiles.ini"),
              "[Profile0]\nName=a\x1b[31mred\tb\nPath=Profiles/x\n[Profile1]\nName=other\nPath=Profiles/y\nDefault=1\n");
    QDir(dir()).mkpath(QStringLiteral("tb/Profiles/x"));
    QDir(dir()).mkpath(QStringLiteral("tb/Profiles/y"));
    EXPECT_EQ(Run({QStringLiteral("--list-profiles"), QStringLiteral("--thunderbird"), path(QStringLiteral("tb"))}), ExitOk);
    EXPECT_TRUE(out.contains(QStringLiteral("\n  a\\x1B[31mred\\x09b\t<Thunderbird>/Profiles/x\t"))) << out.toStdString();
    // Three newlines: one header line plus one line for each of the two profiles.
    EXPECT_EQ(out.count(u'\n'), 3);
}

// A missing folder is reported on err while the others are still scanned, so the exit is
// ExitFailed. The inbox given twice is scanned once, and --scan leaves the file bytes unchanged.
TEST_F(CommandLineTest, ScanWritesNothing)
{
    const QString inbox = writeFile(QStringLiteral("Inbox"), OneDeleted);
    const QString trash = writeFile(QStringLiteral("Trash"), "");
    EXPECT_EQ(Run({QStringLiteral("--scan"), inbox, path(QStringLiteral("missing")), trash, inbox}), ExitFailed);
    EXPECT_EQ(out, QStringLiteral("Mailfolder: \"Inbox\"\n1 deleted mail found\nMailfolder: \"Trash\"\nNo deleted mails found\n"));
    EXPECT_TRUE(err.startsWith(QStringLiteral("Cannot open file \"") + path(QStringLiteral("missing"))));
    EXPECT_EQ(readFile(inbox), OneDeleted);
}

// A folder with no status header has no deleted mails. The inbox named twice is recovered once,
// and with --yes nothing is written to err.
TEST_F(CommandLineTest, RecoverWithYes)
{
    const QString inbox = writeFile(QStringLiteral("Inbox"), OneDeleted);
    const QString trash = writeFile(QStringLiteral("Trash"), "From b\n");
    EXPECT_EQ(Run({QStringLiteral("--recover"), QStringLiteral("--yes"), trash, inbox, inbox}), ExitOk);
    EXPECT_EQ(out, QStringLiteral("Mailfolder: \"Trash\"\nNo deleted mails found\n"
                                  "Mailfolder: \"Inbox\" - 1 deleted mail was recovered\n"));
    EXPECT_EQ(err, QString());
    EXPECT_EQ(readFile(inbox), OneRecovered);

    // Writing the deleted state back resets the folder. With --unread the last status digit
    // becomes 0 instead of 1.
    writeFile(QStringLiteral("Inbox"), OneDeleted);
    EXPECT_EQ(Run({QStringLiteral("--recover"), QStringLiteral("--yes"), QStringLiteral("--unread"), inbox}), ExitOk);
    EXPECT_EQ(readFile(inbox), QByteArray("From a\nX-Mozilla-Status: 0000\n"));
}

// Saving as files only reads the folder: it works while Thunderbird runs,
// and says how many mails went where.
TEST_F(CommandLineTest, ExportSavesFilesWhileThunderbirdRuns)
{
    // Two deleted mails whose subjects become the file names one.eml and two.eml. Export only
    // reads the folder, so it is allowed even though thunderbirdRuns is true.
    const QByteArray twoDeleted = "From a\nX-Mozilla-Status: 0009\nSubject: one\n\nbody\n"
                                  "From b\nX-Mozilla-Status: 0009\nSubject: two\n\nbody\n";
    const QString inbox = writeFile(QStringLiteral("Inbox"), twoDeleted);
    const QString target = path(QStringLiteral("out"));
    thunderbirdRuns = true;
    EXPECT_EQ(Run({QStringLiteral("--export"), target, inbox}), ExitOk) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("Mailfolder: \"Inbox\" - 2 mails were saved in \"") + QDir::toNativeSeparators(target)
                       + QStringLiteral("\"\n"));
    // The saved file leaves out the mbox "From a" separator line and carries status 0001, while
    // the folder itself keeps 0009.
    EXPECT_EQ(readFile(target + QStringLiteral("/one.eml")), QByteArray("X-Mozilla-Status: 0001\nSubject: one\n\nbody\n"));
    EXPECT_EQ(readFile(inbox), twoDeleted);

    // Exporting mail 2 again into the same target: two.eml already exists, so the new file gets
    // the suffix " (2)", and mail 1 is not written a second time.
    EXPECT_EQ(Run({QStringLiteral("--export=") + target, QStringLiteral("--only"), QStringLiteral("2"), inbox}), ExitOk);
    EXPECT_TRUE(out.contains(QStringLiteral("1 mail was saved")));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/two (2).eml")));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/one (2).eml")));
}

// Mail 2 is HTML only, with a RFC 2047 encoded subject, a script and a remote image. --show prints
// the From, To and Subject headers and a note, then the text alone: the script content and the
// image are dropped, leaving "twelve". The folder is left as it was.
TEST_F(CommandLineTest, ShowPrintsOneDeletedMail)
{
    const QByteArray folderText = "From a\nX-Mozilla-Status: 0009\nFrom: Anna <anna@example.org>\nSubject: first\n\n"
                                  "first text\n"
                                  "From b\nX-Mozilla-Status: 0009\nFrom: Bob <bob@example.org>\nTo: carl@example.org\n"
                                  "Subject: =?UTF-8?Q?zw=C3=B6lf?=\nContent-Type: text/html\n\n<p>twelve <script>x()</script>"
                                  "<img src=\"http://remote.example/i.png\"></p>\n";
    const QString inbox = writeFile(QStringLiteral("Inbox"), folderText);
    thunderbirdRuns = true;
    EXPECT_EQ(Run({QStringLiteral("--show"), QStringLiteral("2"), inbox}), ExitOk) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("From: Bob <bob@example.org>\nTo: carl@example.org\nSubject: zwölf\n\n"
                                  "[This mail has only HTML. Its text is shown; nothing it refers to was loaded.]\n\n"
                                  "twelve\n"));
    EXPECT_EQ(readFile(inbox), folderText);
    // A plain-text mail is printed with no note, and the "--show=1" form is accepted.
    EXPECT_EQ(Run({QStringLiteral("--show=1"), inbox}), ExitOk);
    EXPECT_EQ(out, QStringLiteral("From: Anna <anna@example.org>\nSubject: first\n\nfirst text\n"));

    // Each of these is a usage error: number 3 when the folder has only two mails, a range, a
    // non-number, no folder, two folders, and --show combined with --json or --scan.
    for (const QStringList &bad :
         {QStringList{QStringLiteral("--show"), QStringLiteral("3"), inbox},
          QStringList{QStringLiteral("--show"), QStringLiteral("1-2"), inbox},
          QStringList{QStringLiteral("--show"), QStringLiteral("x"), inbox},
          QStringList{QStringLiteral("--show"), QStringLiteral("1")},
          QStringList{QStringLiteral("--show"), QStringLiteral("1"), inbox, inbox + "2"},
          QStringList{QStringLiteral("--show"), QStringLiteral("1"), QStringLiteral("--json"), inbox},
          QStringList{QStringLiteral("--show"), QStringLiteral("1"), QStringLiteral("--scan"), inbox}}) {
        EXPECT_EQ(Run(bad), ExitUsage) << bad.join(u' ').toStdString();
        EXPECT_FALSE(err.isEmpty());
    }
    // A well-formed command whose folder cannot be opened fails with ExitFailed instead of
    // ExitUsage.
    EXPECT_EQ(Run({QStringLiteral("--show"), QStringLiteral("1"), path(QStringLiteral("missing"))}), ExitFailed);
}

TEST_F(CommandLineTest, UndoPutsTheLastRecoveryBack)
{
    // The journal folder is emptied first, so a recovery left over from another case cannot be the
    // one that is undone.
    QDir(JournalFolder()).removeRecursively();
    const QString inbox = writeFile(QStringLiteral("Inbox"), OneDeleted);
    EXPECT_EQ(Run({QStringLiteral("--recover"), QStringLiteral("--yes"), inbox}), ExitOk);
    EXPECT_EQ(readFile(inbox), OneRecovered);
    thunderbirdRuns = true;
    // Undo writes the folder back, so it refuses while Thunderbird runs and leaves the recovered
    // state in place.
    EXPECT_EQ(Run({QStringLiteral("--undo"), inbox}), ExitFailed);
    EXPECT_EQ(err, QStringLiteral("Thunderbird is still running - undo aborted!\n"));
    EXPECT_EQ(readFile(inbox), OneRecovered);
    thunderbirdRuns = false;
    EXPECT_EQ(Run({QStringLiteral("--undo"), inbox}), ExitOk) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("Mailfolder: \"Inbox\" - 1 mail was put back as it was\n"));
    EXPECT_EQ(readFile(inbox), OneDeleted);
    // After the one recovery has been undone there is nothing left to undo. A second folder, or
    // --yes, makes --undo a usage error.
    EXPECT_EQ(Run({QStringLiteral("--undo")}), ExitFailed);
    EXPECT_EQ(err, QStringLiteral("There is no recovery to undo.\n"));
    EXPECT_EQ(Run({QStringLiteral("--undo"), inbox, path(QStringLiteral("other"))}), ExitUsage);
    EXPECT_EQ(Run({QStringLiteral("--undo"), QStringLiteral("--yes")}), ExitUsage);
}

// Every malformed export is rejected before anything is written. That includes --only 2 when the
// folder holds one mail, and options that belong to recovery. The file check after the loop
// confirms it.
TEST_F(CommandLineTest, ExportUsageErrors)
{
    const QString inbox = writeFile(QStringLiteral("Inbox"), OneDeleted);
    const QString target = path(QStringLiteral("out"));
    for (const QStringList &bad :
         {QStringList{QStringLiteral("--export")}, QStringList{QStringLiteral("--export"), target},
          QStringList{QStringLiteral("--export"), target, QStringLiteral("--unread"), inbox},
          QStringList{QStringLiteral("--export"), target, QStringLiteral("--recover"), inbox},
          QStringList{QStringLiteral("--export"), target, QStringLiteral("--only"), QStringLiteral("1"), inbox, inbox + "2"},
          QStringList{QStringLiteral("--export"), target, QStringLiteral("--only"), QStringLiteral("x"), inbox},
          QStringList{QStringLiteral("--export"), target, QStringLiteral("--only"), QStringLiteral("2"), inbox}}) {
        EXPECT_EQ(Run(bad), ExitUsage) << bad.join(u' ').toStdString();
        EXPECT_FALSE(err.isEmpty());
    }
    // A mail without a subject is saved as "Mail 1.eml", so this name shows whether any export
    // happened.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/Mail 1.eml")));
    // A missing folder makes the run fail, yet the inbox named after it is still exported.
    // Recovery instead stops at the first error.
    EXPECT_EQ(Run({QStringLiteral("--export"), target, path(QStringLiteral("missing")), inbox}), ExitFailed);
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/Mail 1.eml")));
}

#ifdef Q_OS_WIN
// The forms a Windows user may give a folder in: with its drive letter, in
// the "\\?\" form, and below a folder deeper than MAX_PATH.
TEST_F(CommandLineTest, WindowsRecoverThroughDriveLetterAndLongNames)
{
    // The path is lengthened until it is at least 280 characters long, beyond the Windows MAX_PATH
    // limit of 260, to check long-path handling.
    QString deep = QStringLiteral("deep");
    while (path(deep).size() < 280)
        deep += QStringLiteral("/a-rather-long-folder-name");
    const QString inboxes[] = {path(QStringLiteral("Inbox")), path(deep + QStringLiteral("/Inbox"))};
    for (const QString &inbox : inboxes) {
        const QString native = QDir::toNativeSeparators(inbox);
        // Each folder is given once in native form and once with the "\\?\" prefix, so four
        // recoveries run in all.
        for (const QString &given : {native, QStringLiteral("\\\\?\\") + native}) {
            // The folder and its .msf index are written again before every run, because the run
            // before recovered the mail and removed the index.
            writeFile(QDir(dir()).relativeFilePath(inbox), OneDeleted);
            writeFile(QDir(dir()).relativeFilePath(inbox) + QStringLiteral(".msf"), "index");
            EXPECT_EQ(Run({QStringLiteral("--recover"), QStringLiteral("--yes"), given}), ExitOk)
                << given.toStdString() << ": " << err.toStdString();
            EXPECT_EQ(out, QStringLiteral("Mailfolder: \"Inbox\" - 1 deleted mail was recovered\n"));
            EXPECT_EQ(readFile(inbox), OneRecovered) << given.toStdString();
            // A successful recovery removes the folder's .msf index file.
            EXPECT_FALSE(QFileInfo::exists(inbox + QStringLiteral(".msf"))) << given.toStdString();
        }
    }
}
#endif

// Without a terminal, recovery needs --yes, and the error names it. With --yes but Thunderbird
// running it aborts with ExitFailed and writes nothing.
TEST_F(CommandLineTest, RecoverRefusesWithoutTerminalOrWhileThunderbirdRuns)
{
    const QString inbox = writeFile(QStringLiteral("Inbox"), OneDeleted);
    EXPECT_EQ(Run({QStringLiteral("--recover"), inbox}), ExitUsage);
    EXPECT_TRUE(err.contains(QStringLiteral("--yes")));
    thunderbirdRuns = true;
    EXPECT_EQ(Run({QStringLiteral("--recover"), QStringLiteral("--yes"), inbox}), ExitFailed);
    EXPECT_EQ(err, QStringLiteral("Thunderbird is still running - recovery aborted!\n"));
    EXPECT_EQ(readFile(inbox), OneDeleted);
}

// The missing folder comes first, and the error stops the run before the inbox is reached, so the
// inbox stays deleted.
TEST_F(CommandLineTest, ErrorEndsTheRun)
{
    const QString inbox = writeFile(QStringLiteral("Inbox"), OneDeleted);
    EXPECT_EQ(Run({QStringLiteral("--recover"), QStringLiteral("--yes"), path(QStringLiteral("missing")), inbox}), ExitFailed);
    EXPECT_EQ(readFile(inbox), OneDeleted);
}

// One scripted terminal session: the lines typed at the recovery prompt and the outcome expected.
struct TAnswerCase
{
    // Also used as the suffix of the generated case name.
    const char *name;
    const char *input; // typed answers
    int exitCode;
    // Whether the folder should end with the mail recovered.
    bool recovered;
};

// The prompt offers "1 = Yes, 2 = Skip, 0 = Cancel" with 1 as default. An answer can be the
// number, the caption word, the caption's first letter or an empty line. Input that fits nothing,
// such as "junk" or "9", is asked again. End of input counts as cancel.
constexpr TAnswerCase AnswerCases[] = {
    {"YesByNumber", "1\n", ExitOk, true},
    {"YesByCaption", "junk\nyes\n", ExitOk, true},
    {"YesByEnter", "\n", ExitOk, true},
    {"YesByLetter", "Y\n", ExitOk, true},
    {"SkipByLetter", "s\n", ExitOk, false},
    {"Skip", "2\n", ExitOk, false},
    {"Cancel", "0\n", ExitCancelled, false},
    {"CancelByLetter", "9\nc\n", ExitCancelled, false},
    {"EndOfInput", "", ExitCancelled, false},
};

class CommandLineAnswers : public CommandLineTest, public ::testing::WithParamInterface<TAnswerCase>
{
};

// In interactive mode the folder heading, the count and the prompt go to err. The final cancel
// message appears exactly when the expected exit is ExitCancelled.
TEST_P(CommandLineAnswers, OnTheTerminal)
{
    const QString inbox = writeFile(QStringLiteral("Inbox"), OneDeleted);
    EXPECT_EQ(Run({QStringLiteral("--recover"), inbox}, QLatin1String(GetParam().input), true), GetParam().exitCode);
    EXPECT_TRUE(err.startsWith(QStringLiteral("Mailfolder: \"Inbox\"\n1 deleted mail found\nStart recovery?\n"
                                              "1 = Yes, 2 = Skip, 0 = Cancel [1]: ")))
        << err.toStdString();
    EXPECT_EQ(err.endsWith(QStringLiteral("Cancelled by the user.\n")), GetParam().exitCode == ExitCancelled);
    EXPECT_EQ(readFile(inbox), GetParam().recovered ? OneRecovered : OneDeleted);
}

// The case's name field becomes the gtest name, such as
// Answers/CommandLineAnswers.OnTheTerminal/Skip.
INSTANTIATE_TEST_SUITE_P(Answers, CommandLineAnswers, ::testing::ValuesIn(AnswerCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Thunderbird keeps running, so after "y" the user is asked to close it. "c" fits both Continue
// and Cancel, so the prompt is printed again, and "1" continues. Because Thunderbird is still
// running the recovery aborts with ExitFailed.
TEST_F(CommandLineTest, CloseRequestSaysType)
{
    const QString inbox = writeFile(QStringLiteral("Inbox"), OneDeleted);
    thunderbirdRuns = true;
    EXPECT_EQ(Run({QStringLiteral("--recover"), inbox}, QStringLiteral("y\nc\n1\n"), true), ExitFailed);
    EXPECT_TRUE(err.contains(QStringLiteral("Please close the running Thunderbird application\n"
                                            "and then type \"Continue\" to start the recovery!\n"
                                            "1 = Continue, 0 = Cancel [1]: 1 = Continue, 0 = Cancel [1]: ")))
        << err.toStdString(); // "c" fits both captions and is asked again
    EXPECT_TRUE(err.endsWith(QStringLiteral("Thunderbird is still running - recovery aborted!\n")));
    EXPECT_EQ(readFile(inbox), OneDeleted);
}

// With the cancel flag set before the run, recovery and scan both stop at once with ExitCancelled.
// Only the cancel message is printed, and the folder is untouched.
TEST_F(CommandLineTest, CtrlCSaysCancelled)
{
    const QString inbox = writeFile(QStringLiteral("Inbox"), OneDeleted);
    cancelled = true;
    EXPECT_EQ(Run({QStringLiteral("--recover"), QStringLiteral("--yes"), inbox}), ExitCancelled);
    EXPECT_EQ(err, QStringLiteral("Cancelled by the user.\n"));
    EXPECT_EQ(Run({QStringLiteral("--scan"), inbox}), ExitCancelled);
    EXPECT_EQ(err, QStringLiteral("Cancelled by the user.\n"));
    EXPECT_EQ(readFile(inbox), OneDeleted);
}

// Three mails. Mail 1 is deleted (0009) and has a date, a sender and an encoded subject. Mail 2 is
// not deleted (0001). Mail 3 is deleted with status 0008, has no date or sender, and has a tab in
// its subject.
const QByteArray ThreeMails = "From a\nDate: Tue, 5 Mar 2024 09:15:00 +0100\nFrom: Ann <ann@example.org>\n"
                              "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\nX-Mozilla-Status: 0009\n\nbody\n"
                              "From b\nSubject: kept\nX-Mozilla-Status: 0001\n\n"
                              "From c\nSubject: tab\there\nX-Mozilla-Status: 0008\n\n";

// Rows number mails by their place among all mails in the folder, so the deleted ones are 1 and 3.
// Dates are ISO with offset, missing headers leave empty fields, and the tab is escaped. Size is
// the byte count up to the next mail or to the end.
TEST_F(CommandLineTest, ListDeletedAsTable)
{
    const QString inbox = writeFile(QStringLiteral("Inbox"), ThreeMails);
    EXPECT_EQ(Run({QStringLiteral("--list-deleted"), inbox}), ExitOk);
    // Offset of mail 3; since it is the last mail, its size is the file length minus this offset.
    const qint64 second = ThreeMails.indexOf("From c");
    EXPECT_EQ(out, QStringLiteral("Number\tDate\tFrom\tSubject\tSize\tCopies in\n"
                                  "1\t2024-03-05T09:15:00+01:00\tAnn <ann@example.org>\tGrüße\t")
                       + QString::number(ThreeMails.indexOf("From b")) + QStringLiteral("\t\n3\t\t\ttab\\x09here\t")
                       + QString::number(ThreeMails.size() - second) + QStringLiteral("\t\n"));
    EXPECT_EQ(readFile(inbox), ThreeMails);

    const QString trash = writeFile(QStringLiteral("Trash"), "");
    // With several folders, each table follows its own "Mailfolder" line and is ended by a blank
    // line, even when the folder has no deleted mails.
    EXPECT_EQ(Run({QStringLiteral("--list-deleted"), trash, inbox}), ExitOk);
    EXPECT_TRUE(out.startsWith(QStringLiteral("Mailfolder: \"Trash\"\nNumber\tDate\tFrom\tSubject\tSize\tCopies in\n\n"
                                              "Mailfolder: \"Inbox\"\nNumber\t")))
        << out.toStdString();
}

// A single folder gives a JSON array of mails. Several folders give an object keyed by each folder
// as given on the command line, with an empty array for a folder without deleted mails.
TEST_F(CommandLineTest, ListDeletedAsJson)
{
    const QString inbox = writeFile(QStringLiteral("Inbox"), ThreeMails);
    EXPECT_EQ(Run({QStringLiteral("--list-deleted"), QStringLiteral("--json"), inbox}), ExitOk);
    const QJsonArray mails = QJsonDocument::fromJson(out.toUtf8()).array();
    ASSERT_EQ(mails.size(), 2);
    const QJsonObject first = mails[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("number")).toInteger(), 1);
    EXPECT_EQ(first.value(QStringLiteral("offset")).toInteger(), 0);
    EXPECT_EQ(first.value(QStringLiteral("date")).toString(), QStringLiteral("2024-03-05T09:15:00+01:00"));
    EXPECT_EQ(first.value(QStringLiteral("from")).toString(), QStringLiteral("Ann <ann@example.org>"));
    EXPECT_EQ(first.value(QStringLiteral("subject")).toString(), QStringLiteral("Grüße"));
    EXPECT_EQ(first.value(QStringLiteral("size")).toInteger(), ThreeMails.indexOf("From b"));
    EXPECT_EQ(first.value(QStringLiteral("status")).toString(), QStringLiteral("0009"));
    const QJsonObject second = mails[1].toObject();
    // A missing Date header gives JSON null rather than an empty string.
    EXPECT_TRUE(second.value(QStringLiteral("date")).isNull());
    EXPECT_EQ(second.value(QStringLiteral("offset")).toInteger(), ThreeMails.indexOf("From c"));
    // Unlike the table, JSON keeps the raw tab and leaves its escaping to the JSON encoding.
    EXPECT_EQ(second.value(QStringLiteral("subject")).toString(), QStringLiteral("tab\there"));
    EXPECT_EQ(second.value(QStringLiteral("status")).toString(), QStringLiteral("0008"));

    const QString trash = writeFile(QStringLiteral("Trash"), "");
    EXPECT_EQ(Run({QStringLiteral("--list-deleted"), QStringLiteral("--json"), inbox, trash}), ExitOk);
    const QJsonObject byFolder = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_EQ(byFolder.value(inbox).toArray().size(), 2);
    EXPECT_TRUE(byFolder.value(trash).isArray());
    EXPECT_EQ(byFolder.value(trash).toArray().size(), 0);
}

// One --only list run against a four-mail folder, with the status digits and exit code expected
// afterwards.
struct TOnlyCase
{
    const char *name;
    const char *list;
    int exitCode;
    // The last status digit of mails a, c and d, in that order.
    const char *digits; // the status digits of the three deleted mails afterwards
    const char *named;  // what the error message quotes ("" when it succeeds)
};

// Example: "1, 3-4" recovers a, c and d, so their digits go 9→1, 9→1 and 8→0, giving "110". Spaces
// after commas are accepted, repeats are harmless, and non-deleted mail 2 is skipped inside a
// range. Any invalid part rejects the whole list before anything is written, so "998" stays.
constexpr TOnlyCase OnlyCases[] = {
    // Numbers are places among all four mails; mail 2 is not deleted.
    {"One", "3", ExitOk, "918", ""},
    {"RangeAndNumber", "1, 3-4", ExitOk, "110", ""},
    {"RangeOverAMailThatIsNotDeleted", "1-3", ExitOk, "118", ""},
    {"NotDeleted", "2", ExitOk, "998", ""},
    {"Repeated", "4,4", ExitOk, "990", ""},
    {"MissingNumber", "2,5", ExitUsage, "998", "number 5"},
    {"Zero", "0", ExitUsage, "998", "\"0\""},
    {"BackwardRange", "3-2", ExitUsage, "998", "\"3-2\""},
    {"NotANumber", "1,two", ExitUsage, "998", "\"two\""},
    {"EmptyPart", "1,,3", ExitUsage, "998", "\"1,,3\""},
    {"Empty", "", ExitUsage, "998", "--only needs a value"},
};

class CommandLineOnly : public CommandLineTest, public ::testing::WithParamInterface<TOnlyCase>
{
};

// Every case runs recovery with --yes on the same four-mail folder and then reads the resulting
// status digits back.
TEST_P(CommandLineOnly, RecoversTheListedMails)
{
    const QByteArray input = "From a\nX-Mozilla-Status: 0009\n\nFrom b\nX-Mozilla-Status: 0001\n\n"
                             "From c\nX-Mozilla-Status: 0009\n\nFrom d\nX-Mozilla-Status: 0008\n";
    const QString inbox = writeFile(QStringLiteral("Inbox"), input);
    EXPECT_EQ(Run({QStringLiteral("--recover"), QStringLiteral("--yes"), QStringLiteral("--only"),
                   QLatin1String(GetParam().list), inbox}),
              GetParam().exitCode)
        << err.toStdString();
    const QByteArray after = readFile(inbox);
    QByteArray digits;
    // Recovery changes one digit in place, so offsets in `after` match those in `input`. "From
    // a\n" is 7 bytes, so searching from at+7 finds the newline that ends the status line, and the
    // byte just before it is the last status digit.
    for (const qsizetype at : {input.indexOf("From a"), input.indexOf("From c"), input.indexOf("From d")})
        digits.append(after[after.indexOf('\n', at + 7) - 1]);
    EXPECT_EQ(digits, QByteArray(GetParam().digits));
    // The quoted part of the message is only checked for usage errors; successful cases have an
    // empty `named`.
    if (GetParam().exitCode == ExitUsage) {
        EXPECT_TRUE(err.contains(QLatin1String(GetParam().named))) << err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, CommandLineOnly, ::testing::ValuesIn(OnlyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Mail numbers keep their place in the folder as mails are recovered. This is why repeating an
// interrupted "--only 3" cannot recover a different mail.
TEST_F(CommandLineTest, NumbersStayAcrossPartialRecoveries)
{
    const QByteArray input = "From a\nX-Mozilla-Status: 0009\n\nFrom b\nX-Mozilla-Status: 0001\n\n"
                             "From c\nX-Mozilla-Status: 0009\n\nFrom d\nX-Mozilla-Status: 0009\n";
    const QString inbox = writeFile(QStringLiteral("Inbox"), input);
    const auto listedNumbers = [&] {
        EXPECT_EQ(Run({QStringLiteral("--list-deleted"), inbox}), ExitOk);
        QStringList numbers;
        // mid(1) drops the header row; the first tab field of every remaining row is the mail
        // number.
        for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts).mid(1))
            numbers.append(line.section(u'\t', 0, 0));
        return numbers;
    };
    EXPECT_EQ(listedNumbers(), (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")}));
    const auto recoverOnly = [&](const QString &list) {
        return Run({QStringLiteral("--recover"), QStringLiteral("--yes"), QStringLiteral("--only"), list, inbox});
    };
    EXPECT_EQ(recoverOnly(QStringLiteral("3")), ExitOk);
    // "1 of 3" counts the recovered mails against every deleted mail in the folder, not against
    // the list that was given.
    EXPECT_EQ(out, QStringLiteral("Mailfolder: \"Inbox\" - 1 of 3 deleted mails was recovered\n"));
    EXPECT_EQ(listedNumbers(), (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
    // The same command again (as after an interruption) recovers no other
    // mail: mail 3 is no longer deleted.
    EXPECT_EQ(recoverOnly(QStringLiteral("3")), ExitOk);
    EXPECT_EQ(listedNumbers(), (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
    EXPECT_EQ(recoverOnly(QStringLiteral("4")), ExitOk);
    EXPECT_EQ(out, QStringLiteral("Mailfolder: \"Inbox\" - 1 of 2 deleted mails was recovered\n"));
    EXPECT_EQ(listedNumbers(), QStringList{QStringLiteral("1")});
    EXPECT_EQ(readFile(inbox), QByteArray("From a\nX-Mozilla-Status: 0009\n\nFrom b\nX-Mozilla-Status: 0001\n\n"
                                          "From c\nX-Mozilla-Status: 0001\n\nFrom d\nX-Mozilla-Status: 0001\n"));
}

// The escape character in the folder name is printed as \x1B in scan and recovery output. The
// check on err makes sure no raw escape character gets through there either.
TEST_F(CommandLineTest, FolderNamesWithControlCharactersAreEscaped)
{
    const QString inbox = writeFile(QStringLiteral("In\x1b[2Jbox"), OneDeleted);
    EXPECT_EQ(Run({QStringLiteral("--scan"), inbox}), ExitOk);
    EXPECT_EQ(out, QStringLiteral("Mailfolder: \"In\\x1B[2Jbox\"\n1 deleted mail found\n"));
    EXPECT_EQ(Run({QStringLiteral("--recover"), QStringLiteral("--yes"), inbox}), ExitOk);
    EXPECT_EQ(out, QStringLiteral("Mailfolder: \"In\\x1B[2Jbox\" - 1 deleted mail was recovered\n"));
    EXPECT_FALSE(err.contains(QChar(0x1b))) << err.toStdString();
}

} // namespace

namespace {

// A folder below ImapMail gets an IMAP warning on err. With --yes the answer chosen is "Skip", so
// the file stays deleted.
TEST_F(CommandLineTest, ImapFolderIsAnnouncedAndYesSkipsIt)
{
    QDir(dir()).mkpath(QStringLiteral("p/ImapMail/imap.example.org"));
    const QString folder = writeFile(QStringLiteral("p/ImapMail/imap.example.org/INBOX"), OneDeleted);
    EXPECT_EQ(Run({QStringLiteral("--recover"), QStringLiteral("--yes"), folder}), ExitOk);
    EXPECT_TRUE(err.contains(QStringLiteral("IMAP"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("-> Skip"))) << err.toStdString();
    EXPECT_EQ(readFile(folder), OneDeleted);
}

TEST_F(CommandLineTest, ImapFolderIsRecoveredWhenTheUserSaysSo)
{
    QDir(dir()).mkpath(QStringLiteral("p/ImapMail/imap.example.org"));
    const QString folder = writeFile(QStringLiteral("p/ImapMail/imap.example.org/INBOX"), OneDeleted);
    // "Recover anyway" (2), then "Yes" (1).
    EXPECT_EQ(Run({QStringLiteral("--recover"), folder}, QStringLiteral("2\n1\n"), true), ExitOk);
    EXPECT_TRUE(err.contains(QStringLiteral("Recover anyway"))) << err.toStdString();
    // Any change to the file shows that the recovery went ahead after "Recover anyway".
    EXPECT_NE(readFile(folder), OneDeleted);
}

// ThunderbirdFolderOption returns the value of either form of the option, or an empty string when
// it is absent. Given alone, the option leaves Run returning NoCommandLineMode so the window can
// use it.
TEST_F(CommandLineTest, ThunderbirdOptionIsTakenForTheWindow)
{
    EXPECT_EQ(ThunderbirdFolderOption({QStringLiteral("mailmend"), QStringLiteral("--thunderbird"), QStringLiteral("/tb")}),
              QStringLiteral("/tb"));
    EXPECT_EQ(ThunderbirdFolderOption({QStringLiteral("mailmend"), QStringLiteral("--thunderbird=/x")}), QStringLiteral("/x"));
    EXPECT_TRUE(ThunderbirdFolderOption({QStringLiteral("mailmend"), QStringLiteral("-lang:de")}).isEmpty());
    EXPECT_EQ(Run({QStringLiteral("--thunderbird"), QStringLiteral("/tb")}), NoCommandLineMode);
}

} // namespace

// The program itself, when it has been built beside the tests.
class MailmendProgramTest : public ProgramRunTest
{
protected:
    void SetUp() override
    {
        ProgramRunTest::SetUp();
        UseProgram(QStringLiteral("mailmend"));
    }
};

// With every display variable removed, command-line modes still run. Starting without arguments
// fails with ExitUsage and a single-line message beginning "mailmend: No display".
TEST_F(MailmendProgramTest, WithoutADisplayTheCommandLineWorksAndTheWindowSaysWhy)
{
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    EXPECT_EQ(run({QStringLiteral("--version")}), ExitOk) << err.toStdString();
    EXPECT_TRUE(out.startsWith("mailmend ")) << out.toStdString();
    EXPECT_EQ(run({QStringLiteral("--bogus")}), ExitUsage);
    EXPECT_TRUE(err.contains("Usage:")) << err.toStdString();

    EXPECT_EQ(run({}), ExitUsage);
    EXPECT_TRUE(err.startsWith("mailmend: No display")) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
}

namespace {

// A Thunderbird folder "tb" with one profile whose Local Folders hold mails
// that Thunderbird deleted in different ways: moved to the Trash (a live
// copy there), a duplicate within the folder, a mail without Message-ID
// filed elsewhere, and lost ones.
class CommandLineProfileTest : public CommandLineTest
{
protected:
    // Profile "old" has Default=1, but the Install section points to "main", and the scan without
    // --profile reads main's folders. Main's Local Folders hold four mail folders: Inbox, Trash,
    // Archives and Archives.sbd/2023. The .msf index and msgFilterRules.dat are not counted among
    // them.
    void SetUp() override
    {
        CommandLineTest::SetUp();
        writeFile(QStringLiteral("tb/profiles.ini"),
                  "[Profile0]\nName=old\nPath=Profiles/o.default\nDefault=1\n"
                  "[Profile1]\nName=main\nPath=Profiles/m.default-release\n"
                  "[InstallABCD]\nDefault=Profiles/m.default-release\n");
        QDir(dir()).mkpath(QStringLiteral("tb/Profiles/o.default"));
        const QString local = QStringLiteral("tb/Profiles/m.default-release/Mail/Local Folders/");
        inbox = writeFile(local + QStringLiteral("Inbox"), Inbox);
        writeFile(local + QStringLiteral("Inbox.msf"), "index");
        // Mail 1's only live copy. Its Message-ID is folded onto a second line with spaces around
        // it, and it still matches.
        writeFile(local + QStringLiteral("Trash"), "From - x\nX-Mozilla-Status: 0001\nMessage-ID:\n < one@example.org >\n\n");
        writeFile(local + QStringLiteral("Archives"), "");
        // Holds a live copy of mail 4 that has no Message-ID and a subject with a doubled space,
        // and it is still found. It also holds a deleted mail of its own with no copy anywhere,
        // which is why this folder reports one deleted mail.
        writeFile(local + QStringLiteral("Archives.sbd/2023"),
                  "From - x\nX-Mozilla-Status: 0000\nDate: Tue, 5 Mar 2024 09:15:00 +0100\nFrom: Ann <a@example.org>\n"
                  "Subject: no  id\n\nFrom - x\nX-Mozilla-Status: 0009\nMessage-ID: <four@example.org>\n\n");
        writeFile(local + QStringLiteral("msgFilterRules.dat"), "version=\"9\"\n");
    }

    // Arguments that point every run at this case's Thunderbird folder.
    QStringList Tb() const { return {QStringLiteral("--thunderbird"), path(QStringLiteral("tb"))}; }

    // Four of the five mails are deleted. Three of them (1, 4 and 5) still exist elsewhere: in
    // Trash, in 2023, and as live mail 2 in the same folder. Only mail 3 is lost.
    static constexpr const char Inbox[] = "From - x\nX-Mozilla-Status: 0009\nMessage-ID: <one@example.org>\n\n"  // 1: in Trash
                                          "From - x\nX-Mozilla-Status: 0001\nMessage-ID: <two@example.org>\n\n"  // 2
                                          "From - x\nX-Mozilla-Status: 0009\nMessage-ID: <three@example.org>\n\n" // 3: lost
                                          "From - x\nX-Mozilla-Status: 0009\nDate: Tue, 5 Mar 2024 09:15:00 +0100\n"
                                          "From: Ann <a@example.org>\nSubject: no id\n\n" // 4: in 2023
                                          "From - x\nX-Mozilla-Status: 0009\nMessage-ID: <two@example.org>\n\n"; // 5: twice
    QString inbox;
};

// Folder paths are printed relative to the profile, and the summary counts folders with deleted
// mails against all folders. The 5 deleted mails are Inbox's four plus the one in 2023.
TEST_F(CommandLineProfileTest, ScanWithoutFolderCountsEveryFolderOfTheDefaultProfile)
{
    EXPECT_EQ(Run(QStringList{QStringLiteral("--scan")} + Tb()), ExitOk) << err.toStdString();
    const auto native = [](const char *relative) { return QDir::toNativeSeparators(QString::fromUtf8(relative)); };
    EXPECT_EQ(out, QStringLiteral("Mailfolder: \"") + native("Mail/Local Folders/Archives.sbd/2023")
                       + QStringLiteral("\" - 1 deleted mail found\nMailfolder: \"") + native("Mail/Local Folders/Inbox")
                       + QStringLiteral("\" - 4 deleted mails found, 3 of them still exist in another folder\n"
                                        "5 deleted mails in 2 of 4 folders (3 of them still exist in another folder)\n"))
        << out.toStdString();
    // "OLD" selects the profile named "old". That profile has no mail folders, so the summary
    // reports 0 of 0.
    EXPECT_EQ(Run(QStringList{QStringLiteral("--scan"), QStringLiteral("--profile"), QStringLiteral("OLD")} + Tb()),
              ExitOk);
    EXPECT_EQ(out, QStringLiteral("No deleted mails in 0 of 0 folders\n"));
    EXPECT_EQ(Run(QStringList{QStringLiteral("--scan"), QStringLiteral("--profile=gone")} + Tb()), ExitFailed);
    EXPECT_TRUE(err.startsWith(QStringLiteral("There is no Thunderbird profile \"gone\""))) << err.toStdString();
    EXPECT_EQ(readFile(inbox), QByteArray(Inbox));
}

// The JSON lists mails 1, 3, 4 and 5 with the folders that hold a live copy, relative to the
// profile. Mail 5's copy is mail 2 in the Inbox itself.
TEST_F(CommandLineProfileTest, ListDeletedNamesTheFoldersHoldingACopy)
{
    EXPECT_EQ(Run(QStringList{QStringLiteral("--list-deleted"), QStringLiteral("--json"), inbox} + Tb()), ExitOk)
        << err.toStdString();
    const QJsonArray mails = QJsonDocument::fromJson(out.toUtf8()).array();
    ASSERT_EQ(mails.size(), 4);
    const auto copies = [&](int i) { return mails[i].toObject().value(QStringLiteral("copies")).toVariant().toStringList(); };
    const QString local = QDir::toNativeSeparators(QStringLiteral("Mail/Local Folders/"));
    EXPECT_EQ(mails[0].toObject().value(QStringLiteral("number")).toInteger(), 1);
    EXPECT_EQ(copies(0), QStringList{local + QStringLiteral("Trash")});
    EXPECT_EQ(copies(1), QStringList());
    EXPECT_EQ(copies(2), QStringList{local + QDir::toNativeSeparators(QStringLiteral("Archives.sbd/2023"))});
    EXPECT_EQ(mails[3].toObject().value(QStringLiteral("number")).toInteger(), 5);
    EXPECT_EQ(copies(3), QStringList{local + QStringLiteral("Inbox")});

    // Without a folder: every folder of the profile with deleted mails.
    EXPECT_EQ(Run(QStringList{QStringLiteral("--list-deleted")} + Tb()), ExitOk) << err.toStdString();
    // Searching from offset 1 finds the start of mail 2, which is the size of mail 1. The row has
    // empty date, sender and subject fields and ends with Trash as its copy.
    EXPECT_TRUE(out.contains(QStringLiteral("\n1\t\t\t\t") + QString::number(QByteArray(Inbox).indexOf("From - x", 1))
                             + QStringLiteral("\t") + local + QStringLiteral("Trash\n")))
        << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("\n5 deleted mails in 2 of 4 folders (3 of them still exist in another folder)\n")));
}

// --lost-only recovers only mail 3, the one with no copy anywhere. The message counts it against
// all four deleted mails, and the .msf index is removed.
TEST_F(CommandLineProfileTest, LostOnlyLeavesTheMailsThatStillExistDeleted)
{
    EXPECT_EQ(Run(QStringList{QStringLiteral("--recover"), QStringLiteral("--yes"), QStringLiteral("--lost-only"), inbox}
                  + Tb()),
              ExitOk)
        << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("Mailfolder: \"Inbox\" - 1 of 4 deleted mails was recovered\n"));
    QByteArray expected = Inbox;
    // The replacement text includes "three", so only mail 3's status changes in the expected
    // bytes.
    expected.replace("Status: 0009\nMessage-ID: <three", "Status: 0001\nMessage-ID: <three");
    EXPECT_EQ(readFile(inbox), expected);
    EXPECT_FALSE(QFileInfo::exists(inbox + QStringLiteral(".msf")));

    // Nothing lost is left: said, and nothing written.
    EXPECT_EQ(Run(QStringList{QStringLiteral("--recover"), QStringLiteral("--yes"), QStringLiteral("--lost-only"), inbox}
                  + Tb()),
              ExitOk);
    EXPECT_EQ(out, QStringLiteral("Mailfolder: \"Inbox\" - all 3 deleted mails still exist in another folder; "
                                  "none was recovered\n"));
    EXPECT_EQ(readFile(inbox), expected);
}

// A folder outside every profile gets a warning and is compared only with itself. There only mail
// 5 matches live mail 2, so 3 of 4 are recovered.
TEST_F(CommandLineProfileTest, LostOnlyForAFolderOutsideEveryProfileComparesItAlone)
{
    const QString alone = writeFile(QStringLiteral("elsewhere/Inbox"), Inbox);
    EXPECT_EQ(Run(QStringList{QStringLiteral("--recover"), QStringLiteral("--yes"), QStringLiteral("--lost-only"), alone}
                  + Tb()),
              ExitOk);
    EXPECT_TRUE(err.contains(QStringLiteral("lies in no Thunderbird profile"))) << err.toStdString();
    // Only the duplicate within the folder is a copy now.
    EXPECT_EQ(out, QStringLiteral("Mailfolder: \"Inbox\" - 3 of 4 deleted mails were recovered\n"));
}

} // namespace
