/*
 * Checks that analysis reports come out right as JSON and as text. Each test builds a gz file with
 * the shared writer helpers in a temporary directory and runs it through TGzAnalyzer::AnalyzeFile
 * with a GivenPassword provider. It then inspects FormatReportJson keys (file, header, trailer,
 * computed, error, verdict) or FormatReportText sections. The last two tests check that control
 * and direction characters in the stored name are shown as escapes in text output.
 */
#include "packprobe/core/GzAnalysis.h"
#include "packprobe/core/GzReport.h"

#include "GzTestFiles.h"
#include "support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace packprobe;

using namespace packprobe;

using namespace GzTest;

namespace {

class GzReportTest : public TempDirTest
{
protected:
    // A null password makes the provider decline the question. If parsing fails, the raw text is
    // printed with the failure, and the object of a null document is empty, so the caller's key
    // checks fail too.
    QJsonObject json(const QString &file, const char *password = nullptr)
    {
        GivenPassword passwords(password);
        const QByteArray text = FormatReportJson(analyzer.AnalyzeFile(file, passwords));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
        return doc.object();
    }
    // One analyzer serves every AnalyzeFile call within a test.
    TGzAnalyzer analyzer;
};

TEST_F(GzReportTest, JsonOfPlainFileHasEveryKey)
{
    const QByteArray plain = SampleText(5000);
    TGzWriteOptions options = PlainOptions("a.txt");
    // One day plus 1 h 1 min 1 s, so the timestamp must read 1970-01-02T01:01:01.
    options.UnixTime = 86400 + 3661;
    const QString file = writeFile("a.gz", WriteGz(plain, options));
    const QJsonObject o = json(file);
    EXPECT_EQ(o["file"].toString(), file);
    const QJsonObject header = o["header"].toObject();
    EXPECT_EQ(header["filename"].toString(), "a.txt");
    EXPECT_EQ(header["unix_time"].toInteger(), 86400 + 3661);
    EXPECT_EQ(header["timestamp"].toString(), "1970-01-02T01:01:01");
    EXPECT_EQ(header["attributes"].toString(), "-a--");
    EXPECT_EQ(header["uncompressed_size"].toInteger(), 5000);
    EXPECT_FALSE(header["encrypted"].toBool());
    EXPECT_FALSE(header.contains("key_mode"));
    EXPECT_EQ(o["trailer"].toObject()["crc32"].toString(), FormatChecksum(Crc(plain)));
    // 5000 is below 2^32, so the wrapped size equals the real size.
    EXPECT_EQ(o["trailer"].toObject()["size_mod_2_32"].toInteger(), 5000);
    const QJsonObject computed = o["computed"].toObject();
    EXPECT_EQ(computed["crc32"].toString(), FormatChecksum(Crc(plain)));
    EXPECT_EQ(computed["uncompressed_size"].toInteger(), 5000);
    // The size computed while reading must match the size the header records.
    EXPECT_EQ(computed["compressed_size"].toInteger(), header["compressed_size"].toInteger());
    EXPECT_TRUE(o["error"].isNull());
}

TEST_F(GzReportTest, JsonOfEncryptedFileLeavesOutTheChecksums)
{
    const QString file = writeFile("s.gze", WriteGz(SampleText(5000), EncryptedOptions("pw", 3)));
    QJsonObject o = json(file, "pw");
    // The key mode given to EncryptedOptions comes back in the header, and key_mode appears only
    // for encrypted files.
    EXPECT_EQ(o["header"].toObject()["key_mode"].toInt(), 3);
    EXPECT_TRUE(o["header"].toObject()["encrypted"].toBool());
    EXPECT_FALSE(o["trailer"].toObject().contains("crc32"));
    EXPECT_FALSE(o["computed"].toObject().contains("crc32"));
    EXPECT_TRUE(o["error"].isNull());

    // With a wrong password the computed section is dropped entirely, and code 11 is reported
    // instead.
    o = json(file, "bad");
    EXPECT_FALSE(o.contains("computed"));
    EXPECT_EQ(o["error"].toObject()["code"].toInt(), 11);
    EXPECT_EQ(o["error"].toObject()["text"].toString(), "Decryption failed");

    // With no password at all the error text differs from the wrong-password case.
    o = json(file, nullptr);
    EXPECT_EQ(o["error"].toObject()["text"].toString(), "No password");
}

TEST_F(GzReportTest, JsonOfUnreadableFile)
{
    // Bytes that are not gz at all produce neither a header nor a trailer, only error code 8.
    const QJsonObject o = json(writeFile("x.gz", "plain text"));
    EXPECT_FALSE(o.contains("header"));
    EXPECT_FALSE(o.contains("trailer"));
    EXPECT_EQ(o["error"].toObject()["code"].toInt(), 8);
    EXPECT_EQ(o["error"].toObject()["text"].toString(), "Error reading gz header!");
}

TEST_F(GzReportTest, TextHasHeadingsRowsAndMessage)
{
    // The plain text "data" is 4 bytes, so the trailer row must show 4 even though decryption
    // fails.
    const QString file = writeFile("s.gze", WriteGz("data", EncryptedOptions("pw", 1, "n.txt")));
    GivenPassword wrong("nope");
    const QString text = FormatReportText(analyzer.AnalyzeFile(file, wrong));
    EXPECT_TRUE(text.startsWith("Header:\n  Filename: n.txt\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nTrailer:\n  Size mod 2^32: 4\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nValues computed from data:\n  Error: Decryption failed\n"));
    // The message belongs on standard error; the verdict only names the state.
    EXPECT_FALSE(text.contains("Error unpacking file")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\nVerdict:\n  Error\n  The password does not fit: the password "
                              "verifier differs.\n"))
        << text.toStdString();

    GivenPassword none(nullptr);
    // A missing file has no header, trailer or computed sections; only the verdict block remains.
    EXPECT_EQ(FormatReportText(analyzer.AnalyzeFile(path("missing.gz"), none)), "Verdict:\n  Error\n");
}

TEST_F(GzReportTest, TextEndsWithTheVerdictAndItsNotes)
{
    QByteArray gz = WriteGz(SampleText(3000), PlainOptions());
    // Three zero bytes go in just before the 8-byte trailer, so they sit after the deflate end.
    // The file stays intact and gains a note counting them.
    gz.insert(gz.size() - 8, QByteArray("\0\0\0", 3));
    GivenPassword none(nullptr);
    const QString text = FormatReportText(analyzer.AnalyzeFile(writeFile("j.gz", gz), none));
    EXPECT_TRUE(text.endsWith("\nVerdict:\n  Intact: every stored value agrees with the data\n"
                              "  Bytes between the end of the deflate data and the trailer: 3\n"))
        << text.toStdString();
}

TEST_F(GzReportTest, JsonHasTheVerdictInEnglish)
{
    QByteArray gz = WriteGz(SampleText(3000), PlainOptions());
    // The trailer's last 8 bytes hold the CRC first, so size-7 is its second byte; flipping bit
    // 0x10 there breaks only the stored checksum.
    gz[gz.size() - 7] = char(gz.at(gz.size() - 7) ^ 0x10);
    QJsonObject verdict = json(writeFile("c.gz", gz))["verdict"].toObject();
    EXPECT_EQ(verdict["state"].toString(), "mismatch");
    EXPECT_EQ(verdict["text"].toString(), "Mismatch: checksum in the trailer");
    // With nothing to note, notes is still an empty array rather than missing.
    EXPECT_TRUE(verdict["notes"].isArray());
    EXPECT_TRUE(verdict["notes"].toArray().isEmpty());

    // Keeping only the first half of the file cuts it off inside the data.
    verdict = json(writeFile("x.gz", gz.left(gz.size() / 2)))["verdict"].toObject();
    EXPECT_EQ(verdict["state"].toString(), "truncated");

    verdict = json(path("missing.gz"))["verdict"].toObject();
    EXPECT_EQ(verdict["state"].toString(), "error");
    EXPECT_EQ(verdict["text"].toString(), "Error: File not found!");
}

TEST_F(GzReportTest, TextShowsControlCharactersOfTheStoredNameAsEscapes)
{
    // A hostile name: a line break that would fake a row, an escape sequence
    // and a C1 control (UTF-8, OS byte 3).
    TGzWriteOptions options = PlainOptions("a\nEncrypted: yes\x1B[31m\xC2\x9B.txt");
    options.Os = 3;
    const QString file = writeFile("n.gz", WriteGz("data", options));
    GivenPassword none(nullptr);
    const TAnalysisReport report = analyzer.AnalyzeFile(file, none);
    // The report keeps the raw name; escaping happens only when the text is formatted. The bytes
    // C2 9B decode to U+009B, shown as \x9B.
    ASSERT_EQ(report.HeaderRows.value(0).Value, QString::fromUtf8("a\nEncrypted: yes\x1B[31m\xC2\x9B.txt"));
    const QString text = FormatReportText(report);
    EXPECT_TRUE(text.startsWith("Header:\n  Filename: a\\x0AEncrypted: yes\\x1B[31m\\x9B.txt\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x1B)));
    // This count holds only if the name's line break was escaped instead of starting a new row.
    EXPECT_EQ(text.count('\n'), 1 + 6 + 1 + 2 + 1 + 3 + 2);
}

TEST_F(GzReportTest, TextShowsDirectionControlsOfTheStoredNameAsEscapes)
{
    // "invoice\u202Efdp.exe" would read as "invoiceexe.pdf" on a terminal
    // that applies the override; each such character is escaped.
    static const char16_t controls[] = {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066,
                                        0x2067, 0x2068, 0x2069, 0x200E, 0x200F, 0x061C};
    QString name = QStringLiteral("invoice");
    QString expected = name;
    for (const char16_t ch : controls) {
        name += QChar(ch) + QStringLiteral("x");
        expected += QStringLiteral("\\u") + QString::number(quint16(ch), 16).rightJustified(4, '0').toUpper()
                    + QStringLiteral("x");
    }
    name += QStringLiteral(".exe \u05D0");  // Hebrew letters stay as they are
    expected += QStringLiteral(".exe \u05D0");
    TGzWriteOptions options = PlainOptions(name.toUtf8());
    options.Os = 3;
    GivenPassword none(nullptr);
    const TAnalysisReport report = analyzer.AnalyzeFile(writeFile("b.gz", WriteGz("data", options)), none);
    // As with the C1 test, the analysis stores the name unchanged; only the text output escapes
    // it.
    ASSERT_EQ(report.HeaderRows.value(0).Value, name);
    const QString text = FormatReportText(report);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Header:\n  Filename: ") + expected + QLatin1Char('\n')))
        << text.toStdString();
    for (const char16_t ch : controls)
        EXPECT_FALSE(text.contains(QChar(ch))) << int(ch);
}

} // namespace
