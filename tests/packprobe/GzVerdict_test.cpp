/*
 * Tests the gzip verdict. A table of generated files, each intact or broken in one known way, goes
 * through TGzAnalyzer::AnalyzeFile and must give the expected state, mismatch bits and first
 * English note. Further tests feed TVerdictInput facts straight to JudgeGzFile to check how its
 * rules rank and word a result. Files packed by gzip, pigz or 7z, where installed, must come out
 * intact with no notes. The file makers share one fixed plain text, so stored sizes and trailers
 * can be set to agree with it or to miss it by a known amount.
 */
#include "packprobe/core/GzAnalysis.h"
#include "packprobe/core/GzVerdict.h"

#include "GzTestFiles.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QStandardPaths>

using namespace GzTest;
using namespace packprobe;

namespace {

const QByteArray &Plain()
{
    // Function-local static: the 40000-byte text is built once and shared by every maker, so sizes
    // and trailers of different makers describe the same data.
    static const QByteArray text = SampleText(40000);
    return text;
}

const QByteArray &OtherPlain()
{
    static const QByteArray text = SampleText(3000, 7);
    return text;
}

// A plain member built by hand: header with the size subfield holding the
// given values, the deflate data, `between` and the trailer of plain.
QByteArray HandBuilt(qint64 storedCSize, qint64 storedUSize, const QByteArray &between = {})
{
    // The header carries the extra-field flag so the size subfield below is read; the trailer
    // always matches Plain(), so only the stored sizes and `between` decide the verdict.
    QByteArray file = FixedHeader(GzFlagExtra);
    file += Extra(SizeSubfield(storedCSize, storedUSize));
    file += RawDeflate(Plain());
    file += between;
    file += Trailer(Plain());
    return file;
}

qint64 DeflateLength()
{
    // Length of the bare deflate data of Plain(); a correct stored compressed size must equal
    // this.
    return RawDeflate(Plain()).size();
}

QByteArray Intact()
{
    return WriteGz(Plain(), PlainOptions());
}

QByteArray Empty()
{
    return WriteGz(QByteArray(), PlainOptions());
}

QByteArray CutInTheData()
{
    // Half the file keeps the header and part of the deflate data, so the stream never reaches its
    // end and the verdict is Truncated, not Mismatch.
    return Intact().left(Intact().size() / 2);
}

QByteArray CutBeforeTheTrailer()
{
    // The deflate data is whole but the trailer is gone: the last eight bytes
    // read as the trailer are the end of the deflate data.
    return Intact().left(Intact().size() - 8);
}

QByteArray WrongTrailerChecksum()
{
    QByteArray file = Intact();
    // A gzip trailer is the CRC-32 then the size, little-endian; flipping the low bit at size - 8
    // changes only the stored checksum.
    file[file.size() - 8] = char(file.at(file.size() - 8) ^ 0x01);
    return file;
}

QByteArray WrongTrailerSize()
{
    QByteArray file = Intact();
    // size - 4 is the low byte of the trailer's size field, so only the stored uncompressed size
    // changes.
    file[file.size() - 4] = char(file.at(file.size() - 4) ^ 0x01);
    return file;
}

QByteArray WrongStoredCompressedSize()
{
    // One byte more than the real deflate length, so only the header's compressed size disagrees.
    return HandBuilt(DeflateLength() + 1, Plain().size());
}

QByteArray WrongStoredUncompressedSize()
{
    // Off by exactly 2^32: the low 32 bits still equal the true size, so the table expects
    // MismatchHeaderUncompressedSize, which this file can only give if the header value is
    // compared with all its bits.
    return HandBuilt(DeflateLength(), Plain().size() + 0x100000000LL);
}

QByteArray StoredSizesRight()
{
    // Both stored sizes equal the real ones, so the size subfield alone adds no mismatch or note.
    return HandBuilt(DeflateLength(), Plain().size());
}

QByteArray JunkBeforeTheTrailer()
{
    // Four bytes sit between the deflate end and the trailer while the stored compressed size
    // still counts only the deflate data; the table expects Intact with the junk note counting 4.
    return HandBuilt(DeflateLength(), Plain().size(), "JUNK");
}

QByteArray JunkWithoutSizeSubfield()
{
    // The header's compressed size is then derived from the file length and
    // includes the junk: it never makes a mismatch.
    QByteArray file = FixedHeader(0);
    file += RawDeflate(Plain());
    // Five zero bytes, so the junk note reads 5 and tells this case apart from the four-byte one.
    file += QByteArray(5, '\0');
    file += Trailer(Plain());
    return file;
}

QByteArray TwoMembers()
{
    // Second member holds other text, so each member's trailer must be checked against its own
    // data, not the first member's.
    return Intact() + WriteGz(OtherPlain(), PlainOptions());
}

QByteArray TwoMembersOfTheSameData()
{
    return Intact() + Intact();
}

QByteArray ThreeMembersOneEmpty()
{
    // The empty middle member still counts: the note says 3 members.
    return Intact() + Empty() + WriteGz(OtherPlain(), PlainOptions());
}

QByteArray FirstMembersTrailerWrong()
{
    // Only the first member's checksum is wrong; the table expects the member mismatch bit, not
    // the trailer checksum bit.
    return WrongTrailerChecksum() + Intact();
}

QByteArray LastMembersTrailerWrong()
{
    // The broken trailer is the last one, and the table expects MismatchTrailerSize there instead
    // of MismatchMember.
    return Intact() + WrongTrailerSize();
}

QByteArray FileHeaderDescribesTheFirstMember()
{
    // The sizes stored in the file's header are the first member's.
    return StoredSizesRight() + Intact();
}

// Second member's header claims one compressed byte too many; expected as a member mismatch.
QByteArray SecondMembersHeaderWrong()
{
    return Intact() + WrongStoredCompressedSize();
}

QByteArray SecondMemberCut()
{
    // The file ends inside the second member's deflate data, so the whole file is Truncated.
    return Intact() + CutInTheData();
}

QByteArray Encrypted()
{
    return WriteGz(Plain(), EncryptedOptions("secret", 1));
}

QByteArray EncryptedKeyModeNamedWrongly()
{
    // Written with AES-256 but the header names AES-128: the container opens
    // with the mode the password gives.
    TGzWriteOptions options = EncryptedOptions("a long password of 32 bytes.....", 3);
    // The header's key mode field says 1 while the writer used mode 3; the verdict is still
    // Intact, with only the key mode note.
    options.StoredKeyMode = 1;
    return WriteGz(Plain(), options);
}

QByteArray EncryptedCutShort()
{
    const QByteArray file = Encrypted();
    // Drops 108 bytes from the end and puts the last 8 back, removing 100 bytes just before them;
    // the table expects Error with the note that the data was altered.
    return file.left(file.size() - 100) + file.right(8);
}

QByteArray NotGz()
{
    // Too short to hold any gzip header; expected as Error with no note.
    return "this is no gz file";
}

// One row of the verdict table: the file maker, the password to offer (nullptr offers none), and
// the expected state, mismatch bits and first note.
struct TVerdictCase
{
    const char *Name;
    QByteArray (*Make)();
    const char *Password;
    TVerdictState State;
    quint32 Mismatches;
    const char *FirstNote; // English text of the first note, "" for none
};

constexpr const char *NoteJunk4 = "Bytes between the end of the deflate data and the trailer: 4";
constexpr const char *NoteJunk5 = "Bytes between the end of the deflate data and the trailer: 5";
constexpr const char *NoteMembers2 =
    "The file holds 2 gzip members; each was unpacked and checked against its own trailer.";
constexpr const char *NoteMembers3 =
    "The file holds 3 gzip members; each was unpacked and checked against its own trailer.";
constexpr const char *NoteKeyMode = "The header names the key mode 128 bit, but the file opened with 256 bit.";
constexpr const char *NoteContainer = "The compressed size in the header counts the whole encrypted container.";
constexpr const char *NoteWrongPassword = "The password does not fit: the password verifier differs.";
constexpr const char *NoteAltered = "The password fits, but the data was altered or damaged: the authentication code differs.";

// Each row becomes its own named test through INSTANTIATE_TEST_SUITE_P; a new case needs only a
// maker and a row here.
constexpr TVerdictCase VerdictCases[] = {
    {"Intact", Intact, nullptr, TVerdictState::Intact, 0, ""},
    {"EmptyData", Empty, nullptr, TVerdictState::Intact, 0, ""},
    {"StoredSizesAgree", StoredSizesRight, nullptr, TVerdictState::Intact, 0, ""},
    {"CutInTheData", CutInTheData, nullptr, TVerdictState::Truncated, 0, ""},
    {"CutBeforeTheTrailer", CutBeforeTheTrailer, nullptr, TVerdictState::Truncated, 0, ""},
    {"TrailerChecksumDiffers", WrongTrailerChecksum, nullptr, TVerdictState::Mismatch,
     MismatchTrailerChecksum, ""},
    {"TrailerSizeDiffers", WrongTrailerSize, nullptr, TVerdictState::Mismatch, MismatchTrailerSize, ""},
    {"StoredCompressedSizeDiffers", WrongStoredCompressedSize, nullptr, TVerdictState::Mismatch,
     MismatchHeaderCompressedSize, ""},
    {"StoredUncompressedSizeDiffersAbove4GiB", WrongStoredUncompressedSize, nullptr,
     TVerdictState::Mismatch, MismatchHeaderUncompressedSize, ""},
    {"JunkBeforeTheTrailer", JunkBeforeTheTrailer, nullptr, TVerdictState::Intact, 0, NoteJunk4},
    {"JunkWithDerivedHeaderSize", JunkWithoutSizeSubfield, nullptr, TVerdictState::Intact, 0, NoteJunk5},
    {"TwoMembers", TwoMembers, nullptr, TVerdictState::Intact, 0, NoteMembers2},
    {"TwoMembersOfTheSameData", TwoMembersOfTheSameData, nullptr, TVerdictState::Intact, 0,
     NoteMembers2},
    {"ThreeMembersOneEmpty", ThreeMembersOneEmpty, nullptr, TVerdictState::Intact, 0, NoteMembers3},
    {"FirstMembersTrailerWrong", FirstMembersTrailerWrong, nullptr, TVerdictState::Mismatch,
     MismatchMember, NoteMembers2},
    {"LastMembersTrailerWrong", LastMembersTrailerWrong, nullptr, TVerdictState::Mismatch,
     MismatchTrailerSize, NoteMembers2},
    {"FileHeaderDescribesTheFirstMember", FileHeaderDescribesTheFirstMember, nullptr,
     TVerdictState::Intact, 0, NoteMembers2},
    {"SecondMembersHeaderWrong", SecondMembersHeaderWrong, nullptr, TVerdictState::Mismatch,
     MismatchMember, NoteMembers2},
    {"SecondMemberCut", SecondMemberCut, nullptr, TVerdictState::Truncated, 0, NoteMembers2},
    {"Encrypted", Encrypted, "secret", TVerdictState::Intact, 0, NoteContainer},
    {"EncryptedKeyModeNamedWrongly", EncryptedKeyModeNamedWrongly, "a long password of 32 bytes.....",
     TVerdictState::Intact, 0, NoteKeyMode},
    {"EncryptedWrongPassword", Encrypted, "wrong", TVerdictState::Error, 0, NoteWrongPassword},
    {"EncryptedNoPassword", Encrypted, nullptr, TVerdictState::Error, 0, ""},
    {"EncryptedCutShort", EncryptedCutShort, "secret", TVerdictState::Error, 0, NoteAltered},
    {"NotGz", NotGz, nullptr, TVerdictState::Error, 0, ""},
};

class VerdictOfAnalysis : public TempDirTest, public ::testing::WithParamInterface<TVerdictCase>
{
};

TEST_P(VerdictOfAnalysis, JudgesTheFile)
{
    const TVerdictCase &c = GetParam();
    // The maker's bytes go into a fresh file in the fixture's temporary folder, and the returned
    // path is what the analyzer reads.
    const QString file = writeFile(QStringLiteral("f.gz"), c.Make());
    TGzAnalyzer analyzer;
    GivenPassword passwords(c.Password);
    const TAnalysisReport report = analyzer.AnalyzeFile(file, passwords);
    const TGzVerdict &verdict = report.Verdict;
    // States are compared by their keys so a failure prints readable names, followed by the full
    // English verdict text.
    EXPECT_EQ(VerdictStateKey(verdict.State), VerdictStateKey(c.State))
        << VerdictText(verdict, TTextForm::English).toStdString();
    EXPECT_EQ(verdict.Mismatches, c.Mismatches);
    const QStringList notes = VerdictNoteTexts(verdict, TTextForm::English);
    // An empty FirstNote demands no notes at all, not just a different first note.
    if (*c.FirstNote) {
        EXPECT_EQ(notes.value(0), QString::fromUtf8(c.FirstNote));
    } else {
        EXPECT_TRUE(notes.isEmpty()) << notes.join('|').toStdString();
    }
    // The rows stay as they are whatever the verdict says.
    if (report.Succeeded()) {
        // Checked for every succeeding case: encrypted files give 2 data rows, others 3, however
        // the verdict turned out.
        EXPECT_EQ(report.DataRows.size(), report.Header->Encrypted ? 2 : 3);
    }
    if (c.State == TVerdictState::Error) {
        // For errors the verdict must carry the report's own error text unchanged.
        EXPECT_EQ(verdict.ErrorText, report.ErrorText);
    }
}

// The row's Name becomes the test name, so names must stay unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Table, VerdictOfAnalysis, ::testing::ValuesIn(VerdictCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// Judged from facts alone, as a batch check that fills them would.
TVerdictInput Agreeing()
{
    // Stream ended and trailer checksum and size equal the computed ones, with no stored header
    // sizes, so JudgeGzFile finds it intact; each test below changes one fact.
    TVerdictInput input;
    input.StreamEnded = true;
    input.TrailerChecksum = 0x12345678;
    input.ComputedChecksum = 0x12345678;
    input.TrailerSize = 1000;
    input.ComputedUncompressedSize = 1000;
    input.ComputedCompressedSize = 400;
    return input;
}

TEST(JudgeGzFile, TrailerSizeIsComparedModulo2Pow32)
{
    TVerdictInput input = Agreeing();
    // 3 * 2^32 + 1000 leaves 1000 modulo 2^32, which matches the 32-bit trailer size of 1000.
    input.ComputedUncompressedSize = 0x100000000LL * 3 + 1000;
    EXPECT_TRUE(JudgeGzFile(input).Intact());
    // The header size is not reduced modulo 2^32: 1000 against 3 * 2^32 + 1000 is a mismatch.
    input.StoredUncompressedSize = 1000;
    EXPECT_EQ(JudgeGzFile(input).Mismatches, quint32(MismatchHeaderUncompressedSize));
}

TEST(JudgeGzFile, EncryptedFilesCompareNoChecksum)
{
    TVerdictInput input = Agreeing();
    input.Encrypted = true;
    // Checksum 0 against the trailer's 0x12345678 would be a mismatch for a plain file; encrypted,
    // it is not compared.
    input.ComputedChecksum = 0;
    EXPECT_TRUE(JudgeGzFile(input).Intact());
}

TEST(JudgeGzFile, KeyModeNoteOnlyForANamedModeThatDiffers)
{
    TVerdictInput input = Agreeing();
    input.Encrypted = true;
    input.UsedKeyMode = 1;
    input.StoredKeyMode = 0; // automatic: names no mode, the note names the one that opened
    ASSERT_EQ(JudgeGzFile(input).Notes.size(), 1);
    EXPECT_EQ(JudgeGzFile(input).Notes.front().Kind, TVerdictNoteKind::KeyModeAutomatic);
    // A stored mode that equals the used one gives no note.
    input.StoredKeyMode = 1;
    EXPECT_TRUE(JudgeGzFile(input).Notes.isEmpty());
    // Stored 2 and used 1 yield the texts 192 and 128 bit below.
    input.StoredKeyMode = 2;
    const TGzVerdict verdict = JudgeGzFile(input);
    ASSERT_EQ(verdict.Notes.size(), 1);
    EXPECT_EQ(VerdictNoteTexts(verdict, TTextForm::English).value(0),
              "The header names the key mode 192 bit, but the file opened with 128 bit.");
    EXPECT_TRUE(verdict.Intact());
}

TEST(JudgeGzFile, TruncationOutranksDisagreement)
{
    TVerdictInput input = Agreeing();
    // With the stream not ended, the wrong trailer checksum and the bytes after it are both
    // ignored: Truncated, no mismatch bits, no notes.
    input.StreamEnded = false;
    input.TrailerChecksum = 1;
    input.BytesAfterStream = 12; // nothing follows a stream that never ended
    const TGzVerdict verdict = JudgeGzFile(input);
    EXPECT_EQ(verdict.State, TVerdictState::Truncated);
    EXPECT_EQ(verdict.Mismatches, 0u);
    EXPECT_TRUE(verdict.Notes.isEmpty());
}

TEST(JudgeGzFile, ErrorKeepsBothTexts)
{
    TVerdictInput input;
    input.Failed = true;
    // ErrorText is the localized form; VerdictText without a text form uses it, while the English
    // form uses ErrorTextEnglish.
    input.ErrorText = QStringLiteral("Entschlüsselung fehlgeschlagen");
    input.ErrorTextEnglish = QStringLiteral("Decryption failed");
    const TGzVerdict verdict = JudgeGzFile(input);
    EXPECT_EQ(VerdictStateKey(verdict.State), "error");
    EXPECT_EQ(VerdictText(verdict, TTextForm::English), "Error: Decryption failed");
    EXPECT_EQ(VerdictText(verdict), QStringLiteral("Error: Entschlüsselung fehlgeschlagen"));
}

TEST(JudgeGzFile, MismatchNamesEveryValueInOrder)
{
    TGzVerdict verdict;
    verdict.State = TVerdictState::Mismatch;
    // The bits are set in one order, but the text lists the trailer checksum before the header's
    // compressed size.
    verdict.Mismatches = MismatchHeaderCompressedSize | MismatchTrailerChecksum;
    EXPECT_EQ(VerdictText(verdict, TTextForm::English),
              "Mismatch: checksum in the trailer, compressed size in the header");
}

// Files of other programs, made here and never seen before.
class PeerFiles : public TempDirTest
{
protected:
    // Analyzes with no password and demands Intact with no notes; the file path is printed with
    // the verdict on failure.
    void expectIntact(const QString &gzFile)
    {
        TGzAnalyzer analyzer;
        GivenPassword none(nullptr);
        const TAnalysisReport report = analyzer.AnalyzeFile(gzFile, none);
        EXPECT_TRUE(report.Verdict.Intact())
            << gzFile.toStdString() << ": "
            << VerdictText(report.Verdict, TTextForm::English).toStdString();
        EXPECT_TRUE(report.Verdict.Notes.isEmpty());
    }
    bool runs(const QString &program, const QStringList &arguments)
    {
        // A program not on PATH counts as not run, so the caller can skip instead of fail.
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
        QProcess process;
        process.start(program, arguments);
        // Waits at most 60 s; a timeout or a nonzero exit code both count as not run.
        return process.waitForFinished(60000) && process.exitCode() == 0;
    }
};

TEST_F(PeerFiles, GzipPigzAnd7ZipFilesAreIntact)
{
    // 300000 bytes of text, large enough to give deflate data of several blocks from each program.
    const QString source = writeFile(QStringLiteral("data.txt"), SampleText(300000, 3));
    int tried = 0;
    for (const QString &program : {QStringLiteral("gzip"), QStringLiteral("pigz")}) {
        // An empty result means the program could not compress, and it is left out of the count.
        const QByteArray packed = CompressWith(program, source);
        if (packed.isEmpty())
            continue;
        ++tried;
        expectIntact(writeFile(program + QStringLiteral(".gz"), packed));
    }
    // 7z writes the archive itself, so the path of its output is checked rather than bytes
    // returned.
    if (runs(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-tgzip"),
                                    QStringLiteral("-bd"), path(QStringLiteral("7z.gz")), source})) {
        ++tried;
        expectIntact(path(QStringLiteral("7z.gz")));
    }
    // Skipped, not passed, when none of the three programs produced a file.
    if (tried == 0)
        GTEST_SKIP() << "neither gzip, pigz nor 7z is installed";
}

TEST_F(PeerFiles, ConcatenatedGzipMembersAreUnpackedAndSavedWhole)
{
    const QByteArray one = SampleText(5000, 4);
    const QByteArray two = SampleText(7000, 5);
    // Each text is compressed on its own, so a + b is two complete gzip members back to back.
    const QByteArray a = CompressWith(QStringLiteral("gzip"), writeFile(QStringLiteral("one.txt"), one));
    const QByteArray b = CompressWith(QStringLiteral("gzip"), writeFile(QStringLiteral("two.txt"), two));
    if (a.isEmpty() || b.isEmpty())
        GTEST_SKIP() << "gzip is not installed";
    TGzAnalyzer analyzer;
    GivenPassword none(nullptr);
    const TAnalysisReport report = analyzer.AnalyzeFile(writeFile("both.gz", a + b), none);
    EXPECT_TRUE(report.Verdict.Intact()) << VerdictText(report.Verdict, TTextForm::English).toStdString();
    EXPECT_EQ(VerdictNoteTexts(report.Verdict, TTextForm::English).value(0), NoteMembers2);
    ASSERT_TRUE(report.Computed);
    // Computed size and CRC cover both members as one stream: 5000 + 7000 bytes and the CRC of the
    // joined text.
    EXPECT_EQ(report.Computed->UncompressedSize, one.size() + two.size());
    EXPECT_EQ(report.Computed->Checksum, Crc(one + two));
    // The saved file must hold both members' data joined, not only the first.
    ASSERT_TRUE(analyzer.SaveUnpackedData(path(QStringLiteral("saved.txt"))));
    EXPECT_EQ(readFile(path(QStringLiteral("saved.txt"))), one + two);
}

TEST(JudgeGzFile, MismatchNamesTheMemberWhoseTrailerOrHeaderDisagrees)
{
    TVerdictInput input = Agreeing();
    // Three members with member 2 flagged bad, while the last member's trailer values equal the
    // file trailer, so only member 2 is named.
    input.Members.Count = 3;
    input.Members.FirstBad = 2;
    input.Members.LastChecksum = input.TrailerChecksum;
    input.Members.LastSize = input.TrailerSize;
    const TGzVerdict verdict = JudgeGzFile(input);
    EXPECT_EQ(VerdictText(verdict, TTextForm::English),
              "Mismatch: trailer or header of gzip member 2");
    EXPECT_EQ(verdict.Notes.size(), 1);
}

} // namespace
