/*
 * Tests for the mail preview: ParseMailPreview turns raw message bytes into a TMailPreview of
 * decoded headers, body text and an attachment list, and MailPreviewText renders that preview as
 * one readable block. A parameterised suite runs many body encodings, charsets and broken
 * structures under a single set of headers, so each case also checks header decoding. Further
 * tests cover attachment sizes, the text limit and HtmlToPlainText. The folder tests scan a folder
 * file with ScanMailFolder and then read one mail by number through ReadMailPreview, which needs
 * the scan result and refuses it once the file has changed.
 */
#include "mailmend/core/MailPreview.h"

#include "mailmend/core/HtmlText.h"
#include "support/TempDir.h"

#include <QFile>

using namespace foundation;
using namespace mailmend;

namespace {

// --- mail shapes --------------------------------------------------------------------

struct ShapeCase
{
    const char *name;
    QByteArray message;
    QString expectedText; // exact text, or with contains: a part of it
    bool contains = false;
    bool fromHtml = false;
};

// gtest prints a parameter through this overload, so failure messages and parameter listings show
// the case name instead of raw bytes.
void PrintTo(const ShapeCase &c, std::ostream *os)
{
    *os << c.name;
}

// Every shape case shares these headers, so every case expects the same decoded From, To, Cc,
// Subject and Date. The From and Subject lines use RFC 2047 encoded words in two different
// charsets.
const QByteArray Head = "From: =?UTF-8?Q?J=C3=B6rg?= <joerg@example.de>\r\nTo: Anna <anna@example.org>, bob@example.com\r\n"
                        "Cc: Carl <carl@example.net>\r\nDate: Mon, 02 Mar 2026 09:12:00 +0100\r\n"
                        "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=\r\nMIME-Version: 1.0\r\n";

// Builds a message as the shared headers, the case's content headers, the blank CRLF line that
// ends the header block, and the body. An empty contentHeaders gives a mail with no Content-Type
// at all.
QByteArray Mail(const QByteArray &contentHeaders, const QByteArray &body)
{
    return Head + contentHeaders + "\r\n" + body;
}

// Most cases expect the exact text with CRLF turned into LF. The HTML case sets fromHtml, and the
// two broken cases only need their readable part somewhere in the text. headers_only has no body
// after the blank line and expects empty text.
const ShapeCase ShapeCases[] = {
    {"plain", Mail("Content-Type: text/plain\r\n", "Hello,\r\nsee you.\r\n"), "Hello,\nsee you.\n"},
    {"quoted_printable_utf8",
     Mail("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n",
          "Gr=C3=BC=C3=9Fe aus M=C3=BCn=\r\nchen\r\n"),
     QStringLiteral("Grüße aus München\n")},
    {"base64_latin1",
     Mail("Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: base64\r\n",
          QByteArray("Fa\xE7" "ade \xE0 Z\xFCrich\n").toBase64() + "\r\n"),
     QStringLiteral("Façade à Zürich\n")},
    {"windows_1252", Mail("Content-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: 8bit\r\n",
                          "Price: 5 \x80 \x93quoted\x94\r\n"),
     QStringLiteral("Price: 5 € “quoted”\n")},
    {"iso_2022_jp", Mail("Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n",
                         "\x1b$B$3$s$K$A$O\x1b(B\r\n"),
     QStringLiteral("こんにちは\n")},
    {"utf8_8bit", Mail("Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n",
                       "Stra\xC3\x9F" "e \xE2\x9C\x93\r\n"),
     QStringLiteral("Straße ✓\n")},
    {"no_charset_8bit", Mail("", "na\xEFve\r\n"), QStringLiteral("naïve\n")},
    {"alternative_prefers_plain",
     Mail("Content-Type: multipart/alternative; boundary=\"b1\"\r\n",
          "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nplain version\r\n"
          "--b1\r\nContent-Type: text/html\r\n\r\n<p>html version</p>\r\n--b1--\r\n"),
     "plain version"},
    {"html_only_remote_and_script",
     Mail("Content-Type: text/html; charset=utf-8\r\n",
          "<html><head><title>T</title><style>p{color:red}</style><script>alert('head')</script>"
          "<link rel=stylesheet href=\"http://remote.example/s.css\"></head><body>"
          "<p>Hello <b>World</b> &amp; more</p><img src=\"http://remote.example/pixel.png\" alt=\"Logo\">"
          "<img src=\"file:///etc/passwd\"><script>document.write('body')</script>"
          "<ul><li>one</li><li>two</li></ul><p>Second<br>line</p><iframe src=\"http://x.example\">f</iframe>"
          "</body></html>\r\n"),
     QStringLiteral("Hello World & more\n\n[Logo]\n\n• one\n• two\n\nSecond\nline"), false, true},
    {"broken_multipart_without_end",
     Mail("Content-Type: multipart/mixed; boundary=\"XYZ\"\r\n",
          "--XYZ\r\nContent-Type: text/plain\r\n\r\nstill readable\r\n--XYZ\r\nContent-Type: appli"),
     "still readable", true},
    {"broken_base64", Mail("Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n", "SGVsbG8gV29y*!!bGQ\r\n"),
     "Hello Wor", true},
    {"headers_only", Head + "\r\n", ""},
};

class MailShapeTest : public ::testing::TestWithParam<ShapeCase>
{
};

// Beyond its text, each case checks that nothing is cut, that the headers decode the same way, and
// that no script, style, remote or file URL content leaks into the text.
TEST_P(MailShapeTest, TextDecodedByTheMailLibrary)
{
    const ShapeCase &c = GetParam();
    const TMailPreview preview = ParseMailPreview(c.message);
    // contains is used where the parser only salvages part of a damaged mail and the exact
    // remainder is not pinned down.
    if (c.contains)
        EXPECT_TRUE(preview.Text.contains(c.expectedText)) << preview.Text.toStdString();
    else
        EXPECT_EQ(preview.Text, c.expectedText);
    EXPECT_EQ(preview.TextFromHtml, c.fromHtml);
    EXPECT_FALSE(preview.TextCut);
    EXPECT_EQ(preview.From, QStringLiteral("Jörg <joerg@example.de>"));
    EXPECT_EQ(preview.To, QStringLiteral("Anna <anna@example.org>, bob@example.com"));
    EXPECT_EQ(preview.Cc, QStringLiteral("Carl <carl@example.net>"));
    EXPECT_EQ(preview.Subject, QStringLiteral("Grüße"));
    // The header says 09:12 at +0100, so the expected value is 08:12 UTC on the same day.
    EXPECT_EQ(preview.Date, QDateTime(QDate(2026, 3, 2), QTime(8, 12), Qt::UTC));
    // Each fragment comes from the HTML case's head, scripts, link or image sources. Checking them
    // in every case also shows that plain-text cases never add such strings.
    for (const char *never : {"alert", "document.write", "color:red", "remote.example", "passwd"})
        EXPECT_FALSE(preview.Text.contains(QLatin1String(never))) << never;
}

INSTANTIATE_TEST_SUITE_P(Shapes, MailShapeTest, ::testing::ValuesIn(ShapeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The text/plain part becomes the text. Both binary parts are listed, including the inline PNG,
// whose name comes from an encoded word in its Content-Type name parameter and not from a
// disposition filename.
TEST(MailPreview, AttachmentsAreListedWithTheirDecodedSizes)
{
    // Size counts decoded bytes, so the attachment must come out as exactly 3000 bytes after
    // base64 and not as the length of its encoded form.
    const QByteArray pdf(3000, '\x25');
    const QByteArray message =
        Mail("Content-Type: multipart/mixed; boundary=\"m\"\r\n",
             "--m\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
             "--m\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"report.pdf\"\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n"
                 + pdf.toBase64() +
                 "\r\n--m\r\nContent-Type: image/png; name=\"=?UTF-8?Q?b=C3=BCro.png?=\"\r\n"
                 "Content-Disposition: inline\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                 + QByteArray(10, 'P').toBase64() + "\r\n--m--\r\n");
    const TMailPreview preview = ParseMailPreview(message);
    EXPECT_EQ(preview.Text, "see attached");
    ASSERT_EQ(preview.Attachments.size(), 2u);
    EXPECT_EQ(preview.Attachments[0].Name, "report.pdf");
    EXPECT_EQ(preview.Attachments[0].MimeType, "application/pdf");
    EXPECT_EQ(preview.Attachments[0].Size, 3000);
    // The PNG's encoded name has to decode from UTF-8, giving the ü.
    EXPECT_EQ(preview.Attachments[1].Name, QStringLiteral("büro.png"));
    // Ten raw bytes, where the base64 body is 16 characters long.
    EXPECT_EQ(preview.Attachments[1].Size, 10);
    // The rendered block puts the header lines first, then Subject, a blank line, the text, a
    // blank line and an "Attachments:" section with two-space indented entries.
    const QString shown = MailPreviewText(preview);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("From: Jörg <joerg@example.de>\nTo: Anna <anna@example.org>, "
                                                "bob@example.com\nCc: Carl <carl@example.net>\nDate: ")));
    // 3000 bytes shown as 3000 / 1024 = 2.9297, which rounds to "2.93 KiB".
    EXPECT_TRUE(shown.contains(QStringLiteral("\nSubject: Grüße\n\nsee attached\n\nAttachments:\n"
                                              "  report.pdf (application/pdf, 2.93 KiB)\n")))
        << shown.toStdString();
}

TEST(MailPreview, ALongTextIsReadToItsLimit)
{
    // 3 << 20 bytes of 'x' is three MiB of single-byte characters, well past the preview limit.
    const QByteArray message = Mail("Content-Type: text/plain\r\n", QByteArray(3 << 20, 'x'));
    const TMailPreview preview = ParseMailPreview(message);
    EXPECT_TRUE(preview.TextCut);
    // With ASCII input one character is one byte, so the cut text has exactly MaxPreviewTextBytes
    // characters.
    EXPECT_EQ(preview.Text.size(), MaxPreviewTextBytes);
    // When TextCut is set, the rendered block ends with a notice line.
    EXPECT_TRUE(MailPreviewText(preview).endsWith(QStringLiteral("[The text goes on; only its first MiB is shown.]\n")));
}

TEST(HtmlToPlainText, PreformattedTextAndTablesKeepTheirLines)
{
    // Whitespace inside pre survives, table cells are joined by a tab and rows by a newline, and a
    // blank line separates the pre block from the table.
    EXPECT_EQ(HtmlToPlainText("<pre>a  b\n  c</pre><table><tr><td>x</td><td>y</td></tr><tr><td>z</td></tr></table>"),
              QStringLiteral("a  b\n  c\n\nx\ty\nz"));
    // An unclosed tag still gives its text.
    EXPECT_EQ(HtmlToPlainText("not <b>closed"), QStringLiteral("not closed"));
    EXPECT_EQ(HtmlToPlainText(""), QString());
}

// --- from the folder ----------------------------------------------------------------

class MailPreviewFolderTest : public TempDirTest
{
};

TEST_F(MailPreviewFolderTest, ReadsTheMailFromItsFolderWithoutChangingIt)
{
    // The folder uses LF-separated "From - " lines. The first mail has status 0001 and the second
    // has 0009, the status this test treats as deleted.
    const QByteArray folderText = "From - Mon Mar  2 09:12:00 2026\nX-Mozilla-Status: 0001\nSubject: kept\n\nkept\n\n"
                                  "From - Mon Mar  2 09:12:00 2026\nX-Mozilla-Status: 0009\n"
                                  + Mail("Content-Type: text/plain\r\n", "the deleted one\r\n") + "\n";
    const QString folder = writeFile(QStringLiteral("Inbox"), folderText);
    // ReadMailPreview works from a scan result, so the folder is scanned first.
    const TScanResult scan = ScanMailFolder(folder);
    // The deleted mail is the folder's second mail: its number is 2.
    const TMailPreview preview = ReadMailPreview(scan, 2);
    EXPECT_EQ(preview.Subject, QStringLiteral("Grüße"));
    // The trailing "\n" written after the second mail ends up in its body, so the CRLF body line
    // plus that separator give two newlines.
    EXPECT_EQ(preview.Text, "the deleted one\n\n");
    // Reading a preview must leave the folder file byte for byte as it was.
    EXPECT_EQ(readFile(folder), folderText);
    EXPECT_THROW(ReadMailPreview(scan, 1), EMailSelectionError); // not deleted
    EXPECT_THROW(ReadMailPreview(scan, 3), EMailSelectionError); // no such mail

    QByteArray changed = folderText;
    // This swaps the second mail's status for a non-deleted one and keeps the file's length, so
    // the same-size rewrite must still count as a change.
    changed.replace("0009", "0001");
    writeFile(QStringLiteral("Inbox"), changed);
    EXPECT_THROW(ReadMailPreview(scan, 2), EMailFolderChanged);
}

// A 50 MB attachment is counted as the library reads it from the file, not
// loaded into memory; the text still comes.
TEST_F(MailPreviewFolderTest, FiftyMegabyteAttachment)
{
    // The file is written in a scope so QFile flushes and closes it before the scan reads it.
    const QString folder = path(QStringLiteral("Big"));
    {
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("From - x\nX-Mozilla-Status: 0009\n"
                   + Mail("Content-Type: multipart/mixed; boundary=\"m\"\r\n",
                          "--m\r\nContent-Type: text/plain\r\n\r\nthe film\r\n--m\r\nContent-Type: video/mp4\r\n"
                          "Content-Disposition: attachment; filename=film.mp4\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n"));
        // 57 raw bytes encode to exactly 76 base64 characters with no padding, plus CRLF.
        const QByteArray line = QByteArray(57, 'v').toBase64() + "\r\n"; // 76 characters
        // 50 MiB is 52428800 bytes. 52428800 / 57 = 919803, and adding 1 gives 919804 lines, just
        // over 50 MiB once decoded.
        constexpr qint64 lines = (qint64(50) << 20) / 57 + 1;
        QByteArray block;
        // Builds 4096 lines once and writes them in blocks, so the whole 70 MB encoded body never
        // sits in memory in the test either.
        for (int i = 0; i < 4096; ++i)
            block += line;
        for (qint64 done = 0; done < lines; done += 4096)
            file.write(done + 4096 <= lines ? block : block.left(int(lines - done) * line.size()));
        file.write("--m--\r\n");
    }
    const TScanResult scan = ScanMailFolder(folder);
    const TMailPreview preview = ReadMailPreview(scan, 1);
    EXPECT_EQ(preview.Text, "the film");
    ASSERT_EQ(preview.Attachments.size(), 1u);
    EXPECT_EQ(preview.Attachments[0].Name, "film.mp4");
    // The decoded size is 919804 * 57 = 52428828 bytes, counted over every line in the file.
    EXPECT_EQ(preview.Attachments[0].Size, ((qint64(50) << 20) / 57 + 1) * 57);
}

} // namespace
