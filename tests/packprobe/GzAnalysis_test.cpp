/*
 * Runs TGzAnalyzer end to end on files written into a temporary folder. AnalyzeFile reads the
 * header and asks an IPasswordProvider once for an encrypted file. It unpacks the data without
 * writing it and returns a TAnalysisReport with header, trailer and data rows, a stage, a verdict
 * and error texts. The analyzer keeps what it needs to save later: SaveUnpackedData unpacks again
 * into a destination and throws ECopyError with a reason when it refuses. SaveNextTo instead
 * writes the data once during the analysis and only names it on save. Further tests cover save
 * names, row formats, damage located against zlib, decryption failures, key modes and the
 * compressed-size conventions of encrypted files.
 */
#include "packprobe/core/AesLib.h"
#include "packprobe/core/GzAnalysis.h"
#include "packprobe/core/GzReport.h"
#include "packprobe/core/GzUnpack.h"

#include "GzTestFiles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include "foundation/FileUtils.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QtEndian>

#include <zlib.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace foundation;
using namespace packprobe;

using namespace GzTest;

namespace {

// Password provider that counts its calls. Without a password it declines by returning false,
// which the analyzer reports as NoPassword.
class FixedPassword : public IPasswordProvider
{
public:
    explicit FixedPassword(std::optional<QByteArray> password) : FPassword(std::move(password)) {}
    bool AskPassword(const QString &, QByteArray &password) override
    {
        ++asked;
        if (!FPassword)
            return false;
        password = *FPassword;
        return true;
    }
    int asked = 0;

private:
    std::optional<QByteArray> FPassword;
};

QStringList Fields(const QList<TReportRow> &rows)
{
    QStringList fields;
    for (const TReportRow &row : rows)
        fields.append(row.Field);
    return fields;
}

// Returns "<missing>" for an absent field, so a failed comparison shows that instead of an empty
// value.
QString Value(const QList<TReportRow> &rows, const QString &field)
{
    for (const TReportRow &row : rows) {
        if (row.Field == field)
            return row.Value;
    }
    return QStringLiteral("<missing>");
}

class GzAnalysisTest : public TempDirTest
{
protected:
    // What saving the analyzer's data gives.
    QByteArray Unpacked(TGzAnalyzer &from)
    {
        // Each save gets a new numbered name, and the file is removed after reading, so the folder
        // listings in other checks are not disturbed.
        const QString saved = path(QStringLiteral("saved-%1.bin").arg(++saves));
        try {
            from.SaveUnpackedData(saved);
        } catch (const ECopyError &error) {
            // A refusal becomes text inside the returned bytes, so a comparison with the expected
            // data shows the reason.
            return "<none: " + error.Message().toUtf8() + ">";
        }
        const QByteArray data = readFile(saved);
        QFile::remove(saved);
        return data;
    }
    int saves = 0;
    // Scratch data goes to a temporary folder of the test's own, so that
    // what it leaves there can be seen.
    void SetUp() override
    {
        TempDirTest::SetUp();
        QDir().mkpath(path("tmp"));
        temp.emplace("TMPDIR", path("tmp"));
    }
    QStringList leftInTemp() const
    {
        // Hidden entries count too, so a scratch file with a dot name is caught.
        return QDir(path("tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Declared before analyzer, so TMPDIR is restored only after the analyzer has been destroyed.
    std::optional<ScopedEnv> temp;
    TGzAnalyzer analyzer;
};

TEST_F(GzAnalysisTest, PlainFileGivesSixTwoAndThreeRows)
{
    const QByteArray plain = SampleText(1234567);
    const QString file = writeFile("plain.gz", WriteGz(plain, PlainOptions("docs/report.txt")));
    FixedPassword passwords(QByteArray("unused"));
    const TAnalysisReport report = analyzer.AnalyzeFile(file, passwords);

    ASSERT_TRUE(report.Succeeded()) << report.Message.toStdString();
    // A plain file never asks for a password.
    EXPECT_EQ(passwords.asked, 0);
    EXPECT_EQ(Fields(report.HeaderRows), (QStringList{"Filename", "Timestamp", "Attributes",
                                                      "Compressed size", "Uncompressed size",
                                                      "Encrypted"}));
    EXPECT_EQ(Fields(report.TrailerRows), (QStringList{"Checksum", "Size mod 2^32"}));
    EXPECT_EQ(Fields(report.DataRows),
              (QStringList{"Checksum", "Compressed size", "Uncompressed size"}));
    EXPECT_EQ(Value(report.HeaderRows, "Filename"), "docs/report.txt");
    // Sizes are grouped in threes, with spaces between the groups.
    EXPECT_EQ(Value(report.HeaderRows, "Uncompressed size"), "1 234 567");
    EXPECT_EQ(Value(report.HeaderRows, "Encrypted"), "no");
    EXPECT_EQ(Value(report.HeaderRows, "Attributes"), "-a--");
    EXPECT_EQ(Value(report.TrailerRows, "Checksum"), FormatChecksum(Crc(plain)));
    EXPECT_EQ(Value(report.DataRows, "Checksum"), FormatChecksum(Crc(plain)));
    EXPECT_EQ(Value(report.DataRows, "Uncompressed size"), "1 234 567");
    // The data rows' compressed size agrees with the header's.
    EXPECT_EQ(Value(report.DataRows, "Compressed size"), Value(report.HeaderRows, "Compressed size"));
    EXPECT_TRUE(report.Message.isEmpty());
    EXPECT_EQ(report.SaveEnabled, std::optional<bool>(true));
    // Only the last component of the stored name is offered for saving.
    EXPECT_EQ(report.SaveName, "report.txt");
    EXPECT_EQ(Unpacked(analyzer), plain);
}

TEST_F(GzAnalysisTest, EncryptedFileGivesSevenOneAndTwoRowsAndAsksOnce)
{
    const QByteArray plain = SampleText(70000);
    const QString file = writeFile("secret.gze", WriteGz(plain, EncryptedOptions("geheim", 2)));
    FixedPassword passwords(QByteArray("geheim"));
    const TAnalysisReport report = analyzer.AnalyzeFile(file, passwords);

    ASSERT_TRUE(report.Succeeded()) << report.Message.toStdString();
    // Asked exactly once; that one password also serves the unpacking.
    EXPECT_EQ(passwords.asked, 1);
    EXPECT_EQ(report.HeaderRows.size(), 7);
    EXPECT_EQ(Value(report.HeaderRows, "Encrypted"), "yes");
    EXPECT_EQ(Value(report.HeaderRows, "Encryption depth"), "192 bit");
    // An encrypted file gives no checksum row in the trailer or the data rows, only sizes.
    EXPECT_EQ(Fields(report.TrailerRows), QStringList{"Size mod 2^32"});
    EXPECT_EQ(Fields(report.DataRows), (QStringList{"Compressed size", "Uncompressed size"}));
    EXPECT_EQ(Unpacked(analyzer), plain);
}

TEST_F(GzAnalysisTest, NoPasswordAndWrongPassword)
{
    const QString file = writeFile("secret.gze", WriteGz(SampleText(1000), EncryptedOptions("pw", 1)));
    FixedPassword none(std::nullopt);
    TAnalysisReport report = analyzer.AnalyzeFile(file, none);
    // Declining gives NoPassword with one Error row and no message, while the seven header rows
    // are still filled.
    EXPECT_EQ(report.Stage, TAnalysisStage::NoPassword);
    EXPECT_EQ(report.DataRows.size(), 1);
    EXPECT_EQ(Value(report.DataRows, "Error"), "No password");
    EXPECT_EQ(report.SaveEnabled, std::optional<bool>(false));
    EXPECT_TRUE(report.Message.isEmpty());
    EXPECT_EQ(report.HeaderRows.size(), 7);

    FixedPassword wrong(QByteArray("wrong"));
    report = analyzer.AnalyzeFile(file, wrong);
    EXPECT_EQ(report.Stage, TAnalysisStage::UnpackError);
    // A wrong password gives code 11, classified as WrongPassword.
    EXPECT_EQ(report.ErrorCode, 11u);
    EXPECT_EQ(report.Facts.DecryptFailure, TDecryptFailure::WrongPassword);
    EXPECT_EQ(Value(report.DataRows, "Error"), "Decryption failed");
    EXPECT_EQ(report.Message, "Error unpacking file: Decryption failed");
    EXPECT_EQ(report.SaveEnabled, std::optional<bool>(false));
    EXPECT_FALSE(analyzer.CanSave());
    // Nothing was unpacked, so saving throws.
    EXPECT_THROW(analyzer.SaveUnpackedData(path("saved.txt")), ECopyError);
}

TEST_F(GzAnalysisTest, EarlyStopsLeaveTheSaveButtonAlone)
{
    FixedPassword passwords(std::nullopt);
    TAnalysisReport report = analyzer.AnalyzeFile(path("missing.gz"), passwords);
    // A missing file stops before the lists are touched and leaves SaveEnabled without a value.
    EXPECT_EQ(report.Stage, TAnalysisStage::FileNotFound);
    EXPECT_EQ(report.Message, "File not found!");
    EXPECT_FALSE(report.ListsCleared);
    EXPECT_FALSE(report.SaveEnabled.has_value());

    // An empty name also counts as not found.
    report = analyzer.AnalyzeFile(QString(), passwords);
    EXPECT_EQ(report.Message, "File not found!");

    report = analyzer.AnalyzeFile(writeFile("text.gz", "not a gz file"), passwords);
    // A file that is not gzip gives code 8 and clears the lists.
    EXPECT_EQ(report.Stage, TAnalysisStage::HeaderError);
    EXPECT_EQ(report.Message, "Error reading gz header!");
    EXPECT_EQ(report.ErrorCode, 8u);
    EXPECT_TRUE(report.ListsCleared);
    EXPECT_TRUE(report.HeaderRows.isEmpty());
    EXPECT_FALSE(report.SaveEnabled.has_value());

    // A folder is refused without clearing the lists, and the verdict state is Error.
    report = analyzer.AnalyzeFile(dir(), passwords);
    EXPECT_EQ(report.Stage, TAnalysisStage::NotRegularFile);
    EXPECT_EQ(report.Message, "Not a regular file!");
    EXPECT_FALSE(report.ListsCleared);
    EXPECT_EQ(report.Verdict.State, packprobe::TVerdictState::Error);
}

#ifndef Q_OS_WIN
TEST_F(GzAnalysisTest, FifoIsNotARegularFileAndIsNeverOpened)
{
    const QString fifo = path("pipe.gz");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    FixedPassword passwords(std::nullopt);
    // Opening the FIFO for reading would block here: no writer ever comes.
    const TAnalysisReport report = analyzer.AnalyzeFile(fifo, passwords);
    EXPECT_EQ(report.Stage, TAnalysisStage::NotRegularFile);
    EXPECT_EQ(report.ErrorTextEnglish, "Not a regular file!");
}
#endif

TEST_F(GzAnalysisTest, ErrorTextsComeInEnglishToo)
{
    FixedPassword passwords(std::nullopt);
    TAnalysisReport report = analyzer.AnalyzeFile(path("missing.gz"), passwords);
    EXPECT_EQ(report.ErrorTextEnglish, "File not found!");
    QByteArray gz = WriteGz(SampleText(50000), PlainOptions());
    gz.truncate(60);
    gz.append(QByteArray(40, '\xFF'));
    report = analyzer.AnalyzeFile(writeFile("damaged.gz", gz), passwords);
    EXPECT_EQ(report.ErrorTextEnglish, "Could not read from file");
    report = analyzer.AnalyzeFile(writeFile("s.gze", WriteGz("x", EncryptedOptions("pw", 1))),
                                  passwords);
    EXPECT_EQ(report.ErrorTextEnglish, "No password");
}

TEST_F(GzAnalysisTest, FileThatCannotBeOpenedReportsTheSystemReason)
{
    const QString file = writeFile("locked.gz", WriteGz("abc", PlainOptions()));
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::Permissions()));
    // Opens the file directly to see whether taking away all permissions had any effect.
    if (QFile f(file); f.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the file stays readable (running with administrator rights)";
    FixedPassword passwords(std::nullopt);
    const TAnalysisReport report = analyzer.AnalyzeFile(file, passwords);
    EXPECT_EQ(report.Stage, TAnalysisStage::OpenError);
    // The open failure carries code 2, and the message names the file.
    EXPECT_EQ(report.ErrorCode, 2u);
    EXPECT_TRUE(report.Message.startsWith("Cannot open file \"")) << report.Message.toStdString();
    EXPECT_TRUE(report.Message.contains("locked.gz")) << report.Message.toStdString();
    EXPECT_TRUE(report.ListsCleared);
    EXPECT_TRUE(report.HeaderRows.isEmpty());
    EXPECT_FALSE(report.SaveEnabled.has_value());
}

TEST_F(GzAnalysisTest, DamagedDataIsReportedWithTheCodeText)
{
    QByteArray gz = WriteGz(SampleText(50000), PlainOptions());
    // Keeps the first 60 bytes, the header and some deflate data, and adds 40 0xFF bytes.
    gz.truncate(60);
    gz.append(QByteArray(40, '\xFF'));
    FixedPassword passwords(std::nullopt);
    const TAnalysisReport report = analyzer.AnalyzeFile(writeFile("damaged.gz", gz), passwords);
    EXPECT_EQ(report.Stage, TAnalysisStage::UnpackError);
    EXPECT_EQ(report.Message, "Error unpacking file: Could not read from file");
    EXPECT_EQ(report.Verdict.State, TVerdictState::Damaged);
    EXPECT_EQ(Fields(report.DataRows),
              (QStringList{"Checksum", "Compressed size", "Uncompressed size", "Error"}));
    // The last 8 of the 0xFF bytes are read as the trailer, so it still gives two rows.
    EXPECT_EQ(report.TrailerRows.size(), 2);
}

TEST_F(GzAnalysisTest, SavesTheUnpackedDataOfTheLastSuccess)
{
    const QByteArray plain = SampleText(300000);
    FixedPassword passwords(std::nullopt);
    ASSERT_TRUE(analyzer.AnalyzeFile(writeFile("a.gz", WriteGz(plain, PlainOptions())), passwords)
                    .Succeeded());
    // A later failure before unpacking keeps the data.
    analyzer.AnalyzeFile(writeFile("bad.gz", "xx"), passwords);
    const QString saved = path("out/saved.txt");
    QDir().mkpath(path("out"));
    analyzer.SaveUnpackedData(saved);
    EXPECT_EQ(readFile(saved), plain);
}

class SaveRefusals : public GzAnalysisTest
{
protected:
    // Every refusal test starts from a successful analysis of backup.gz, so there is data to save.
    void SetUp() override
    {
        GzAnalysisTest::SetUp();
        plain = SampleText(20000);
        gzBytes = WriteGz(plain, PlainOptions());
        analysed = writeFile("backup.gz", gzBytes);
        FixedPassword passwords(std::nullopt);
        ASSERT_TRUE(analyzer.AnalyzeFile(analysed, passwords).Succeeded());
    }
    // The message of the refusal, empty when the save went through.
    QString saveTo(const QString &destination, bool replace)
    {
        try {
            analyzer.SaveUnpackedData(destination, replace);
        } catch (const ECopyError &error) {
            return error.Message();
        }
        return QString();
    }
    QByteArray plain;
    QByteArray gzBytes;
    QString analysed;
};

TEST_F(SaveRefusals, TheAnalysedFileUnderAnyName)
{
    ASSERT_TRUE(QFile::link(analysed, path("symlink.gz")));
    ASSERT_TRUE(QDir().mkpath(path("sub")));
    // A symbolic link, a path through sub/.. and one with ./ all name the analysed file, so
    // comparing strings would not be enough.
    QStringList names{analysed, path("symlink.gz"), path("sub/../backup.gz"), path("./backup.gz")};
#ifndef Q_OS_WIN
    // A hard link gives the same file a second name.
    ASSERT_EQ(::link(QFile::encodeName(analysed).constData(),
                     QFile::encodeName(path("hardlink.gz")).constData()),
              0);
    names.append(path("hardlink.gz"));
#endif
    for (const QString &name : names) {
        EXPECT_TRUE(analyzer.IsAnalysedFile(name)) << name.toStdString();
        // Refused whether or not replacing is allowed.
        for (const bool replace : {false, true}) {
            const QString message = saveTo(name, replace);
            EXPECT_TRUE(message.contains("it is the analysed file")) << message.toStdString();
        }
    }
    // After all attempts the analysed file still holds its original bytes.
    EXPECT_EQ(readFile(analysed), gzBytes);
    EXPECT_FALSE(analyzer.IsAnalysedFile(path("other.gz")));
}

TEST_F(SaveRefusals, AlsoTheFileWhoseDataIsKept)
{
    // After an analysis that stopped early the data of the earlier file is
    // still what would be saved; neither file may be overwritten with it.
    FixedPassword passwords(std::nullopt);
    const QString later = writeFile("later.gz", "no gz");
    analyzer.AnalyzeFile(later, passwords);
    EXPECT_TRUE(saveTo(analysed, true).contains("it is the analysed file"));
    EXPECT_TRUE(saveTo(later, true).contains("it is the analysed file"));
}

TEST_F(SaveRefusals, AnExistingFileOnlyWhenReplacing)
{
    const QString existing = writeFile("existing.txt", "keep me");
    ASSERT_TRUE(QFile::setPermissions(existing, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadGroup));
    // Group read is set as well, so the check shows that an uncommon set of permissions survives
    // the replacement.
    const QFileDevice::Permissions before = QFileInfo(existing).permissions();
    const QString message = saveTo(existing, false);
    // Without replacing, an existing file is refused and keeps its contents.
    EXPECT_TRUE(message.contains("the file exists")) << message.toStdString();
    EXPECT_EQ(readFile(existing), "keep me");

    EXPECT_EQ(saveTo(existing, true), QString());
    EXPECT_EQ(readFile(existing), plain);
    EXPECT_EQ(QFileInfo(existing).permissions(), before);
}

TEST_F(SaveRefusals, AWriteProtectedFileEvenWhenReplacing)
{
    const QString locked = writeFile("locked.txt", "keep me");
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadUser
                                                  | QFileDevice::ReadGroup));
    const QString message = saveTo(locked, true);
    // A read-only target is refused even when replacing, and its contents stay.
    EXPECT_TRUE(message.startsWith("Cannot replace \"")) << message.toStdString();
    EXPECT_EQ(readFile(locked), "keep me");
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(SaveRefusals, FailuresGiveTheSystemsReason)
{
    const QString message = saveTo(path("nodir/sub/out"), false);
    // The system's text for the missing folder.
    EXPECT_TRUE(message.contains(SystemErrorText(2))) << message.toStdString();
}

TEST_F(SaveRefusals, ANewFileIsWritten)
{
    EXPECT_EQ(saveTo(path("new.txt"), false), QString());
    EXPECT_EQ(readFile(path("new.txt")), plain);
}

TEST_F(GzAnalysisTest, EachAnalyzerSavesItsOwnFile)
{
    FixedPassword passwords(std::nullopt);
    // A second analyzer's data must not mix with the first's, and neither may leave scratch files
    // in TMPDIR.
    TGzAnalyzer other;
    const QString file = writeFile("a.gz", WriteGz("one", PlainOptions()));
    ASSERT_TRUE(analyzer.AnalyzeFile(file, passwords).Succeeded());
    ASSERT_TRUE(other.AnalyzeFile(writeFile("b.gz", WriteGz("two", PlainOptions())), passwords)
                    .Succeeded());
    EXPECT_EQ(Unpacked(analyzer), "one");
    EXPECT_EQ(Unpacked(other), "two");
    EXPECT_EQ(leftInTemp(), QStringList());
}

TEST_F(GzAnalysisTest, AnalysisWritesNothingAndTheSaveUnpacksAgain)
{
    const QByteArray plain = SampleText(600000);
    FixedPassword passwords(std::nullopt);
    const TAnalysisReport report =
        analyzer.AnalyzeFile(writeFile("a.gz", WriteGz(plain, PlainOptions())), passwords);
    ASSERT_TRUE(report.Succeeded());
    EXPECT_EQ(report.Computed->UncompressedSize, plain.size());
    EXPECT_EQ(report.Computed->Checksum, Crc(plain));
    EXPECT_EQ(report.SaveEnabled, std::optional<bool>(true));
    EXPECT_TRUE(analyzer.CanSave());
    EXPECT_EQ(leftInTemp(), QStringList());
    // The analysis left nothing in TMPDIR or beside the gz file, so the unpacked data is not kept
    // on disk.
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.gz"});
    EXPECT_EQ(Unpacked(analyzer), plain);
    // A second save also works, since each save unpacks again.
    EXPECT_EQ(Unpacked(analyzer), plain) << "saved twice";
}

TEST_F(GzAnalysisTest, EncryptedFileIsSavedWithThePasswordOfItsAnalysis)
{
    const QByteArray plain = SampleText(200000);
    FixedPassword passwords(QByteArray("geheim"));
    ASSERT_TRUE(analyzer.AnalyzeFile(writeFile("s.gze", WriteGz(plain, EncryptedOptions("geheim", 3))),
                                     passwords)
                    .Succeeded());
    EXPECT_EQ(Unpacked(analyzer), plain);
    // Saving reuses the password from the analysis, so there is still only one question.
    EXPECT_EQ(passwords.asked, 1);
}

TEST_F(GzAnalysisTest, FileChangedSinceItsAnalysisIsNotSaved)
{
    const QString file = writeFile("a.gz", WriteGz(SampleText(50000), PlainOptions()));
    FixedPassword passwords(std::nullopt);
    ASSERT_TRUE(analyzer.AnalyzeFile(file, passwords).Succeeded());
    // The file is rewritten with other content between the analysis and the save.
    writeFile("a.gz", WriteGz(SampleText(50000, 2), PlainOptions()));
    const QByteArray result = Unpacked(analyzer);
    EXPECT_TRUE(result.contains("has changed since it was analysed")) << result.toStdString();
    // The refusal leaves no saved file behind.
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.gz"});
}

TEST_F(GzAnalysisTest, SaveNextToWritesTheFileOnceAndNamesItOnSave)
{
    const QByteArray plain = SampleText(700000);
    const QString file = writeFile("a.gz", WriteGz(plain, PlainOptions()));
    const QString destination = path("saved.txt");
    writeFile("saved.txt", "old contents");
    TGzAnalyzer saving;
    // SaveNextTo gives the destination before the analysis, which then writes the unpacked data
    // beside it.
    saving.SaveNextTo(destination);
    FixedPassword passwords(std::nullopt);
    ASSERT_TRUE(saving.AnalyzeFile(file, passwords).Succeeded());
    // Unpacked, but not under its name yet.
    EXPECT_EQ(readFile(destination), "old contents");
    saving.SaveUnpackedData(destination, true); // replacing was allowed
    EXPECT_EQ(readFile(destination), plain);
    // Hidden entries are listed too, so no scratch file may remain once the data has its name.
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.gz", "saved.txt"}));

    // Not saved: nothing stays.
    saving.SaveNextTo(path("never.txt"));
    ASSERT_TRUE(saving.AnalyzeFile(file, passwords).Succeeded());
    saving.AnalyzeFile(file, passwords); // the next analysis replaces it
    // The unsaved output meant for never.txt is gone.
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.gz", "saved.txt"}));
}

TEST_F(GzAnalysisTest, FailedUnpackingLeavesNoSavedFile)
{
    const QByteArray plain = SampleText(300000);
    const QString file = writeFile("s.gze", WriteGz(plain, EncryptedOptions("right", 1)));
    TGzAnalyzer saving;
    saving.SaveNextTo(path("out.txt"));
    FixedPassword wrong(QByteArray("wrong"));
    // With a wrong password (code 11) CanSave is false, saving throws, and the listing shows no
    // partial output beside out.txt.
    EXPECT_EQ(saving.AnalyzeFile(file, wrong).ErrorCode, 11u);
    EXPECT_FALSE(saving.CanSave());
    EXPECT_THROW(saving.SaveUnpackedData(path("out.txt")), ECopyError);
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden), QStringList{"s.gze"});
}

// Nothing the file claims decides whether it is analysed or saved: a header
// that claims 2^62 bytes for 1 KB of data.
TEST_F(GzAnalysisTest, ClaimedSizeDecidesNothing)
{
    const QByteArray plain = SampleText(1000);
    const QString file = writeFile("huge.gz", ClaimUncompressedSize(WriteGz(plain, PlainOptions()),
                                                                     qint64(1) << 62));
    FixedPassword passwords(std::nullopt);
    const TAnalysisReport report = analyzer.AnalyzeFile(file, passwords);
    ASSERT_TRUE(report.Succeeded()) << report.Message.toStdString();
    // Both kinds of save, like the analysis, follow the real 1000 bytes; only the header row and
    // the Mismatch verdict show the claim.
    EXPECT_EQ(report.Computed->UncompressedSize, plain.size());
    EXPECT_EQ(Value(report.HeaderRows, "Uncompressed size"), FormatSizeGrouped(qint64(1) << 62));
    EXPECT_EQ(report.Verdict.State, packprobe::TVerdictState::Mismatch);
    EXPECT_EQ(Unpacked(analyzer), plain);

    TGzAnalyzer saving;
    saving.SaveNextTo(path("out.txt"));
    ASSERT_TRUE(saving.AnalyzeFile(file, passwords).Succeeded());
    saving.SaveUnpackedData(path("out.txt"));
    EXPECT_EQ(readFile(path("out.txt")), plain);
}

// ---------------------------------------------------------------------------

struct SaveNameCase
{
    const char *stored;
    const char *offered;
};

constexpr SaveNameCase SaveNameCases[] = {
    {"report.txt", "report.txt"},
    {"C:\\Users\\me\\report.txt", "report.txt"},
    {"../../etc/passwd", "passwd"},
    {"/absolute/path/x.doc", "x.doc"},
    {"folder/", ""},
    {"..", ""},
    {"C:evil.txt", "evil.txt"},
    {"", ""},
};

class SaveNames : public ::testing::TestWithParam<SaveNameCase>
{
};

TEST_P(SaveNames, OfferOnlyTheLastComponent)
{
    EXPECT_EQ(SafeSaveName(QString::fromUtf8(GetParam().stored)).toStdString(), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(Table, SaveNames, ::testing::ValuesIn(SaveNameCases));

TEST(ReportTexts, FormatsOfTheRows)
{
    // Checksums are 8 upper-case hex digits: 43981 is 0xABCD.
    EXPECT_EQ(FormatChecksum(43981), "0000ABCD");
    EXPECT_EQ(FormatChecksum(0xFFFFFFFF), "FFFFFFFF");
    EXPECT_EQ(FormatSizeGrouped(1234567), "1 234 567");
    EXPECT_EQ(FormatSizeGrouped(0), "0");
    EXPECT_EQ(EncryptionDepthName(0), "auto");
    EXPECT_EQ(EncryptionDepthName(1), "128 bit");
    EXPECT_EQ(EncryptionDepthName(2), "192 bit");
    EXPECT_EQ(EncryptionDepthName(3), "256 bit");
    EXPECT_EQ(EncryptionDepthName(7), "unknown (7)");

    const QLocale locale;
    // Timestamp 0 gives the date alone, 1 January 1970, in the locale's short format.
    EXPECT_EQ(FormatGzTimestamp(0), locale.toString(QDate(1970, 1, 1), QLocale::ShortFormat));
    // 86400 + 43200 + 61 is the next day at 12:01:01. Only "12" and "01:01" are checked, so both
    // 12-hour and 24-hour locales pass.
    const QString noon = FormatGzTimestamp(86400 + 43200 + 61);
    EXPECT_TRUE(noon.startsWith(locale.toString(QDate(1970, 1, 2), QLocale::ShortFormat) + " "))
        << noon.toStdString();
    EXPECT_TRUE(noon.contains("12") && noon.contains("01:01")) << noon.toStdString();
}

} // namespace

// ---------------------------------------------------------------------------
// Damaged data, decryption failures, key modes and the compressed-size
// conventions of encrypted files, as the verdict and the report give them.

namespace {

// Parses FormatReportJson's output back, so tests can check single JSON fields.
QJsonObject JsonOf(const TAnalysisReport &report)
{
    return QJsonDocument::fromJson(FormatReportJson(report)).object();
}

// What zlib unpacks of raw deflate data before it finds it invalid (into
// unpacked); -1 when it finds nothing wrong.
qint64 ZlibBytesBeforeError(const QByteArray &deflate, QByteArray &unpacked)
{
    unpacked.clear();
    z_stream s{};
    // Negative window bits select raw deflate, the form that sits between the gzip header and
    // trailer.
    inflateInit2(&s, -MAX_WBITS);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(deflate.constData()));
    s.avail_in = uInt(deflate.size());
    // Works in 1 MiB chunks, and each pass appends what inflate produced.
    QByteArray out(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        s.next_out = reinterpret_cast<Bytef *>(out.data());
        s.avail_out = uInt(out.size());
        result = inflate(&s, Z_NO_FLUSH);
        total += out.size() - qint64(s.avail_out);
        unpacked.append(out.constData(), out.size() - qint64(s.avail_out));
        // Z_BUF_ERROR means no progress was possible, here because the input ran out; it ends the
        // loop and counts as no damage found.
        if (result == Z_BUF_ERROR)
            break;
    }
    inflateEnd(&s);
    // Only Z_DATA_ERROR returns the count; a clean Z_STREAM_END or running out of input gives -1.
    return result == Z_DATA_ERROR ? total : -1;
}

} // namespace

class DamagedInTheMiddle : public GzAnalysisTest, public ::testing::WithParamInterface<double>
{
};

// 200 zeroed bytes near a fraction of the deflate data: the verdict says
// damaged, with the bytes unpacked before the damage that zlib unpacks,
// and those bytes are saved.
TEST_P(DamagedInTheMiddle, KeepsWhatZlibUnpacksBeforeTheDamage)
{
    const QByteArray plain = SampleText(3000000, 11);
    QByteArray gz = WriteGz(plain, PlainOptions("text.txt"));
    // Header of PlainOptions("text.txt"): 10 + 2 + 20 + 9 (the name and its zero) = 41. The
    // deflate data ends 8 bytes before the end of the file.
    const qint64 dataStart = 10 + 2 + 20 + 9;
    const qint64 dataLength = gz.size() - dataStart - 8;
    // Zeroed bytes often inflate to garbage without an error: the first
    // place from the fraction on where zlib finds them.
    const QByteArray intact = gz;
    // Start of the damage: for 0.5 it is 41 plus half the deflate length.
    qint64 at = dataStart + qint64(double(dataLength) * GetParam());
    qint64 expected = -1;
    QByteArray zlibOutput;
    // The increment also runs after the successful try, so once zlib finds the damage, at is 257
    // past where the zeros were put; the checks below subtract 257.
    for (int tries = 0; tries < 200 && expected < 0; ++tries, at += 257) {
        gz = intact;
        // 200 zero bytes replace the data at that place, so the file keeps its length.
        gz.replace(at, 200, QByteArray(200, '\0'));
        expected = ZlibBytesBeforeError(gz.mid(dataStart, dataLength), zlibOutput);
    }
    ASSERT_GE(expected, 0) << "zlib finds no damage near " << at;

    TGzAnalyzer saving;
    FixedPassword passwords(std::nullopt);
    const TAnalysisReport report = saving.AnalyzeFile(writeFile("damaged.gz", gz), passwords);
    EXPECT_EQ(report.ErrorCode, 4u);
    EXPECT_EQ(report.ErrorTextEnglish, "Could not read from file");
    ASSERT_EQ(report.Verdict.State, TVerdictState::Damaged);
    // The analyzer must report as many bytes before the damage as zlib produced.
    EXPECT_EQ(report.Verdict.BytesBeforeDamage, expected);
    EXPECT_EQ(report.Verdict.DeflateLength, dataLength);
    // Where inflate stopped: in the damage or after it (less the few bytes
    // the decoder had read ahead into its bit buffer).
    EXPECT_GE(report.Verdict.DamagedAt, at - 257 - dataStart - 64);
    EXPECT_LE(report.Verdict.DamagedAt, dataLength);
    // Damaged data is still offered for saving.
    EXPECT_EQ(report.SaveEnabled, std::optional<bool>(true));
    saving.SaveUnpackedData(path("saved.txt"));
    // The intact text, then what zlib, too, made of the damaged bytes before
    // it saw that they are invalid.
    EXPECT_TRUE(zlibOutput.startsWith(plain.left(at - 257 - dataStart)));
    // The saved file is exactly zlib's output, including what it made of the zeroed bytes before
    // it noticed them.
    EXPECT_TRUE(readFile(path("saved.txt")) == zlibOutput);

    // The JSON gives the same offset, count and error code 4 under verdict.damage and error.
    const QJsonObject damage = JsonOf(report)["verdict"].toObject()["damage"].toObject();
    EXPECT_EQ(JsonOf(report)["verdict"].toObject()["state"].toString(), "damaged");
    EXPECT_EQ(damage["offset"].toInteger(), report.Verdict.DamagedAt);
    EXPECT_EQ(damage["unpacked_before"].toInteger(), expected);
    EXPECT_EQ(JsonOf(report)["error"].toObject()["code"].toInt(), 4);
}

INSTANTIATE_TEST_SUITE_P(Offsets, DamagedInTheMiddle, ::testing::Values(0.1, 0.37, 0.5, 0.83));

// Wrong password and altered data both fail with "Decryption failed"; a
// note and the JSON tell them apart.
TEST_F(GzAnalysisTest, WrongPasswordAndAlteredDataAreToldApart)
{
    const QByteArray gz = WriteGz(SampleText(100000), EncryptedOptions("right", 3));
    QByteArray altered = gz;
    // Flips the lowest bit of the middle byte, inside the encrypted data, while the password stays
    // right.
    altered[altered.size() / 2] = char(altered.at(altered.size() / 2) ^ 0x01);
    struct TCase
    {
        QByteArray file;
        QByteArray password;
        TDecryptFailure failure;
        const char *cause;
    };
    for (const TCase &c : {TCase{gz, "wrong", TDecryptFailure::WrongPassword, "wrong_password"},
                           TCase{altered, "right", TDecryptFailure::DataAltered, "data_altered"}}) {
        FixedPassword password(c.password);
        const TAnalysisReport report = analyzer.AnalyzeFile(writeFile("s.gze", c.file), password);
        EXPECT_EQ(report.ErrorCode, 11u);
        EXPECT_EQ(report.ErrorTextEnglish, "Decryption failed");
        EXPECT_EQ(report.Verdict.State, TVerdictState::Error);
        EXPECT_EQ(report.Facts.DecryptFailure, c.failure);
        // Exactly one note, naming the check that failed: the password verifier for a wrong
        // password, the authentication code for altered data.
        const QStringList notes = VerdictNoteTexts(report.Verdict, TTextForm::English);
        ASSERT_EQ(notes.size(), 1);
        EXPECT_TRUE(notes.front().contains(c.failure == TDecryptFailure::WrongPassword
                                               ? "password verifier"
                                               : "authentication code"))
            << notes.front().toStdString();
        EXPECT_EQ(JsonOf(report)["error"].toObject()["cause"].toString(), c.cause);
        EXPECT_FALSE(analyzer.CanSave());
    }
}

// "QX" = 0: the note names the key mode that opened the file.
TEST_F(GzAnalysisTest, AutomaticKeyModeNotesTheModeThatOpened)
{
    const QByteArray password(40, 'p'); // the password rule gives AES-256, the writer used AES-192
    TGzWriteOptions options = EncryptedOptions(password, 2);
    options.StoredKeyMode = 0;
    FixedPassword passwords(password);
    const TAnalysisReport report =
        analyzer.AnalyzeFile(writeFile("auto.gze", WriteGz(SampleText(5000), options)), passwords);
    ASSERT_TRUE(report.Succeeded()) << report.Message.toStdString();
    EXPECT_TRUE(report.Verdict.Intact());
    // KeyModeUsed gives 2, the mode that opened the file, although the header stored 0.
    EXPECT_EQ(report.Facts.KeyModeUsed, 2);
    EXPECT_TRUE(VerdictNoteTexts(report.Verdict, TTextForm::English)
                    .contains("The header leaves the key mode to the password; the file opened "
                              "with 192 bit."));
}

// One convention. An adjust of -1 stands for minus the salt, verifier and code length of the mode;
// a null note means only the header compressed-size mismatch is expected.
struct TSizeConvention
{
    const char *label;
    qint64 adjust; // added to the container length in the size subfield
    TVerdictState state;
    const char *note;
};

class CompressedSizeConventions : public GzAnalysisTest,
                                  public ::testing::WithParamInterface<TSizeConvention>
{
};

// An encrypted file's header may store the container length or the deflate
// length inside it (container minus salt, verifier and code): both agree,
// and a note says which one the file holds.
TEST_P(CompressedSizeConventions, BothAgreeAndTheNoteSaysWhich)
{
    const TSizeConvention &c = GetParam();
    // Checked with two modes, each taking its overhead from TCrypt::SaltLength.
    for (const int mode : {1, 3}) {
        QByteArray gz = WriteGz(SampleText(20000), EncryptedOptions("pw", mode));
        // The size subfield's compressed size follows the fixed header, XLEN,
        // the subfield's identifier and its length.
        uchar *stored = reinterpret_cast<uchar *>(gz.data()) + 16;
        // Salt, a 2-byte password verifier and a 10-byte authentication code: the parts the
        // deflate-length convention leaves out.
        const qint64 overhead = TCrypt::SaltLength(mode) + 2 + 10;
        const qint64 adjust = c.adjust == -1 ? -overhead : c.adjust;
        // Reads the stored 64-bit little-endian size, adds the adjustment and writes the result
        // back in place.
        qToLittleEndian<qint64>(qFromLittleEndian<qint64>(stored) + adjust, stored);
        FixedPassword passwords(QByteArray("pw"));
        const TAnalysisReport report = analyzer.AnalyzeFile(writeFile("c.gze", gz), passwords);
        ASSERT_TRUE(report.Succeeded()) << report.Message.toStdString();
        EXPECT_EQ(report.Verdict.State, c.state) << "mode " << mode;
        const QStringList notes = VerdictNoteTexts(report.Verdict, TTextForm::English);
        // Off by 5, the size matches neither convention, so only the header compressed-size
        // mismatch bit is set.
        if (c.note)
            EXPECT_TRUE(notes.contains(c.note)) << notes.join('|').toStdString();
        else
            EXPECT_EQ(report.Verdict.Mismatches, quint32(MismatchHeaderCompressedSize));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompressedSizeConventions,
    ::testing::Values(
        TSizeConvention{"ContainerLength", 0, TVerdictState::Intact,
                        "The compressed size in the header counts the whole encrypted container."},
        TSizeConvention{"DeflateLength", -1, TVerdictState::Intact,
                        "The compressed size in the header counts the deflate data without salt, "
                        "password verifier and authentication code."},
        TSizeConvention{"NeitherLength", 5, TVerdictState::Mismatch, nullptr}),
    [](const auto &info) { return std::string(info.param.label); });
