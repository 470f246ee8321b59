/*
 * Tests scanning a mail folder file for deleted mails and recovering them in place by rewriting
 * the last status digit. The usual order is ScanMailFolder, which records each deleted mail's
 * number, offsets, size and status, then RestoreMailFolder with that scan. Restore refuses when
 * the file no longer matches the scan; otherwise it changes only those digits and removes the
 * folder's index file. Many tests check both calls against MailFolderModel, which decodes the
 * whole file at once. Others cover summaries, streamed scans, read-buffer edges, selection,
 * changed or replaced files, file identity, special files, concurrent writers, killed runs,
 * offsets beyond 4 GiB and index names.
 */
#include "mailmend/core/MailFolder.h"
#include "tests/mailmend/MailFolderModel.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <thread>

#include <csignal>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

using namespace foundation;
using namespace mailmend;

using namespace std::string_view_literals;

namespace {

QByteArray Bytes(std::string_view text)
{
    // Copies exactly the bytes the view covers.
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The scan's records in the model's shape.
std::vector<MailFolderModel::TModelMail> Records(const TScanResult &scan)
{
    // Field by field in the model's order, so a whole vector compares with == against the model's
    // Deleted list.
    std::vector<MailFolderModel::TModelMail> records;
    for (const TDeletedMail &mail : scan.Mails)
        records.push_back({mail.Number, mail.SeparatorOffset, mail.DigitOffset, mail.Size, mail.Status, mail.Digit});
    return records;
}

class MailFolderTest : public TempDirTest
{
protected:
    // Scans and recovers a folder file holding input, checks the scan
    // against the model, and returns the file afterwards.
    QByteArray Recover(const QByteArray &input, bool markUnread, qint64 &count)
    {
        // Each call rewrites Inbox, so one test may call Recover many times with different inputs.
        const QString file = writeFile(QStringLiteral("Inbox"), input);
        const TScanResult scan = ScanMailFolder(file);
        const MailFolderModel::TModelResult model = MailFolderModel::Scan(input, markUnread);
        EXPECT_EQ(scan.MessageCount, model.Messages);
        EXPECT_TRUE(Records(scan) == model.Deleted);
        // Without a selection every scanned deleted mail is recovered, so the count must equal
        // DeletedCount.
        count = RestoreMailFolder(scan, file, markUnread);
        EXPECT_EQ(count, scan.DeletedCount());
        return readFile(file);
    }
};

// ---------------------------------------------------------------------------
// The rules on small folders (8-bit text): only the last digit of the first
// status line of a header block changes.

struct TRuleCase
{
    // Becomes the test's name through the generator of the instantiation.
    const char *name;
    std::string_view input;
    // Passed as markUnread: the read flag is cleared too, so 9 gives 0 instead of 1.
    bool unread;
    std::string_view expected;
    // Mails recovered; with nothing selected, this is also the number the scan found deleted.
    qint64 count;
};

// Worked digits: 9 gives 1 (0 unread), b or B gives 3 (2 unread), 1F unread gives 16, and 10008
// gives 10000. The 8 bit goes, the 1 bit goes too when unread, and higher digits stay. Text before
// the first "From " is a message of its own. LF, CRLF and lone CR each end a line, and LF then CR
// is two breaks, an empty line that ends the header. Values of more than 32 bits, or with nothing
// before the comma, are not read.
constexpr TRuleCase RuleCases[] = {
    {"ReadAndDeleted", "From a\nX-Mozilla-Status: 0009\n\nbody\n", false, "From a\nX-Mozilla-Status: 0001\n\nbody\n", 1},
    {"ReadAndDeletedUnread", "From a\nX-Mozilla-Status: 0009\n\nbody\n", true, "From a\nX-Mozilla-Status: 0000\n\nbody\n", 1},
    {"RepliedReadDeleted", "From a\nX-Mozilla-Status: 000b\n", false, "From a\nX-Mozilla-Status: 0003\n", 1},
    {"RepliedReadDeletedUnread", "From a\nX-Mozilla-Status: 000b\n", true, "From a\nX-Mozilla-Status: 0002\n", 1},
    {"UpperCaseDigit", "From a\nX-Mozilla-Status: 000B\n", false, "From a\nX-Mozilla-Status: 0003\n", 1},
    {"UpperCaseDigitUnread", "From a\nX-Mozilla-Status: 001F\n", true, "From a\nX-Mozilla-Status: 0016\n", 1},
    {"HigherFlagsKept", "From a\nX-Mozilla-Status: 0019\n", false, "From a\nX-Mozilla-Status: 0011\n", 1},
    {"MoreThanFourDigits", "From a\nX-Mozilla-Status: 10008\n", false, "From a\nX-Mozilla-Status: 10000\n", 1},
    {"NotDeleted", "From a\nX-Mozilla-Status: 0011\n\nFrom b\nX-Mozilla-Status: 1001\n", false,
     "From a\nX-Mozilla-Status: 0011\n\nFrom b\nX-Mozilla-Status: 1001\n", 0},
    {"StatusLineInBody", "From a\nX-Mozilla-Status: 0001\n\nX-Mozilla-Status: 0009\n", false,
     "From a\nX-Mozilla-Status: 0001\n\nX-Mozilla-Status: 0009\n", 0},
    {"ForwardedHeaderAfterDeleted", "From a\nX-Mozilla-Status: 0009\n\nX-Mozilla-Status: 0008\n", false,
     "From a\nX-Mozilla-Status: 0001\n\nX-Mozilla-Status: 0008\n", 1},
    {"SecondStatusLineInOneBlock", "From a\nX-Mozilla-Status: 0001\nX-Mozilla-Status: 0009\n\n", false,
     "From a\nX-Mozilla-Status: 0001\nX-Mozilla-Status: 0009\n\n", 0},
    {"UnreadableFirstStatusLine", "From a\nX-Mozilla-Status: zz\nX-Mozilla-Status: 0009\n", false,
     "From a\nX-Mozilla-Status: zz\nX-Mozilla-Status: 0009\n", 0},
    {"NoFromLine", "X-Mozilla-Status: 0009\nSubject: s\n\nX-Mozilla-Status: 0008\n", false,
     "X-Mozilla-Status: 0001\nSubject: s\n\nX-Mozilla-Status: 0008\n", 1},
    {"TextBeforeFirstFrom", "X-Mozilla-Status: 0008\n\nFrom a\nX-Mozilla-Status: 0009\n", false,
     "X-Mozilla-Status: 0000\n\nFrom a\nX-Mozilla-Status: 0001\n", 2},
    {"LfLineEndsStay", "From a\nSubject: s\nX-Mozilla-Status: 0009\n\nx\n", false,
     "From a\nSubject: s\nX-Mozilla-Status: 0001\n\nx\n", 1},
    {"CrLfLineEndsStay", "From a\r\nX-Mozilla-Status: 0009\r\n\r\nX-Mozilla-Status: 0009\r\n", false,
     "From a\r\nX-Mozilla-Status: 0001\r\n\r\nX-Mozilla-Status: 0009\r\n", 1},
    {"LoneCrLineEndsStay", "From a\rX-Mozilla-Status: 0008\r\rbody\rFrom b\rX-Mozilla-Status: 0009\r", false,
     "From a\rX-Mozilla-Status: 0000\r\rbody\rFrom b\rX-Mozilla-Status: 0001\r", 2},
    {"LfCrIsTwoBreaks", "From a\nX-Mozilla-Status: 0001\n\rX-Mozilla-Status: 0009\n", false,
     "From a\nX-Mozilla-Status: 0001\n\rX-Mozilla-Status: 0009\n", 0},
    {"TextAfterComma", "From a\nx-mozilla-status:0009,extra\n", false, "From a\nx-mozilla-status:0001,extra\n", 1},
    {"BlanksAroundValue", "From a\nX-Mozilla-Status:\t  0009  \n", false, "From a\nX-Mozilla-Status:\t  0001  \n", 1},
    {"NoFinalLineBreak", "From a\nX-Mozilla-Status: 0009", false, "From a\nX-Mozilla-Status: 0001", 1},
    {"BlankBeforeHeaderName", "From a\n X-Mozilla-Status: 0009\n", false, "From a\n X-Mozilla-Status: 0009\n", 0},
    {"Status2Ignored", "From a\nX-Mozilla-Status2: 00080000\nX-Mozilla-Status: 0009\n", false,
     "From a\nX-Mozilla-Status2: 00080000\nX-Mozilla-Status: 0001\n", 1},
    {"EmptyLineEndsHeader", "From a\nSubject: s\n\nX-Mozilla-Status: 0009\n", false,
     "From a\nSubject: s\n\nX-Mozilla-Status: 0009\n", 0},
    {"FromInHeaderStartsMessage", "From a\nSubject: s\nFrom b\nX-Mozilla-Status: 0009\n", false,
     "From a\nSubject: s\nFrom b\nX-Mozilla-Status: 0001\n", 1},
    {"QuotedFromStartsNothing", "From a\nX-Mozilla-Status: 0001\n\n>From b\nX-Mozilla-Status: 0009\n", false,
     "From a\nX-Mozilla-Status: 0001\n\n>From b\nX-Mozilla-Status: 0009\n", 0},
    {"FromNeedsItsBlank", "From a\nX-Mozilla-Status: 0001\n\nFromage\nX-Mozilla-Status: 0009\n", false,
     "From a\nX-Mozilla-Status: 0001\n\nFromage\nX-Mozilla-Status: 0009\n", 0},
    {"FromInOtherCase", "From a\nX-Mozilla-Status: 0001\n\nfrom b\nX-Mozilla-Status: 0009\n", false,
     "From a\nX-Mozilla-Status: 0001\n\nfrom b\nX-Mozilla-Status: 0009\n", 0},
    {"NulAndInvalidBytesStay", "From a\nX-Mozilla-Status: 0009\n\n\0\xff\xfe\r\n\0", false,
     "From a\nX-Mozilla-Status: 0001\n\n\0\xff\xfe\r\n\0", 1},
    {"Utf8MarkStays", "\xEF\xBB\xBF" "From a\nX-Mozilla-Status: 0009\n", false,
     "\xEF\xBB\xBF" "From a\nX-Mozilla-Status: 0001\n", 1},
    {"EmptyValue", "From a\nX-Mozilla-Status: ,0009\n", false, "From a\nX-Mozilla-Status: ,0009\n", 0},
    {"ValueTooLarge", "From a\nX-Mozilla-Status: 100000008\n", false, "From a\nX-Mozilla-Status: 100000008\n", 0},
    {"EmptyFile", "", false, "", 0},
};

class MailFolderRules : public MailFolderTest, public ::testing::WithParamInterface<TRuleCase>
{
};

// The expectation is checked against the real scan and recovery and, separately, against the
// model.
TEST_P(MailFolderRules, ChangeOnlyTheDigit)
{
    const TRuleCase &c = GetParam();
    qint64 count = -1;
    const QByteArray output = Recover(Bytes(c.input), c.unread, count);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(output, Bytes(c.expected));
    EXPECT_EQ(MailFolderModel::Scan(Bytes(c.input), c.unread).Recovered, Bytes(c.expected));
}

// Names each instance after its case, so a failure points at the rule.
INSTANTIATE_TEST_SUITE_P(Cases, MailFolderRules, ::testing::ValuesIn(RuleCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// UTF-16: one 16-bit unit changes; the mark and an odd last byte stay.

QByteArray Utf16(std::u16string_view text, bool bigEndian)
{
    // The byte order mark comes first; each unit follows in the chosen order.
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const char16_t c : text) {
        const char hi = char(c >> 8), lo = char(c & 0xFF);
        // High then low byte for big-endian, low then high otherwise.
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

struct TUtf16Case
{
    const char *name;
    bool bigEndian;
};

class MailFolderUtf16 : public MailFolderTest, public ::testing::WithParamInterface<TUtf16Case>
{
};

TEST_P(MailFolderUtf16, ChangesOneUnit)
{
    const bool big = GetParam().bigEndian;
    // U+0A0D and U+0D0A hold the bytes of CR and LF without being breaks.
    const QByteArray input =
        Utf16(u"From a\r\nSubject: \x0A0D\x0D0A\r\nX-Mozilla-Status: 000b\r\n\r\nFrom b\nX-Mozilla-Status: 0008\n", big)
        + "\x41";
    qint64 count = 0;
    // With markUnread, b gives 2 and 8 gives 0. The second message ends its lines with LF only,
    // and the trailing byte 0x41 belongs to no unit and stays.
    const QByteArray output = Recover(input, true, count);
    EXPECT_EQ(count, 2);
    const QByteArray expected =
        Utf16(u"From a\r\nSubject: \x0A0D\x0D0A\r\nX-Mozilla-Status: 0002\r\n\r\nFrom b\nX-Mozilla-Status: 0000\n", big)
        + "\x41";
    // Apart from the two digits, the mark, every unit and the odd last byte must match byte for
    // byte.
    EXPECT_EQ(output, expected);
}

constexpr TUtf16Case Utf16Cases[] = {{"LittleEndian", false}, {"BigEndian", true}};
INSTANTIATE_TEST_SUITE_P(Layouts, MailFolderUtf16, ::testing::ValuesIn(Utf16Cases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What the scan records

TEST_F(MailFolderTest, ScanRecordsEveryDeletedMail)
{
    // The preamble has no status line but is still message 1, so "From a" is number 2.
    const QByteArray input = "preamble\n\n"                                  // message 1, offset 0
                             "From a\nX-Mozilla-Status: 0009\nSubject: one\n\nbody\n" // 2: deleted
                             "From b\nX-Mozilla-Status: 0001\n\n"             // 3
                             "From c\nX-Mozilla-Status: 000B\n\nlast";        // 4: deleted
    const QString file = writeFile(QStringLiteral("Inbox"), input);
    const TScanResult scan = ScanMailFolder(file);
    // FileName is the path as given.
    EXPECT_EQ(scan.FileName, file);
    EXPECT_EQ(scan.MessageCount, 4);
    // No byte order mark, so the encoding is Ansi.
    EXPECT_EQ(scan.Encoding, TFolderEncoding::Ansi);
    // Identity is taken at scan time; a later restore compares it with the file it finds.
    EXPECT_EQ(scan.Identity, FileIdentityOf(file));
    ASSERT_EQ(scan.DeletedCount(), 2);
    const qint64 a = input.indexOf("From a"), b = input.indexOf("From b"), c = input.indexOf("From c");
    const TDeletedMail &first = scan.Mails[0];
    EXPECT_EQ(first.Number, 2); // its place among all mails of the folder
    EXPECT_EQ(first.SeparatorOffset, a);
    // DigitOffset points at the last digit of the value: the start of "0009" plus three.
    EXPECT_EQ(first.DigitOffset, input.indexOf("0009") + 3);
    // Size runs from this separator to the next one.
    EXPECT_EQ(first.Size, b - a);
    EXPECT_EQ(first.Status, 9u);
    EXPECT_EQ(first.Digit, '9');
    const TDeletedMail &second = scan.Mails[1];
    EXPECT_EQ(second.Number, 4);
    EXPECT_EQ(second.SeparatorOffset, c);
    EXPECT_EQ(second.DigitOffset, input.indexOf("000B") + 3);
    // The last deleted mail runs to the end of the file.
    EXPECT_EQ(second.Size, input.size() - c);
    EXPECT_EQ(second.Status, 0xBu);
    // Digit keeps the byte as found, upper case included.
    EXPECT_EQ(second.Digit, 'B');
    // Without TScanDetail::Summaries no summaries are kept, so SummaryOf gives null even for a
    // deleted mail.
    EXPECT_TRUE(scan.Summaries.empty());
    EXPECT_EQ(scan.SummaryOf(2), nullptr);
    // MailOf and IndexOf look up by message number; IndexOf gives the place in Mails.
    EXPECT_EQ(scan.MailOf(2), &scan.Mails[0]);
    EXPECT_EQ(scan.MailOf(4), &scan.Mails[1]);
    EXPECT_EQ(scan.IndexOf(4), 1);
    // Kept mails, 0 and numbers past the last message have no record.
    for (const qint64 notDeleted : {0, 1, 3, 5})
        EXPECT_EQ(scan.MailOf(notDeleted), nullptr) << notDeleted;
}

TEST_F(MailFolderTest, ScanReadsSummariesOfDeletedMails)
{
    // From is a B-encoded word. Subject is a Q-encoded ISO-8859-1 word followed by a folded line,
    // which is joined with one space. "Subject: not this one" lies in the body and "From b" is not
    // deleted, so neither counts.
    const QByteArray input = "From a\nDate: Tue, 5 Mar 2024 09:15:00 +0100\nFrom: =?UTF-8?B?SsO2cmc=?= <j@example.org>\n"
                             "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=\n aus Bern\nX-Mozilla-Status: 0009\n\n"
                             "Subject: not this one\n"
                             "From b\nSubject: kept\nX-Mozilla-Status: 0001\n\n"
                             "From c\nX-Mozilla-Status: 0008\nSubject: no break at the end";
    const QString file = writeFile(QStringLiteral("Inbox"), input);
    const TScanResult scan = ScanMailFolder(file, nullptr, TScanDetail::Summaries);
    ASSERT_EQ(scan.DeletedCount(), 2);
    ASSERT_EQ(scan.Summaries.size(), 2u);
    // SummaryOf takes the message number: "From a" is message 1 and "From c" message 3.
    const TMailSummary *first = scan.SummaryOf(1);
    ASSERT_NE(first, nullptr);
    // The date keeps its own +01:00 offset.
    EXPECT_EQ(first->Date.toString(Qt::ISODate), QStringLiteral("2024-03-05T09:15:00+01:00"));
    EXPECT_EQ(first->From, QStringLiteral("Jörg <j@example.org>"));
    EXPECT_EQ(first->Subject, QStringLiteral("Grüße aus Bern"));
    const TMailSummary *second = scan.SummaryOf(3);
    ASSERT_NE(second, nullptr);
    // Without Date or From headers the date is invalid and the sender empty; a last line with no
    // break still gives the subject.
    EXPECT_FALSE(second->Date.isValid());
    EXPECT_EQ(second->From, QString());
    EXPECT_EQ(second->Subject, QStringLiteral("no break at the end"));
}

TEST_F(MailFolderTest, SummaryFieldsAreTheFirstOfTheirNameWithNulBytesAsBlanks)
{
    // Header names match in any case, and the first "subject" wins over the later "Subject". It
    // holds a NUL byte and continues on a folded line that starts with a tab.
    static const char text[] = "From a\r\nX-Mozilla-Status: 0009\r\nsubject: first\0half\r\n\tfolded\r\n"
                               "Subject: second\r\nFROM: Ann <a@example.org>\r\nDate: nonsense\r\n\r\nbody\r\n";
    // sizeof less the terminator keeps the embedded NUL, where a C-string constructor would stop.
    const QByteArray input(text, sizeof text - 1);
    const QString file = writeFile(QStringLiteral("Inbox"), input);
    const TScanResult scan = ScanMailFolder(file, nullptr, TScanDetail::Summaries);
    const TMailSummary *summary = scan.SummaryOf(1);
    ASSERT_NE(summary, nullptr);
    // The NUL reads as a blank, while the folded line keeps its tab once the break is removed.
    EXPECT_EQ(summary->Subject, QStringLiteral("first half\tfolded"));
    EXPECT_EQ(summary->From, QStringLiteral("Ann <a@example.org>"));
    // A Date that does not parse gives an invalid date, not an error.
    EXPECT_FALSE(summary->Date.isValid());
}

TEST_F(MailFolderTest, LongHeaderBlockIsCutForTheSummaryOnly)
{
    // The status line comes after more than 64 KiB of header: it still
    // counts, while the summary reads the first 64 KiB only.
    QByteArray input = "From a\nSubject: early\n";
    // Filler header lines push the Date and status lines past MaxSummaryHeaderBytes.
    while (input.size() < MaxSummaryHeaderBytes + 100)
        input.append("X-Filler: ").append(QByteArray(70, 'f')).append('\n');
    input.append("Date: Tue, 5 Mar 2024 09:15:00 +0000\nX-Mozilla-Status: 0009\n\nbody\n");
    const QString file = writeFile(QStringLiteral("Inbox"), input);
    const TScanResult scan = ScanMailFolder(file, nullptr, TScanDetail::Summaries);
    ASSERT_EQ(scan.DeletedCount(), 1);
    // The subject lies within the head the summary reads; the date beyond it is lost.
    EXPECT_EQ(scan.SummaryOf(1)->Subject, QStringLiteral("early"));
    EXPECT_FALSE(scan.SummaryOf(1)->Date.isValid());
}

TEST_F(MailFolderTest, StatusValueText)
{
    // At least four hex digits, in lower case.
    EXPECT_EQ(StatusValueText(0x9), QStringLiteral("0009"));
    EXPECT_EQ(StatusValueText(0x1000B), QStringLiteral("1000b"));
    // For 0xF, 7 clears the 8 bit and 6 also clears the 1 bit; 8 with markUnread gives 0.
    EXPECT_EQ(RestoredStatusDigit(0xF, false), '7');
    EXPECT_EQ(RestoredStatusDigit(0xF, true), '6');
    EXPECT_EQ(RestoredStatusDigit(0x8, true), '0');
}

// ---------------------------------------------------------------------------
// Lines that cross the 1 MiB read buffers

class MailFolderBufferEdges : public MailFolderTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(MailFolderBufferEdges, AgreeWithTheModel)
{
    // The interesting text starts `shift` bytes before the first buffer ends.
    const int shift = GetParam();
    // One read buffer, 1 MiB.
    const qsizetype boundary = qsizetype(1) << 20;
    // Tails with separators, status lines, commas, long blank runs, lone CRs and LF CR pairs,
    // placed to straddle the end of the first buffer.
    for (const char *tail : {"\r\nFrom x\r\nX-Mozilla-Status: 0009,abc\r\nmore\nX-Mozilla-Status: 0008",
                             "\n\nFrom \rX-Mozilla-Status: 0008\r\r\nFrom y\n\rplain\r",
                             "\rFrom z\rX-Mozilla-Status:          0019   \r\r\n",
                             "\nFrom a\nX-Mozilla-Status: 0001\r\n"}) {
        QByteArray input = "From start\n\n";
        // Pads with 'a' so the tail starts exactly shift bytes before the first buffer ends; with
        // shift 1, only its first byte lies in the first buffer.
        input.append(QByteArray(boundary - shift - input.size(), 'a'));
        input.append(tail);
        // With markUnread, both the deleted and read bits of each found digit change.
        const MailFolderModel::TModelResult model = MailFolderModel::Scan(input, true);
        qint64 count = 0;
        const QByteArray output = Recover(input, true, count);
        EXPECT_EQ(count, qint64(model.Deleted.size())) << tail;
        // A mismatch reports only the shift and the tail, not the megabyte buffers.
        EXPECT_TRUE(output == model.Recovered) << "shift " << shift << " tail " << tail;
    }
}

INSTANTIATE_TEST_SUITE_P(Shifts, MailFolderBufferEdges, ::testing::Values(1, 2, 3, 5, 6, 9, 17, 18, 19, 25, 40));

// Collects what a streamed scan hands over.
class TCollectingSink final : public IDeletedMailSink
{
public:
    // Keeps each mail in the order handed over, and writes down a null summary as "(none)" so the
    // two details can be told apart.
    void DeletedMail(const TDeletedMail &mail, const TMailSummary *summary) override
    {
        Mails.push_back(mail);
        Subjects.append(summary ? summary->Subject : QStringLiteral("(none)"));
    }
    std::vector<TDeletedMail> Mails;
    QStringList Subjects;
};

TEST_F(MailFolderTest, StreamedScanHandsOverWhatAKeptScanHolds)
{
    // Text before the first separator is message 1, deleted with 0008 and without a subject. "From
    // b" is kept, and "From c" has c, which has the 8 bit set.
    const QByteArray input = "text before\nX-Mozilla-Status: 0008\n\nFrom a\nSubject: one\nX-Mozilla-Status: 0009\n\n"
                             "body\nFrom b\nX-Mozilla-Status: 0001\nSubject: kept\n\n"
                             "From c\nX-Mozilla-Status: 000c\nSubject: three\n\nlast body";
    const QString file = writeFile(QStringLiteral("Inbox"), input);
    for (const TScanDetail detail : {TScanDetail::StatusOnly, TScanDetail::Summaries}) {
        const TScanResult kept = ScanMailFolder(file, nullptr, detail);
        TCollectingSink sink;
        // The streaming form returns the number of deleted mails handed over.
        EXPECT_EQ(ScanMailFolder(file, sink, nullptr, detail), 3);
        ASSERT_EQ(sink.Mails.size(), kept.Mails.size());
        for (size_t i = 0; i < sink.Mails.size(); ++i) {
            EXPECT_EQ(sink.Mails[i].Number, kept.Mails[i].Number);
            EXPECT_EQ(sink.Mails[i].SeparatorOffset, kept.Mails[i].SeparatorOffset);
            EXPECT_EQ(sink.Mails[i].DigitOffset, kept.Mails[i].DigitOffset);
            EXPECT_EQ(sink.Mails[i].Size, kept.Mails[i].Size);
            EXPECT_EQ(sink.Mails[i].Status, kept.Mails[i].Status);
        }
        // With summaries, the first mail, having no Subject line, gets an empty subject; with
        // status only, no summary is handed over at all.
        const QStringList subjects = detail == TScanDetail::Summaries
                                         ? QStringList{QString(), QStringLiteral("one"), QStringLiteral("three")}
                                         : QStringList{QStringLiteral("(none)"), QStringLiteral("(none)"),
                                                       QStringLiteral("(none)")};
        EXPECT_EQ(sink.Subjects, subjects);
    }
}

// Summaries are decoded beside the scan and come back later: with far more
// deleted mails than are decoded at a time, each still belongs to its mail,
// kept or streamed.
TEST_F(MailFolderTest, SummariesStayWithTheirMailsInLargeFolders)
{
    QByteArray input;
    QStringList expected;
    // 700 mails; each one with n divisible by 5 is kept, so 560 are deleted. Deleted mail i,
    // counted from 0, is message i + i / 4 + 2: i = 4 is n = 6, message 7, after the kept n = 5.
    for (int n = 0; n < 700; ++n) {
        const bool deleted = n % 5 != 0;
        input += "From - x\r\nX-Mozilla-Status: " + QByteArray(deleted ? "0009" : "0001") + "\r\nSubject: mail "
                 + QByteArray::number(n) + "\r\n\r\nbody " + QByteArray::number(n) + "\r\n";
        if (deleted)
            expected.append(QStringLiteral("mail %1").arg(n));
    }
    const QString file = writeFile(QStringLiteral("Inbox"), input);
    const TScanResult kept = ScanMailFolder(file, nullptr, TScanDetail::Summaries);
    ASSERT_EQ(kept.Summaries.size(), size_t(expected.size()));
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(kept.Summaries[size_t(i)].Subject, expected[i]) << i;
    TCollectingSink sink;
    EXPECT_EQ(ScanMailFolder(file, sink, nullptr, TScanDetail::Summaries), expected.size());
    EXPECT_EQ(sink.Subjects, expected);
    // Every fifth mail is not deleted; the numbers count it all the same.
    for (size_t i = 0; i < sink.Mails.size(); ++i)
        ASSERT_EQ(sink.Mails[i].Number, qint64(i + i / 4 + 2)) << i;
}

TEST_F(MailFolderTest, RandomTextAgreesWithTheModel)
{
    // Short pieces with every kind of break, separators and status lines
    // among them, at all alignments and across buffers.
    static const char *const pieces[] = {"\n", "\r", "\r\n", "\n\r", "\n\n", "a", "plain text ", "x", "X", "F",
                                         "From ", "From a\n", ">From b\n", "Fro", "X-Mozilla-Status: 0009",
                                         "x-mozilla-status:0008,", "X-Mozilla-Status2: 8", "X-Mozilla-Status: 0001",
                                         "X-Mozilla-Status: 000F", "Subject: s\n", "\0", "\xff"};
    // A fixed seed makes the input the same on every run.
    QRandomGenerator random(4711);
    for (int round = 0; round < 3; ++round) {
        QByteArray input;
        // Just over 2 MiB and a little longer each round, so the pieces fall differently across
        // buffer ends.
        while (input.size() < (2 << 20) + 777 * round) {
            const char *piece = pieces[random.bounded(int(std::size(pieces)))];
            // strlen gives 0 for the "\0" piece, so it is appended as one byte.
            input.append(piece, *piece ? qsizetype(std::strlen(piece)) : 1);
        }
        for (const bool unread : {false, true}) {
            const MailFolderModel::TModelResult model = MailFolderModel::Scan(input, unread);
            qint64 count = 0;
            EXPECT_TRUE(Recover(input, unread, count) == model.Recovered) << "round " << round;
            EXPECT_EQ(count, qint64(model.Deleted.size()));
            EXPECT_GT(count, 0);
        }
    }
}

TEST_F(MailFolderTest, RandomUtf16TextAgreesWithTheModel)
{
    // The same as 16-bit units, with units that hold the bytes of CR and LF
    // without being breaks, and a dangling last byte.
    static const char16_t *const pieces[] = {u"\n", u"\r", u"\r\n", u"\n\r", u"\n\n", u"a", u"plain text ", u"x",
                                             u"F", u"From ", u"From a\n", u"X-Mozilla-Status: 0009",
                                             u"x-mozilla-status:0008,", u"X-Mozilla-Status2: 8",
                                             u"X-Mozilla-Status: 0001", u"\x0D0A", u"\x0A00", u"\x000D\x0A0D",
                                             u"\x4600", u"\xD800"};
    // Another fixed seed; one text is built for each byte order.
    QRandomGenerator random(815);
    for (const bool bigEndian : {false, true}) {
        std::u16string text;
        // 3 << 19 units, 3 MiB once written as bytes.
        while (text.size() < (3 << 19)) {
            for (const char16_t *c = pieces[random.bounded(int(std::size(pieces)))]; *c; ++c)
                text.push_back(*c);
        }
        // The extra byte after the last unit is never part of a unit.
        const QByteArray input = Utf16(text, bigEndian) + "\x41";
        const MailFolderModel::TModelResult model = MailFolderModel::Scan(input, true);
        qint64 count = 0;
        EXPECT_TRUE(Recover(input, true, count) == model.Recovered) << (bigEndian ? "big" : "little") << " endian";
        EXPECT_EQ(count, qint64(model.Deleted.size()));
        EXPECT_GT(count, 0);
    }
}

TEST_F(MailFolderTest, LinesLongerThanABuffer)
{
    // A long body line, a long header line before the status line, and
    // status values decided just within and just beyond the line head.
    QByteArray input("From a\nX-Long: ");
    // A header line longer than a buffer comes before the first status line, which must still be
    // found.
    input.append(QByteArray((1 << 20) + 20, 'x')).append("\nX-Mozilla-Status: 0009\n\n");
    // A body line just shorter than a buffer.
    input.append(QByteArray((1 << 20) - 10, 'y'));
    // "From b" has 3000 blanks before its value. "From c" has MaxStatusLineHead blanks, so its
    // line is decided beyond the head and the mail is not read as deleted. "From d" is decided at
    // the comma, before 2 MiB of text.
    input.append("\nFrom b\nX-Mozilla-Status:").append(QByteArray(3000, ' ')).append("0009\n");
    input.append("From c\nX-Mozilla-Status:").append(QByteArray(MaxStatusLineHead, ' ')).append("0009\n");
    input.append("From d\nX-Mozilla-Status: 0009,").append(QByteArray(2 << 20, 'z')).append("\n");
    const MailFolderModel::TModelResult model = MailFolderModel::Scan(input, false);
    // Three deleted mails, a, b and d, which also shows that b's 3000 blanks lie within the head.
    ASSERT_EQ(model.Deleted.size(), 3u);
    qint64 count = 0;
    EXPECT_TRUE(Recover(input, false, count) == model.Recovered);
    EXPECT_EQ(count, 3);
}

// ---------------------------------------------------------------------------
// Selective recovery

TEST_F(MailFolderTest, RecoversOnlyTheChosenMails)
{
    QByteArray input;
    for (int i = 1; i <= 5; ++i)
        input.append("From m").append(QByteArray::number(i)).append("\nX-Mozilla-Status: 0009\n\nbody\n");
    const QString file = writeFile(QStringLiteral("Inbox"), input);
    const QString index = writeFile(QStringLiteral("Inbox.msf"), "index");
    const TScanResult scan = ScanMailFolder(file);
    ASSERT_EQ(scan.DeletedCount(), 5);
    // 4 twice and 2 recover two mails; a repeated number counts once.
    EXPECT_EQ(RestoreMailFolder(scan, file, false, TMailSelection::Numbers({4, 2, 4})), 2);
    QByteArray expected = input;
    for (const qint64 n : {2, 4})
        expected[scan.Mails[size_t(n - 1)].DigitOffset] = '1';
    EXPECT_EQ(readFile(file), expected);
    // Writing the folder removes the index file beside it.
    EXPECT_FALSE(QFileInfo::exists(index));
}

TEST_F(MailFolderTest, UnknownNumberWritesNothing)
{
    const QByteArray input = "From a\nX-Mozilla-Status: 0009\n\nFrom b\nX-Mozilla-Status: 0009\n";
    const QString file = writeFile(QStringLiteral("Inbox"), input);
    const QString index = writeFile(QStringLiteral("Inbox.msf"), "index");
    const TScanResult scan = ScanMailFolder(file);
    // In {1, 3}, 3 is past the two messages; in {0}, 0 is no message since numbering starts at 1.
    // Either way the whole call is refused before anything is written, mail 1 included.
    for (const std::vector<qint64> &numbers : {std::vector<qint64>{1, 3}, std::vector<qint64>{0}}) {
        EXPECT_THROW(RestoreMailFolder(scan, file, false, TMailSelection::Numbers(numbers)), EMailSelectionError);
        EXPECT_EQ(readFile(file), input);
        // The index stays since nothing was written.
        EXPECT_TRUE(QFileInfo::exists(index));
    }
}

// ---------------------------------------------------------------------------
// The folder must still be the scanned one

#if !defined(_WIN32)

// Writes bytes at an offset of a file and gives it back its modification
// time, so that only the content tells the change.
void PatchKeepingTime(const QString &file, qint64 offset, const QByteArray &bytes)
{
    // Takes the times before writing, because the write itself updates them.
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(offset));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // Access and modification times as read before the write.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
}

// Digit and Size keep the file's times, Replaced puts identical bytes and times into another file,
// and Time changes only the modification time.
enum class TChange { Digit, Size, Replaced, Time };

struct TChangeCase
{
    const char *name;
    TChange change;
};

class MailFolderChanged : public MailFolderTest, public ::testing::WithParamInterface<TChangeCase>
{
};

TEST_P(MailFolderChanged, IsRefusedWithoutWriting)
{
    const QByteArray input = "From a\nX-Mozilla-Status: 0009\n\nFrom b\nX-Mozilla-Status: 0009\n";
    const QString file = writeFile(QStringLiteral("Inbox"), input);
    const QString index = writeFile(QStringLiteral("Inbox.msf"), "index");
    const TScanResult scan = ScanMailFolder(file);
    QByteArray changed = input;
    switch (GetParam().change) {
    case TChange::Digit: // the second mail was recovered meanwhile
        // Mirrors the patch in the expected bytes.
        changed[scan.Mails[1].DigitOffset] = '1';
        PatchKeepingTime(file, scan.Mails[1].DigitOffset, "1");
        break;
    case TChange::Size:
        changed.append("From c\n");
        // A third message without a status line, so it adds nothing to recover.
        PatchKeepingTime(file, input.size(), "From c\n");
        break;
    case TChange::Replaced: { // the same text in a new file of the same time
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        const QString other = writeFile(QStringLiteral("Other"), input);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0), 0);
        // The new file takes the folder's name, so only the file's identity differs.
        ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
        break;
    }
    case TChange::Time:
        // Sleeps so that the new modification time differs from the scanned one.
        QThread::msleep(10);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek(0));
            ASSERT_EQ(f.write("F"), 1); // same byte, new time
        }
        break;
    }
    // Each kind of change is caught before any byte is written.
    EXPECT_THROW(RestoreMailFolder(scan, file, false), EMailFolderChanged);
    EXPECT_EQ(readFile(file), changed);
    // The index stays. A new scan then finds one deleted mail left after the Digit change and two
    // after the others.
    EXPECT_TRUE(QFileInfo::exists(index));
    // A new scan sees the change and recovers what is left.
    EXPECT_EQ(RestoreMailFolder(ScanMailFolder(file), file, false),
              GetParam().change == TChange::Digit ? 1 : 2);
}

constexpr TChangeCase ChangeCases[] = {
    {"DigitChanged", TChange::Digit},
    {"SizeChanged", TChange::Size},
    {"FileReplaced", TChange::Replaced},
    {"TimeChanged", TChange::Time},
};
INSTANTIATE_TEST_SUITE_P(Changes, MailFolderChanged, ::testing::ValuesIn(ChangeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// In place: the file keeps what makes it itself

TEST_F(MailFolderTest, AFolderReplacedWhileItIsWrittenIsNotReportedAsRecovered)
{
    const QByteArray input = "From a\nX-Mozilla-Status: 0009\n";
    const QString file = writeFile(QStringLiteral("Inbox"), input);
    const QString index = writeFile(QStringLiteral("Inbox.msf"), "index");
    const QString replacement = writeFile(QStringLiteral("Inbox.new"), "From b\nX-Mozilla-Status: 0009\n");
    const TScanResult scan = ScanMailFolder(file);
    // When the last write is reported, another program moves a new file
    // onto the folder's name (as a compaction does).
    bool moved = false;
    // Runs on each progress report. At the final one, done equals total, and the replacement is
    // moved onto the folder's name once.
    foundation::TFunctionMonitor monitor([&](qint64 done, qint64 total) {
        if (!moved && done == total) {
            moved = std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(file).constData()) == 0;
        }
    });
    // Although the last write is done, another file now stands under the name: restore throws, the
    // replacement keeps its 0009, and the index beside it stays.
    EXPECT_THROW(RestoreMailFolder(scan, file, false, &monitor), EMailFolderChanged);
    ASSERT_TRUE(moved);
    EXPECT_EQ(readFile(file), QByteArray("From b\nX-Mozilla-Status: 0009\n"));
    EXPECT_TRUE(QFileInfo::exists(index)); // Thunderbird's index of the new file stays
}

TEST_F(MailFolderTest, KeepsInodeLinksPermissionsAndAttributes)
{
    const QByteArray input = "From a\nX-Mozilla-Status: 0009\n\nbody\n";
    const QString file = writeFile(QStringLiteral("Inbox"), input);
    const QByteArray name = QFile::encodeName(file);
    const QByteArray link = QFile::encodeName(path(QStringLiteral("Inbox.link")));
    // A hard link, mode 0640 and, where the file system allows, a user attribute, all of which a
    // recovery in place must keep.
    ASSERT_EQ(::link(name.constData(), link.constData()), 0);
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    bool haveAttribute = false;
#if defined(__linux__)
    // setxattr can fail on file systems without user attributes; then the attribute check is
    // skipped.
    haveAttribute = ::setxattr(name.constData(), "user.mailmend-test", "kept", 4, 0) == 0;
#endif
    struct stat before;
    ASSERT_EQ(::stat(name.constData(), &before), 0);

    EXPECT_EQ(RestoreMailFolder(ScanMailFolder(file), file, false), 1);

    struct stat after;
    ASSERT_EQ(::stat(name.constData(), &after), 0);
    // The same inode with two links shows the file was changed in place, not replaced by a new
    // one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    const QByteArray expected = "From a\nX-Mozilla-Status: 0001\n\nbody\n";
    EXPECT_EQ(readFile(file), expected);
    // The link sees the change because it is the same inode.
    EXPECT_EQ(readFile(QFile::decodeName(link)), expected);
#if defined(__linux__)
    if (haveAttribute) {
        char value[8] = {};
        EXPECT_EQ(::getxattr(name.constData(), "user.mailmend-test", value, sizeof value), 4);
        EXPECT_EQ(std::string_view(value, 4), "kept"sv);
    }
#endif
    // Only the file and its link remain; no temporary file is left in the directory.
    EXPECT_TRUE(QDir(dir()).entryList(QDir::Files | QDir::Hidden).size() == 2);
}

TEST_F(MailFolderTest, WritesTheFileBehindALinkAndRemovesTheIndexBesideTheLink)
{
    // Thunderbird opened the folder through the link (a folder of the
    // profile that points elsewhere), so its index lies beside the link; an
    // index beside the target belongs to whoever opens the target itself.
    QDir(dir()).mkdir(QStringLiteral("elsewhere"));
    const QByteArray input = "From a\nX-Mozilla-Status: 0009\n";
    // The folder and an index lie under "elsewhere", with a symbolic link named Shortcut pointing
    // to the folder and an index beside the link.
    const QString real = writeFile(QStringLiteral("elsewhere/Inbox"), input);
    const QString realIndex = writeFile(QStringLiteral("elsewhere/Inbox.msf"), "index");
    const QString link = path(QStringLiteral("Shortcut"));
    const QString linkIndex = writeFile(QStringLiteral("Shortcut.msf"), "index");
    ASSERT_TRUE(QFile::link(real, link));
    // Scan and restore both go through the link's path.
    EXPECT_EQ(RestoreMailFolder(ScanMailFolder(link), link, false), 1);
    // The link is not replaced by a regular file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), QByteArray("From a\nX-Mozilla-Status: 0001\n"));
    EXPECT_FALSE(QFileInfo::exists(linkIndex));
    EXPECT_TRUE(QFileInfo::exists(realIndex));
}

// ---------------------------------------------------------------------------
// What is not a regular file is refused without being opened

struct TSpecialCase
{
    const char *name;
    const char *kind;
};

class MailFolderSpecial : public MailFolderTest, public ::testing::WithParamInterface<TSpecialCase>
{
};

TEST_P(MailFolderSpecial, IsRefused)
{
    // kind picks a FIFO, a directory or the device /dev/null.
    const std::string_view kind = GetParam().kind;
    QString target;
    if (kind == "fifo") {
        target = path(QStringLiteral("Pipe"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    } else if (kind == "folder") {
        target = path(QStringLiteral("Folder"));
        ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("Folder")));
    } else {
        target = QStringLiteral("/dev/null");
    }
    // A FIFO without a writer would block an open for reading forever.
    QString message;
    // The scan is refused with a message that quotes the path and says only regular files are
    // handled.
    try {
        ScanMailFolder(target);
    } catch (const EMailFolderError &e) {
        message = e.Message();
    }
    EXPECT_EQ(message, QStringLiteral("\"") + target
                           + QStringLiteral("\" is not a regular file. Only mail folder files can be scanned and recovered."));
    // A scan built by hand with one deleted mail, so that restore is asked about the same path.
    TScanResult scan;
    scan.FileName = target;
    // Number 1, separator and digit at 0, size 1, status 8 and digit '8', in TDeletedMail's field
    // order.
    scan.Mails.push_back(TDeletedMail{1, 0, 0, 1, 8, '8'});
    // Restore refuses the same kinds of file.
    EXPECT_THROW(RestoreMailFolder(scan, target, false), EMailFolderError);
}

constexpr TSpecialCase SpecialCases[] = {{"Fifo", "fifo"}, {"Folder", "folder"}, {"Device", "device"}};
INSTANTIATE_TEST_SUITE_P(Kinds, MailFolderSpecial, ::testing::ValuesIn(SpecialCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MailFolderTest, MissingFileCannotBeOpened)
{
    const QString missing = path(QStringLiteral("missing"));
    QString message;
    try {
        ScanMailFolder(missing);
    } catch (const EExtFileStreamError &e) {
        message = e.Message();
    }
    // The message starts with the quoted path and continues with a reason after ". ".
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot open file \"") + missing + QStringLiteral("\". ")))
        << message.toStdString();
}

#if defined(__linux__)
// Sets or clears the immutable flag of a file; false when the file system or
// the user cannot.
bool SetImmutable(const QByteArray &name, bool on)
{
    // O_NONBLOCK keeps the open from blocking, and read access is enough for the flag ioctls.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    // Reads the inode flags, changes only the immutable bit and writes them back. Any failure,
    // such as a user lacking the privilege to set the flag, gives false.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
#endif

TEST_F(MailFolderTest, UnwritableFileIsRefusedBeforeWriting)
{
    const QByteArray input = "From a\nX-Mozilla-Status: 0009\n";
    const QString file = writeFile(QStringLiteral("Inbox"), input);
    const QString index = writeFile(QStringLiteral("Inbox.msf"), "index");
    const QByteArray name = QFile::encodeName(file);
    // Read-only permission bits.
    ASSERT_EQ(::chmod(name.constData(), 0444), 0);
    bool immutable = false;
    // access grants writing despite 0444 only to a user whom permission bits do not stop.
    if (::access(name.constData(), W_OK) == 0) {
        // Permission bits do not stop a privileged user; the immutable flag does.
#if defined(__linux__)
        immutable = SetImmutable(name, true);
#endif
        if (!immutable) {
            ::chmod(name.constData(), 0644);
            GTEST_SKIP() << "this user can write to any file";
        }
    }
    // Scanning needs only read access.
    const TScanResult scan = ScanMailFolder(file);
    QString message;
    try {
        RestoreMailFolder(scan, file, false);
    } catch (const EExtFileStreamError &e) {
        message = e.Message();
    }
#if defined(__linux__)
    // The flag and the mode are undone before the checks, so a failing check still leaves a
    // removable file.
    if (immutable)
        SetImmutable(name, false);
#endif
    ::chmod(name.constData(), 0644);
    // Restore fails when opening the file for writing, and the message says so.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot open file \"") + file + QStringLiteral("\" for writing. ")))
        << message.toStdString();
    EXPECT_EQ(readFile(file), input);
    // Neither the folder nor its index changed.
    EXPECT_TRUE(QFileInfo::exists(index));
}

// ---------------------------------------------------------------------------
// A writer appending to the folder while it is recovered loses nothing: the
// digits are written into the same file the new mail goes to.

TEST_F(MailFolderTest, MailAppendedDuringRecoveryIsKept)
{
    QByteArray original;
    // About 8 MiB of mails, every third one deleted with 0009, with bodies of 300 to 799 bytes.
    for (int i = 0; original.size() < (8 << 20); ++i)
        original.append("From m\nX-Mozilla-Status: ").append(i % 3 == 0 ? "0009" : "0001").append("\n\n")
            .append(QByteArray(300 + i % 500, 'b')).append('\n');
    const QString file = writeFile(QStringLiteral("Inbox"), original);
    std::atomic<bool> stop = false;
    std::atomic<bool> hold = false;    // the appender is to pause
    std::atomic<bool> holding = false; // it does
    // Counts the appender's mails, so the main thread can wait for one more.
    std::atomic<int> appendedMails = 0;
    QByteArray appended;
    std::thread appender([&] {
        // With O_APPEND each write lands at the current end, as it would for another writer of the
        // folder.
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        for (int n = 0; !stop && fd >= 0; ++n) {
            // Acknowledges a pause request before checking stop again.
            holding = hold.load();
            if (holding) {
                QThread::msleep(1);
                continue;
            }
            // Appended mails carry 0008, so a later scan finds them deleted too.
            const QByteArray mail = "From new\nX-Mozilla-Status: 0008\nSubject: appended " + QByteArray::number(n)
                                    + "\n\n" + QByteArray(1000 + n % 3000, char('a' + n % 26)) + "\n";
            // A short write ends the thread; the mails written so far are in appended.
            if (::write(fd, mail.constData(), size_t(mail.size())) != mail.size())
                break;
            appended += mail;
            ++appendedMails;
            QThread::msleep(1); // a few MiB per second at most
        }
        if (fd >= 0)
            ::close(fd);
    });
    // Besides, the recovery itself appends a mail whenever it reports
    // progress, which it does between its writes.
    const int ownFd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(ownFd, 0);
    QByteArray ownMails;
    // Each progress report appends one fixed mail with 0001 through a second descriptor, so the
    // file grows between restore's writes.
    foundation::TFunctionMonitor appendWhileWriting([&](qint64, qint64) {
        const QByteArray mail = "From own\nX-Mozilla-Status: 0001\n\n" + QByteArray(777, 'o') + "\n";
        ASSERT_EQ(::write(ownFd, mail.constData(), size_t(mail.size())), mail.size());
    });
    int wrote = 0, refused = 0;
    // Every other round the appender pauses, so that those rounds find the
    // folder as scanned and write; in the others it appends all the time.
    for (int round = 0; round < 20; ++round) {
        // Even rounds pause the appender; odd rounds let it run.
        hold = round % 2 == 0;
        const int before = appendedMails;
        // Waits until the appender has paused or, in running rounds, until it has written one more
        // mail since the round began.
        while (hold ? !holding : appendedMails == before)
            QThread::msleep(1);
        try {
            const TScanResult scan = ScanMailFolder(file);
            // Counts rounds in which a mail was recovered; rounds refused as changed are counted
            // apart.
            wrote += RestoreMailFolder(scan, file, false, &appendWhileWriting) > 0;
        } catch (const EMailFolderChanged &) {
            ++refused;
        }
    }
    stop = true;
    // Joined before appended is read, since only the thread wrote it.
    appender.join();
    ::close(ownFd);
    const QByteArray after = readFile(file);
    // Nothing was lost: the file holds at least the original and every appended mail.
    ASSERT_GE(after.size(), original.size() + appended.size());
    // The two writers' mails interleave; rebuild the text from the own
    // mails' fixed form.
    const QByteArray own = "From own\nX-Mozilla-Status: 0001\n\n" + QByteArray(777, 'o') + "\n";
    QByteArray tail = after.mid(original.size());
    // Own mails have a fixed form that no appended mail contains, so removing every copy leaves
    // the appender's text.
    tail.replace(own, QByteArray());
    const QByteArray whole = original + appended;
    // Without the own mails, the rest must be exactly the original plus the appended mails.
    ASSERT_EQ(original.size() + tail.size(), whole.size());
    const QByteArray afterWithoutOwn = after.left(original.size()) + tail;
    // Every byte is there; only status digits of deleted mails may differ,
    // each recovered or not.
    QByteArray mixed = whole;
    // The model's deleted mails of the combined text give the digits that may have been recovered.
    // Each one found recovered is copied into mixed; each other one must still be as written.
    for (const MailFolderModel::TModelMail &mail : MailFolderModel::Scan(whole, false).Deleted) {
        const char now = afterWithoutOwn[mail.DigitOffset];
        if (now == RestoredStatusDigit(mail.Status, false))
            mixed[mail.DigitOffset] = now;
    }
    qsizetype firstDifference = 0;
    // The first byte where the file differs from the allowed mix.
    while (firstDifference < whole.size() && afterWithoutOwn[firstDifference] == mixed[firstDifference])
        ++firstDifference;
    EXPECT_EQ(firstDifference, whole.size())
        << "changed: " << afterWithoutOwn.mid(firstDifference - 40, 80).toStdString();
    // At least one round wrote.
    EXPECT_GE(wrote, 1);
    // Records both counts in the test report.
    RecordProperty("rounds_written", wrote);
    RecordProperty("rounds_refused", refused);
}

// ---------------------------------------------------------------------------
// A recovery killed at random points leaves every mail recovered or not, and
// a second run completes it. The child is this test program, started with
// the folder in MAILMEND_KILL_CHILD; it scans, says so on stdout, and
// recovers, reporting its progress.

TEST(MailFolderKillChild, Recover)
{
    // Set only when the parent test starts this program as its child.
    const QString folder = qEnvironmentVariable("MAILMEND_KILL_CHILD");
    if (folder.isEmpty())
        GTEST_SKIP() << "only run as the child of MailFolderTest.KilledRecoveryIsCompletedByASecondRun";
    const TScanResult scan = ScanMailFolder(folder);
    // "S" follows the scan and "P" each progress report. write goes straight to stdout without
    // buffering, so the parent sees each byte before it kills.
    [[maybe_unused]] auto ignored = ::write(STDOUT_FILENO, "S", 1);
    foundation::TFunctionMonitor monitor([](qint64, qint64) {
        [[maybe_unused]] auto written = ::write(STDOUT_FILENO, "P", 1);
    });
    // Runs until killed or done.
    RestoreMailFolder(scan, folder, false, &monitor);
}

TEST_F(MailFolderTest, KilledRecoveryIsCompletedByASecondRun)
{
    // About 24 MiB, each even mail deleted with digit 9.
    QByteArray original;
    original.reserve(24 << 20);
    for (quint32 n = 0; original.size() < (24 << 20); ++n) {
        original.append("From - Mon Jan 1 00:00:00 2024\nX-Mozilla-Status: ");
        original.append(n % 2 == 0 ? "0009" : "0001");
        original.append("\nSubject: mail ").append(QByteArray::number(n)).append("\n\n");
        original.append(QByteArray(20 + int(n % 200), char('a' + n % 26))).append("\n\n");
    }
    // The model's Recovered is what a complete recovery must give.
    const MailFolderModel::TModelResult model = MailFolderModel::Scan(original, false);
    const QString file = path(QStringLiteral("Inbox"));
    int partial = 0;
    for (int round = 0; round < 6; ++round) {
        writeFile(QStringLiteral("Inbox"), original);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MAILMEND_KILL_CHILD"), file);
        child.setProcessEnvironment(env);
        // Starts this same test program, filtered to the child test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=MailFolderKillChild.Recover")});
        ASSERT_TRUE(child.waitForStarted());
        // Kill it after the scan and a random number of progress reports
        // (one per 4096 written digits).
        const int reports = int(QRandomGenerator::global()->bounded(0, 12));
        // Stays -1 until "S" arrives; reports are counted only after the scan.
        int seen = -1;
        // Stops waiting when enough reports have arrived or the child has ended.
        while (child.state() == QProcess::Running && seen < reports) {
            child.waitForReadyRead(50);
            const QByteArray out = child.readAll();
            if (seen < 0 && out.contains('S'))
                seen = 0;
            if (seen >= 0)
                seen += int(out.count('P'));
        }
        // Up to 2 ms more, so the kill falls at varying points of the writing.
        QThread::usleep(QRandomGenerator::global()->bounded(2000));
        const qint64 pid = child.processId();
        // Killed only if still running, since it may have finished on its own.
        if (pid > 0 && child.state() == QProcess::Running)
            ::kill(pid_t(pid), SIGKILL);
        child.waitForFinished();

        const QByteArray after = readFile(file);
        // A killed run never changes the size.
        ASSERT_EQ(after.size(), original.size());
        qint64 done = 0;
        QByteArray expected = original;
        for (const MailFolderModel::TModelMail &mail : model.Deleted) {
            const char digit = after[mail.DigitOffset];
            // Each deleted mail's digit is either the original one or the recovered '1', never
            // anything else.
            EXPECT_TRUE(digit == mail.Digit || digit == '1') << "round " << round;
            done += digit == '1';
            expected[mail.DigitOffset] = digit;
        }
        // expected copies the digits found, so any other changed byte shows here.
        EXPECT_TRUE(after == expected) << "round " << round << ": bytes other than status digits changed";
        // Counts rounds killed in the middle, with some mails done and some not.
        partial += done > 0 && done < qint64(model.Deleted.size());

        const TScanResult again = ScanMailFolder(file);
        // A second scan sees only the mails not yet recovered.
        EXPECT_EQ(again.DeletedCount(), qint64(model.Deleted.size()) - done);
        RestoreMailFolder(again, file, false);
        // The second run completes the recovery.
        EXPECT_TRUE(readFile(file) == model.Recovered) << "round " << round;
    }
    RecordProperty("partial_rounds", partial);
}

#endif // !_WIN32

// ---------------------------------------------------------------------------
// More than 4 GiB: offsets stay 64-bit. The folder is a sparse file (a long
// run of NUL bytes between two mails), changed in place.

TEST_F(MailFolderTest, FolderLargerThan4GiB)
{
    // Just over 4 GiB of NUL bytes, so the second mail lies past any 32-bit offset.
    const qint64 hole = (qint64(1) << 32) + 4096;
    // The hole takes little real space; 64 MiB free is still required.
    if (QStorageInfo(dir()).bytesAvailable() < (qint64(64) << 20))
        GTEST_SKIP() << "not enough free disk space";
    const QByteArray head = "From a\nX-Mozilla-Status: 0009\n";
    const QByteArray tail = "\nFrom b\nX-Mozilla-Status: 000b\n";
    const QString file = writeFile(QStringLiteral("Big"), head);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Resizing creates the hole without writing it.
        ASSERT_TRUE(f.resize(head.size() + hole));
        ASSERT_TRUE(f.seek(head.size() + hole));
        ASSERT_EQ(f.write(tail), tail.size());
    }
    const TScanResult scan = ScanMailFolder(file);
    ASSERT_EQ(scan.DeletedCount(), 2);
    // tail starts with a line break, so "From b" begins one byte after the hole.
    const qint64 second = head.size() + hole + 1;
    // The first mail, hole included, runs up to the second separator.
    EXPECT_EQ(scan.Mails[0].Size, second);
    EXPECT_EQ(scan.Mails[1].SeparatorOffset, second);
    // "From b\n" is 7 bytes, and the status name, colon, blank and "000" are 21, so the last digit
    // follows.
    EXPECT_EQ(scan.Mails[1].DigitOffset, second + 7 + 21);
    EXPECT_EQ(RestoreMailFolder(scan, file, false), 2);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), head.size() + hole + tail.size());
    EXPECT_EQ(f.read(head.size()), QByteArray("From a\nX-Mozilla-Status: 0001\n"));
    ASSERT_TRUE(f.seek(second - 1));
    // Reads from the break before "From b": b became 3.
    EXPECT_EQ(f.readAll(), QByteArray("\nFrom b\nX-Mozilla-Status: 0003\n"));
}

// ---------------------------------------------------------------------------
// The index file

struct TIndexCase
{
    const char *folder;
    const char *index;
};

// The index name adds ".msf" and does not double a trailing dot; a name already ending in ".MSF"
// gives an empty name.
constexpr TIndexCase IndexCases[] = {
    {"/p/Inbox", "/p/Inbox.msf"},
    {"/p/Archive.2023", "/p/Archive.2023.msf"},
    {"/p/Trailing.", "/p/Trailing.msf"},
    {"/p/Odd.MSF", ""},
};

class MailIndexName : public ::testing::TestWithParam<TIndexCase>
{
};

TEST_P(MailIndexName, AddsTheExtension)
{
    // Input and expected name are both given as Latin-1 strings.
    EXPECT_EQ(MailIndexFileName(QLatin1String(GetParam().folder)), QLatin1String(GetParam().index));
}

INSTANTIATE_TEST_SUITE_P(Names, MailIndexName, ::testing::ValuesIn(IndexCases));

TEST_F(MailFolderTest, NothingDeletedLeavesFileAndIndexUntouched)
{
    const QString file = writeFile(QStringLiteral("Inbox"), "From a\nX-Mozilla-Status: 0001\n");
    const QString index = writeFile(QStringLiteral("Inbox.msf"), "index");
    const TFileIdentity before = FileIdentityOf(file);
    // Sleeps so that any write would give a new modification time, which the identity would show.
    QThread::msleep(10);
    EXPECT_EQ(RestoreMailFolder(ScanMailFolder(file), file, false), 0);
    // With nothing deleted, the file is left untouched and the index stays.
    EXPECT_EQ(FileIdentityOf(file), before);
    EXPECT_TRUE(QFileInfo::exists(index));
}

TEST_F(MailFolderTest, CancelledScanEndsWithTheOneCancelError)
{
    // 3 MiB, three buffers of 1 MiB each.
    const QString file = writeFile(QStringLiteral("Inbox"), QByteArray(3 << 20, 'a'));
    int calls = 0;
    foundation::TFunctionMonitor monitor([&](qint64 done, qint64 total) {
        // total is the file size and done is positive in every report.
        EXPECT_EQ(total, 3 << 20);
        EXPECT_GT(done, 0);
        ++calls;
    }, [&] { return calls >= 2; });
    // The cancel question says yes once two reports have come, and the scan throws ECancelled.
    EXPECT_THROW(ScanMailFolder(file, &monitor), foundation::ECancelled);
    // No report follows the cancel.
    EXPECT_EQ(calls, 2);
}

} // namespace
