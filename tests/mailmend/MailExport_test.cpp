/*
 * Tests that an export writes chosen deleted mails of a scanned folder as separate .eml files, and
 * that their names are safe. Each fixture test writes a small folder with Folder(), scans it with
 * summaries so that dates and subjects are there, and passes the scan, a TMailSelection and a
 * target directory to ExportMails, whose result lists the written files in mail order. The checks
 * cover the exact bytes saved, refusal of a folder changed after its scan, cancellation, UTF-16
 * input and a read-only folder. The parameterized cases call ExportFileName directly with one
 * summary at a time.
 */
#include "mailmend/core/MailExport.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <unistd.h>

using namespace foundation;
using namespace mailmend;

namespace {

// One message of a test folder: its separator line and the rest.
struct TSampleMail
{
    // The "From - ..." line with its own line break, held apart because an exported file must
    // equal Rest alone.
    QByteArray Separator;
    QByteArray Rest; // header and body, status line "X-Mozilla-Status: 000X"
};

// Concatenates separator and rest of every mail in order, giving the folder text the scan sees, so
// offsets into it match the scan's.
QByteArray Joined(const std::vector<TSampleMail> &mails)
{
    QByteArray text;
    for (const TSampleMail &mail : mails)
        text += mail.Separator + mail.Rest;
    return text;
}

// Three messages with mixed CRLF and LF endings. The first and third have status digits 9 and b,
// which the export turns into 1 and 3; the second's 1 leaves it out of the two deleted mails. The
// third also has an encoded subject, a second status line in its header and a quoted ">From" body
// line.
const std::vector<TSampleMail> SampleMails = {
    {"From - Mon Mar  2 09:12:00 2026\r\n",
     "X-Mozilla-Status: 0009\r\nX-Mozilla-Status2: 00000000\r\nDate: Mon, 02 Mar 2026 09:12:00 +0100\r\n"
     "From: Anna <anna@example.org>\r\nSubject: Minutes: project/plan\r\n\r\nHello,\r\nthe minutes.\r\n\r\n"},
    {"From - Tue Mar  3 10:00:00 2026\n",
     "X-Mozilla-Status: 0001\nSubject: kept\n\nkept body\n\n"},
    {"From - Wed Mar  4 11:30:00 2026\n",
     "X-Mozilla-Status: 000b\nDate: Wed, 04 Mar 2026 11:30:00 +0000\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\n"
     "X-Mozilla-Status: 0009\n\n>From the body, quoted\nlast line\n"},
};

class MailExportTest : public TempDirTest
{
protected:
    // Rewrites Inbox from SampleMails on each call, so every test starts from the unchanged folder
    // text.
    QString Folder() { return writeFile(QStringLiteral("Inbox"), Joined(SampleMails)); }
    // Only a path under the temporary directory; ExportMails writes there without the test
    // creating it first.
    QString Target() const { return path(QStringLiteral("saved")); }
    // File names only, so expectations do not depend on where the temporary directory lies.
    static QStringList Names(const TExportResult &result)
    {
        QStringList names;
        for (const QString &file : result.Files)
            names << QFileInfo(file).fileName();
        return names;
    }
    // Hidden files are listed too, so a hidden temporary file left behind by an export would also
    // be counted.
    static QStringList Leftovers(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// Every byte as in the folder, without the separator line; the only other
// difference is the status digit, which no longer has the deleted flag.
TEST_F(MailExportTest, FilesHoldTheMailsAsInTheFolderWithTheDeletedFlagCleared)
{
    const QString folder = Folder();
    const QByteArray before = readFile(folder);
    const QDateTime modified = QFileInfo(folder).lastModified();
    // Summaries are needed because the file names are built from each mail's Date and Subject.
    const TScanResult scan = ScanMailFolder(folder, nullptr, TScanDetail::Summaries);
    ASSERT_EQ(scan.DeletedCount(), 2);

    // All() takes every deleted mail; the kept second mail yields no file.
    const TExportResult result = ExportMails(scan, TMailSelection::All(), Target());
    ASSERT_EQ(result.Files.size(), 2);
    // The date is taken in each Date header's own offset (+0100 gives 09-12, +0000 gives 11-30).
    // In the subject, ":" and "/" become "_" and the encoded word is decoded.
    EXPECT_EQ(Names(result), QStringList({"2026-03-02 09-12 Minutes_ project_plan.eml",
                                          "2026-03-04 11-30 Grüße.eml"}));
    const QByteArray first = readFile(result.Files[0]);
    const QByteArray third = readFile(result.Files[1]);
    QByteArray expectedFirst = SampleMails[0].Rest;
    // The exported bytes are Rest with only the status value changed from 0009 to 0001. The
    // separator line is gone and the CRLF line ends stay.
    expectedFirst.replace("X-Mozilla-Status: 0009", "X-Mozilla-Status: 0001");
    EXPECT_EQ(first, expectedFirst);
    // Only the first status line counts; the later one stays as it is.
    QByteArray expectedThird = SampleMails[2].Rest;
    // 000b becomes 0003, while the later status line with 0009 in the same header is copied
    // unchanged.
    expectedThird.replace("X-Mozilla-Status: 000b", "X-Mozilla-Status: 0003");
    EXPECT_EQ(third, expectedThird);
    // Same length and exactly one byte apart from the folder text, so line ends, quoting and
    // encoding were not touched.
    for (const auto &[file, rest] : {std::pair{first, SampleMails[0].Rest}, std::pair{third, SampleMails[2].Rest}}) {
        ASSERT_EQ(file.size(), rest.size());
        int differing = 0;
        for (qsizetype i = 0; i < file.size(); ++i)
            differing += file[i] != rest[i];
        EXPECT_EQ(differing, 1);
    }
    // A saved file has the permissions of any new file of the user.
    QFile probe(path(QStringLiteral("probe")));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    EXPECT_EQ(QFileInfo(result.Files[0]).permissions(), probe.permissions());
    // The folder is only read.
    EXPECT_EQ(readFile(folder), before);
    // Together with the content check, an unchanged modification time shows the folder was not
    // written.
    EXPECT_EQ(QFileInfo(folder).lastModified(), modified);
}

TEST_F(MailExportTest, OnlyTheChosenMails)
{
    const TScanResult scan = ScanMailFolder(Folder(), nullptr, TScanDetail::Summaries);
    // Numbers are places among all mails: mail 2 is kept, mail 3 deleted.
    const TExportResult result = ExportMails(scan, TMailSelection::Numbers({2, 3}), Target());
    // Mail 2 is kept, so it adds no file, yet it is not an error; only the third mail is saved.
    EXPECT_EQ(Names(result), QStringList({"2026-03-04 11-30 Grüße.eml"}));
    // Number 4 is beyond the three messages of the folder, and the selection rejects it with
    // EMailSelectionError.
    EXPECT_THROW(ExportMails(scan, TMailSelection::Numbers({4}), Target()), EMailSelectionError);
}

TEST_F(MailExportTest, AnExistingFileIsNeverReplaced)
{
    const TScanResult scan = ScanMailFolder(Folder(), nullptr, TScanDetail::Summaries);
    // The target must exist before the taken file can be written into it.
    QDir().mkpath(Target());
    const QString taken = Target() + QStringLiteral("/2026-03-04 11-30 Grüße.eml");
    {
        QFile file(taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    // The same export runs twice: the first run picks " (2)", and the second picks " (3)" since "
    // (2)" now exists too.
    const TExportResult once = ExportMails(scan, TMailSelection::Numbers({3}), Target());
    const TExportResult twice = ExportMails(scan, TMailSelection::Numbers({3}), Target());
    EXPECT_EQ(Names(once), QStringList({"2026-03-04 11-30 Grüße (2).eml"}));
    EXPECT_EQ(Names(twice), QStringList({"2026-03-04 11-30 Grüße (3).eml"}));
    EXPECT_EQ(readFile(taken), "mine");
    EXPECT_EQ(readFile(once.Files[0]), readFile(twice.Files[0]));
    // The taken file and the two copies, nothing else.
    EXPECT_EQ(Leftovers(Target()).size(), 3) << "no temporary file stays";
}

TEST_F(MailExportTest, AFolderChangedSinceTheScanIsRefusedAndNothingIsLeft)
{
    const QString folder = Folder();
    const TScanResult scan = ScanMailFolder(folder, nullptr, TScanDetail::Summaries);
    QByteArray changed = Joined(SampleMails);
    // Same length as before, so only the content differs from the scanned folder.
    changed.replace("X-Mozilla-Status: 0009\r\n", "X-Mozilla-Status: 0001\r\n");
    writeFile(QStringLiteral("Inbox"), changed);
    EXPECT_THROW(ExportMails(scan, TMailSelection::All(), Target()), EMailFolderChanged);
    // ExportMails refuses before creating any file.
    EXPECT_TRUE(Leftovers(Target()).isEmpty());
}

TEST_F(MailExportTest, CancelLeavesNoFileCutShort)
{
    // A single deleted mail of just over 3 MiB, so writing it takes several progress reports.
    QByteArray big = "From - x\nX-Mozilla-Status: 0009\nSubject: big\n\n" + QByteArray(3 << 20, 'a') + "\n";
    const QString folder = writeFile(QStringLiteral("Big"), big);
    const TScanResult scan = ScanMailFolder(folder, nullptr, TScanDetail::Summaries);
    int buffers = 0;
    // The first function counts progress reports. The second is asked whether to cancel and says
    // yes from the second report on, so the export stops in the middle of the file.
    TFunctionMonitor monitor([&buffers](qint64, qint64) { ++buffers; }, [&buffers] { return buffers >= 2; });
    EXPECT_THROW(ExportMails(scan, TMailSelection::All(), Target(), &monitor), ECancelled);
    // The part already written is removed rather than left cut short.
    EXPECT_TRUE(Leftovers(Target()).isEmpty());
}

TEST_F(MailExportTest, Utf16FolderMailsAreSavedAsUtf8)
{
    const QString text = QStringLiteral("From - x\r\nX-Mozilla-Status: 0009\r\nSubject: Öl\r\n\r\nBody ä\r\n");
    // UTF-16 little-endian with its mark; every character here is a single 16-bit unit, written
    // low byte first.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    const QString folder = writeFile(QStringLiteral("Wide"), bytes);
    const TScanResult scan = ScanMailFolder(folder, nullptr, TScanDetail::Summaries);
    const TExportResult result = ExportMails(scan, TMailSelection::All(), Target());
    ASSERT_EQ(result.Files.size(), 1);
    // The expected file has no mark and no separator line, its text is UTF-8, the CRLF line ends
    // stay and 9 became 1.
    EXPECT_EQ(readFile(result.Files[0]), QStringLiteral("X-Mozilla-Status: 0001\r\nSubject: Öl\r\n\r\nBody ä\r\n").toUtf8());
}

TEST_F(MailExportTest, AReadOnlyFolderIsExported)
{
    const QString folder = Folder();
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    QFile probe(folder);
    // If the read-only file still opens for writing, this user ignores permissions and the test
    // could show nothing.
    if (probe.open(QIODevice::ReadWrite))
        GTEST_SKIP() << "this user may write read-only files (root)";
    const TScanResult scan = ScanMailFolder(folder, nullptr, TScanDetail::Summaries);
    // Export only reads the folder, so both deleted mails are saved.
    EXPECT_EQ(ExportMails(scan, TMailSelection::All(), Target()).Files.size(), 2);
}

// --- file names ---------------------------------------------------------------------

struct NameCase
{
    const char *subject;
    // Whether the summary gets a date, which puts "yyyy-MM-dd HH-mm " in front of the name.
    bool dated;
    const char *expected;
};

class ExportFileNameTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(ExportFileNameTest, SafeForEveryFileSystem)
{
    const NameCase c = GetParam();
    TMailSummary summary;
    summary.Subject = QString::fromUtf8(c.subject);
    if (c.dated)
        summary.Date = QDateTime(QDate(2026, 3, 5), QTime(9, 7, 30), QTimeZone(3600));
    // 7 is the message number used for the "Mail 7" fallback when the subject leaves nothing.
    const QString name = ExportFileName(&summary, 7);
    EXPECT_EQ(name, QString::fromUtf8(c.expected));
    // The name may hold none of the characters barred on Windows file systems and no control
    // characters, and it may be at most 124 characters long.
    for (const QChar bad : QStringLiteral("/\\:*?\"<>|"))
        EXPECT_FALSE(name.contains(bad));
    for (const QChar ch : name)
        EXPECT_GE(ch.unicode(), 0x20);
    EXPECT_LE(name.size(), 124);
}

// Runs of blanks, tabs and line breaks become one space, and other control characters, DEL and
// barred characters become "_". Reserved device names such as CON, LPT1 or COM1, with or without
// an extension, get "_" in front, while CONSOLE stays as it is. A leading dot becomes "_" and
// trailing dots are dropped. An empty or blank subject falls back to "Mail 7".
INSTANTIATE_TEST_SUITE_P(
    Subjects, ExportFileNameTest,
    ::testing::Values(NameCase{"Re: a/b\\c", true, "2026-03-05 09-07 Re_ a_b_c.eml"},
                      NameCase{"*?\"<>|:", false, "_______.eml"},
                      NameCase{"tab\there\r\n  folded", false, "tab here folded.eml"},
                      NameCase{"\x01" "bell\x7f", false, "_bell_.eml"},
                      NameCase{"", false, "Mail 7.eml"}, NameCase{"   ", true, "2026-03-05 09-07 Mail 7.eml"},
                      NameCase{"CON", false, "_CON.eml"}, NameCase{"lpt1", false, "_lpt1.eml"},
                      NameCase{"COM1.txt", false, "_COM1.txt.eml"}, NameCase{"CONSOLE", false, "CONSOLE.eml"},
                      NameCase{".hidden", false, "_hidden.eml"}, NameCase{"..", false, "_.eml"},
                      NameCase{"ends with dots...", false, "ends with dots.eml"},
                      NameCase{"Grüße 😀", false, "Grüße 😀.eml"}));

TEST(ExportFileName, LongSubjectsAreCutWithoutSplittingACharacter)
{
    TMailSummary summary;
    // 95 characters plus two emoji of two UTF-16 units each. The subject part may hold 96 units,
    // which would end inside the first emoji, so the whole emoji goes and 95 remain.
    summary.Subject = QString(95, QLatin1Char('x')) + QStringLiteral("😀😀");
    const QString name = ExportFileName(&summary, 1);
    EXPECT_EQ(name, QString(95, QLatin1Char('x')) + QStringLiteral(".eml"));
    summary.Subject = QString(500, QLatin1Char('y'));
    // A long plain subject is cut at 96 characters, plus ".eml".
    EXPECT_EQ(ExportFileName(&summary, 1).size(), 96 + 4);
    // Without a summary the name is only the fallback with the given number.
    EXPECT_EQ(ExportFileName(nullptr, 12), "Mail 12.eml");
}

} // namespace
