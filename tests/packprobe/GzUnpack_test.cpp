/*
 * Exercises the gzip unpacking through gtest fixtures that write their input into a temporary
 * folder: UnpackGzFile into a named file, UnpackGzData into a device or with no output, and
 * InflateToStream on a bare deflate stream. Inputs come from the GzTestFiles helpers, either
 * written whole by WriteGz or assembled by hand from a fixed header, raw deflate data and a
 * trailer, so damaged, cut-short, multi-member and encrypted files can be built byte by byte. Each
 * case checks the returned code, the output bytes, the CRC-32 and the compressed and uncompressed
 * sizes, and where asked the TUnpackFacts record filled through TUnpackOptions. Parameterised
 * tables cover buffer-boundary sizes, both inflate backends, AES key-mode choice, damage to the
 * encrypted container, progress and cancellation, unpacking from an open device, and where the
 * source is left after the deflate data.
 */
#include "packprobe/core/AesLib.h"
#include "packprobe/core/ExtFileTools.h"
#include "packprobe/core/GzUnpack.h"

#include "foundation/Progress.h"

#include "GzTestFiles.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

using namespace foundation;
using namespace packprobe;

using namespace GzTest;

namespace {

// Base fixture: every input is written as "in.gz" in the temporary folder and every output goes to
// "out.bin" beside it, which is what expectNoOtherFiles compares against.
class GzUnpackTest : public TempDirTest
{
protected:
    // Everything one unpacking gives back; the -1 defaults let a test see a value the call never
    // set.
    struct Result
    {
        int code = -1;
        quint32 crc = 0;
        qint64 cSize = -1;
        qint64 uSize = -1;
        QByteArray output;
        // Stays default here; only the GzMembers fixture passes a pointer to it through the
        // options.
        TUnpackFacts facts;
    };

    // Unpacks through the named-file entry point, passing the optional encryption and progress
    // monitor on unchanged.
    Result unpack(const QByteArray &gzBytes, TEncryption *encryption = nullptr,
                  foundation::IProgressMonitor *monitor = nullptr)
    {
        const QString gz = writeFile("in.gz", gzBytes);
        const QString out = path("out.bin");
        Result r;
        r.code = UnpackGzFile(gz, out, encryption, r.crc, r.cSize, r.uSize, TUnpackOptions{monitor});
        // Output is read only when the file exists, so a run that never created it, or removed it
        // after a failure or cancel, leaves output empty, which several tests check.
        if (QFile::exists(out))
            r.output = readFile(out);
        return r;
    }

    // The folder holds only the input and the output: no intermediate file.
    void expectNoOtherFiles()
    {
        // Hidden files are listed as well, so a hidden temporary file would also make the
        // comparison fail; the expected list is in name order.
        const QStringList names = QDir(dir()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(names, (QStringList{"in.gz", "out.bin"}));
    }
};

// Sizes around the buffer boundaries of the unpacking.
constexpr qint64 PlainSizes[] = {0, 1, 1000, UnpackBufferSize - 1, UnpackBufferSize,
                                 UnpackBufferSize + 1, 3 * UnpackBufferSize + 12345};

// Runs the same plain round trip once for each size in PlainSizes.
class PlainSizes_ : public GzUnpackTest, public ::testing::WithParamInterface<qint64>
{
};

TEST_P(PlainSizes_, UnpacksWithChecksumAndSizes)
{
    // The size doubles as SampleText's second argument, so each size gets different text.
    const QByteArray plain = SampleText(GetParam(), quint32(GetParam()));
    const QByteArray gz = WriteGz(plain, PlainOptions());
    const Result r = unpack(gz);
    ASSERT_EQ(r.code, UnpackOk);
    EXPECT_EQ(r.output, plain);
    EXPECT_EQ(r.crc, Crc(plain));
    EXPECT_EQ(r.uSize, plain.size());
    // The header PlainOptions writes is taken as 10 + 2 + 20 + 9 bytes and the last 8 bytes are
    // the gzip trailer, so cSize must be exactly the deflate data between them.
    EXPECT_EQ(r.cSize, gz.size() - (10 + 2 + 20 + 9) - 8);
    expectNoOtherFiles();

    // Counted only, nothing written: the same checksum and sizes.
    quint32 crc = 0;
    qint64 cSize = -1;
    qint64 uSize = -1;
    // With no output device and no encryption the data is only inflated and counted; the results
    // must match the run that wrote the file.
    ASSERT_EQ(UnpackGzData(path("in.gz"), nullptr, nullptr, crc, cSize, uSize), UnpackOk);
    EXPECT_EQ(crc, r.crc);
    EXPECT_EQ(uSize, r.uSize);
    EXPECT_EQ(cSize, r.cSize);
}

// One test instance per entry of PlainSizes.
INSTANTIATE_TEST_SUITE_P(Sizes, PlainSizes_, ::testing::ValuesIn(PlainSizes));

TEST_F(GzUnpackTest, EmptyMemberFromHandBuiltBytes)
{
    // An empty member built by hand rather than by WriteGz, so its byte layout is fixed by the
    // test itself.
    const QByteArray gz = FixedHeader(0) + RawDeflate({}) + Trailer({});
    const Result r = unpack(gz);
    ASSERT_EQ(r.code, UnpackOk);
    EXPECT_EQ(r.uSize, 0);
    // The CRC-32 of no bytes is 0.
    EXPECT_EQ(r.crc, 0u);
    EXPECT_EQ(r.cSize, RawDeflate({}).size());
    EXPECT_TRUE(r.output.isEmpty());
}

TEST_F(GzUnpackTest, BytesAfterTheDeflateDataAreNotCounted)
{
    const QByteArray plain = SampleText(5000);
    const QByteArray deflate = RawDeflate(plain);
    // Bytes between the end of the deflate stream and the trailer: the unpacking stops at the
    // stream's end and neither inflates nor counts them.
    const QByteArray gz = FixedHeader(0) + deflate + QByteArray("garbage after the stream")
                          + Trailer(plain);
    const Result r = unpack(gz);
    ASSERT_EQ(r.code, UnpackOk);
    EXPECT_EQ(r.cSize, deflate.size());
    EXPECT_EQ(r.output, plain);
}

TEST_F(GzUnpackTest, StreamCutShortIsNoError)
{
    const QByteArray plain = SampleText(300000);
    const QByteArray deflate = RawDeflate(plain);
    // Only the first half of the deflate data is present, followed directly by the trailer of the
    // full text.
    const QByteArray gz = FixedHeader(0) + deflate.left(deflate.size() / 2) + Trailer(plain);
    const Result r = unpack(gz);
    // A stream cut short is no error: whatever inflated so far is written, and the CRC and size
    // describe that prefix, not the trailer's values.
    ASSERT_EQ(r.code, UnpackOk);
    EXPECT_LT(r.uSize, plain.size());
    EXPECT_GT(r.uSize, 0);
    EXPECT_EQ(r.output, plain.left(r.uSize));
    EXPECT_EQ(r.crc, Crc(r.output));
}

// Deflate blocks of the bytes, flushed to a byte boundary and not final, so
// that more data can follow.
QByteArray FlushedDeflate(const QByteArray &data)
{
    // Zero-initialised so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream s{};
    // Level 6, raw deflate (negative window bits, so no zlib header or checksum), memory level 8.
    deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound covers the compressed data; the extra 64 bytes leave room for the empty stored
    // block the full flush adds.
    QByteArray out(int(deflateBound(&s, uLong(data.size()))) + 64, Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    // Z_FULL_FLUSH rather than Z_FINISH: the output ends on a byte boundary with no final block,
    // so the tests can append a block byte of their own right after it.
    deflate(&s, Z_FULL_FLUSH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

// The flushed blocks span more than two unpack buffers, so output is written several times before
// the bad block is reached.
TEST_F(GzUnpackTest, InvalidDeflateDataGivesReadErrorAndKeepsEarlierOutput)
{
    const QByteArray plain = SampleText(2 * UnpackBufferSize + 100);
    // Valid blocks, then a final block of the reserved type 3.
    const QByteArray gz = FixedHeader(0) + FlushedDeflate(plain) + QByteArray(1, '\x07')
                          + QByteArray(100, 'x') + Trailer(plain);
    // The appended byte is read as a new block header only because FlushedDeflate left the stream
    // byte-aligned and unfinished.
    const Result r = unpack(gz);
    EXPECT_EQ(r.code, UnpackReadError);
    // Everything before the invalid block, also the last, partly filled buffer.
    EXPECT_EQ(r.output, plain);

    // A second, shorter case: 0xFF right after the header already sets the final bit and the
    // reserved block type 3 in the first block.
    const Result other = unpack(FixedHeader(0, 0, 3, 0) + QByteArray(64, '\xFF') + Trailer({}));
    EXPECT_EQ(other.code, UnpackReadError);
}

// Several gzip members one after the other, as `cat a.gz b.gz` makes them:
// each is unpacked and checked against its own trailer, by either backend.
class GzMembers : public GzUnpackTest, public ::testing::WithParamInterface<TInflateBackend>
{
protected:
    // Skips every case of a backend that was not compiled in; SetUp of the base must run first so
    // the temporary folder exists.
    void SetUp() override
    {
        GzUnpackTest::SetUp();
        if (!InflateBackendAvailable(GetParam()))
            GTEST_SKIP() << "backend not built in";
    }
    // Into memory, with the backend of the case.
    Result unpack(const QByteArray &gzBytes)
    {
        const QString gz = writeFile("in.gz", gzBytes);
        Result r;
        QByteArray output;
        // The QBuffer appends into the local output array, which is copied into the result once
        // the call returns.
        QBuffer out(&output);
        out.open(QIODevice::WriteOnly);
        TUnpackOptions options;
        options.Backend = GetParam();
        options.Facts = &r.facts;
        r.code = UnpackGzData(gz, &out, nullptr, r.crc, r.cSize, r.uSize, options);
        r.output = output;
        return r;
    }
};

// The plain data of three members: sizes across the unpacking's buffers,
// and an empty member between.
const QByteArray &MemberText(int index)
{
    // Built once on first use; the middle member is empty, so one member carries no data at all
    // between two that cross buffer boundaries.
    static const QByteArray texts[] = {SampleText(UnpackBufferSize + 77, 11), QByteArray(),
                                       SampleText(3 * UnpackBufferSize + 5, 12)};
    return texts[index];
}

QByteArray Member(int index)
{
    // Each call writes the member anew from the same text, so equal indexes give equal bytes.
    return WriteGz(MemberText(index), PlainOptions());
}

TEST_P(GzMembers, EveryMemberIsUnpackedAndChecked)
{
    // The expected output is the three texts joined in order, and the expected CRC is that of the
    // joined text, not of any single member.
    const QByteArray all = MemberText(0) + MemberText(1) + MemberText(2);
    const Result r = unpack(Member(0) + Member(1) + Member(2));
    ASSERT_EQ(r.code, UnpackOk);
    EXPECT_EQ(r.output, all);
    EXPECT_EQ(r.crc, Crc(all));
    EXPECT_EQ(r.uSize, all.size());
    // Three members are counted although the middle one inflates to nothing.
    EXPECT_EQ(r.facts.Members.Count, 3);
    // FirstBad counts from 1; 0 means every member matched its trailer.
    EXPECT_EQ(r.facts.Members.FirstBad, 0);
    EXPECT_TRUE(r.facts.StreamEnded);
    EXPECT_EQ(r.facts.BytesAfterStream, 0);
    EXPECT_EQ(r.facts.Members.FirstSize, MemberText(0).size());
    EXPECT_EQ(r.facts.Members.LastSize, MemberText(2).size());
    EXPECT_EQ(r.facts.Members.LastChecksum, Crc(MemberText(2)));
    // Up to the end of the last deflate stream: all but the file's trailer.
    EXPECT_EQ(r.cSize, r.facts.DeflateLength);
}

TEST_P(GzMembers, AnEarlierMembersTrailerOrSizesThatDisagreeAreFound)
{
    QByteArray first = Member(0);
    // The last byte of the gzip trailer is the top byte of the little-endian uncompressed size, so
    // flipping its low bit makes the stored size 2^24 too large.
    first[first.size() - 1] = char(first.at(first.size() - 1) ^ 0x01); // its size
    const Result badTrailer = unpack(first + Member(1) + Member(2));
    // A member that disagrees with its trailer is recorded in the facts but does not fail the
    // unpacking.
    ASSERT_EQ(badTrailer.code, UnpackOk);
    EXPECT_EQ(badTrailer.facts.Members.FirstBad, 1);
    EXPECT_EQ(badTrailer.facts.Members.Count, 3);

    // The second member's header stores an uncompressed size one too large.
    const QByteArray claiming = ClaimUncompressedSize(Member(2), MemberText(2).size() + 1);
    ASSERT_FALSE(claiming.isEmpty());
    const Result badHeader = unpack(Member(0) + claiming);
    ASSERT_EQ(badHeader.code, UnpackOk);
    // The rewritten member is the second in this file, hence FirstBad is 2.
    EXPECT_EQ(badHeader.facts.Members.FirstBad, 2);
}

TEST_P(GzMembers, WhatFollowsAStreamIsAMemberOnlyWithAGzipHeader)
{
    // Junk that does not start a member: the file's last 8 bytes stay the
    // trailer of the one member, the junk lies before it.
    const QByteArray one = Member(0);
    const QByteArray junk(40, 'j');
    // The member's deflate data, 40 junk bytes, then the member's own 8-byte trailer as the last
    // bytes of the file.
    const Result r = unpack(one.left(one.size() - 8) + junk + one.right(8));
    ASSERT_EQ(r.code, UnpackOk);
    EXPECT_EQ(r.facts.Members.Count, 1);
    // The junk is counted as bytes after the stream and ends the member search, since 'j' does not
    // start a gzip header.
    EXPECT_EQ(r.facts.BytesAfterStream, junk.size());
    EXPECT_EQ(r.output, MemberText(0));

    // A header whose stored name would end inside the file's trailer is no
    // member: the bytes after the stream are the member's trailer, the
    // header and the name.
    const QByteArray name = "name";
    // The name's terminating zero and 7 bytes of the first member's trailer make up the file's
    // last 8 bytes, so the zero lies inside what is read as the file's trailer.
    const QByteArray tail = QByteArray(1, '\0') + one.right(7);
    const Result cut = unpack(one + FixedHeader(GzFlagName) + name + tail);
    ASSERT_EQ(cut.code, UnpackOk);
    EXPECT_EQ(cut.facts.Members.Count, 1);
    // 8 bytes of the first member's trailer, plus the 10-byte header and the 4-byte name: 22 bytes
    // after the stream.
    EXPECT_EQ(cut.facts.BytesAfterStream, 8 + 10 + name.size());
}

TEST_P(GzMembers, DamageInALaterMemberIsPlacedInTheWholeData)
{
    const QByteArray text = SampleText(2 * UnpackBufferSize + 100, 13);
    // Valid blocks, then a final block of the reserved type 3.
    const QByteArray damaged = FixedHeader(0) + FlushedDeflate(text) + QByteArray(1, '\x07')
                               + QByteArray(100, 'x') + Trailer(text);
    // The damaged member alone gives the offset of its invalid block within its own file.
    const Result alone = unpack(damaged);
    ASSERT_EQ(alone.code, UnpackReadError);
    // InvalidAt is non-negative only when invalid data was found.
    ASSERT_GE(alone.facts.InvalidAt, 0);

    const QByteArray first = Member(0);
    const Result r = unpack(first + damaged);
    EXPECT_EQ(r.code, UnpackReadError);
    EXPECT_EQ(r.facts.Members.Count, 2);
    // The second member's data starts after the first member's header,
    // deflate data, trailer and the second member's 10-byte header.
    const qint64 secondDataOffset = first.size() - r.facts.DataStart + alone.facts.DataStart;
    EXPECT_EQ(r.facts.InvalidAt, secondDataOffset + alone.facts.InvalidAt);
    // The first member in full, then exactly what the damaged member gave on its own.
    EXPECT_EQ(r.output, MemberText(0) + alone.output);
}

TEST_P(GzMembers, ALaterMemberCutShortEndsTheData)
{
    const QByteArray second = Member(2);
    // The second member is cut in the middle of its deflate data, so no trailer follows it.
    const Result r = unpack(Member(0) + second.left(second.size() / 2));
    ASSERT_EQ(r.code, UnpackOk);
    // StreamEnded is false because the last deflate stream never reached its end.
    EXPECT_FALSE(r.facts.StreamEnded);
    EXPECT_EQ(r.facts.Members.Count, 2);
    EXPECT_EQ(r.output.left(MemberText(0).size()), MemberText(0));
    EXPECT_GT(r.output.size(), MemberText(0).size());
}

// Each GzMembers case runs once with zlib and once with ISA-L.
INSTANTIATE_TEST_SUITE_P(Backends, GzMembers,
                         ::testing::Values(TInflateBackend::Zlib, TInflateBackend::Isal),
                         [](const auto &info) {
                             return info.param == TInflateBackend::Zlib ? std::string("Zlib")
                                                                        : std::string("Isal");
                         });

TEST(CombineCrc32, JoinsTheChecksumsOfTwoPieces)
{
    const QByteArray a = SampleText(1000, 3);
    const QByteArray b = SampleText(777, 4);
    // Joining needs only the second piece's length: 1000 bytes of a and 777 of b must give the
    // checksum of all 1777.
    EXPECT_EQ(CombineCrc32(Crc(a), Crc(b), b.size()), Crc(a + b));
    // A second piece of length 0 leaves the first checksum unchanged.
    EXPECT_EQ(CombineCrc32(Crc(a), 0, 0), Crc(a));
    // 0 is the checksum of no bytes, so joining it with b gives b's checksum.
    EXPECT_EQ(CombineCrc32(0, Crc(b), b.size()), Crc(b));
    // A second piece longer than 2^30 bytes (zeros, checksummed piecewise):
    // long lengths are carried over in steps, since zlib's length type is
    // 32 bits wide on some systems.
    const qint64 zeros = (qint64(1) << 30) + 12345;
    // The checksums are computed with the default backend's CRC routine.
    const TInflateBackend fastest = DefaultInflateBackend();
    const QByteArray block(1 << 20, '\0');
    quint32 whole = Crc(a);
    quint32 zeroCrc = 0;
    for (qint64 left = zeros; left > 0; left -= block.size()) {
        const auto n = qsizetype(qMin<qint64>(left, block.size()));
        // whole carries on from a's checksum through the zeros, so it is the checksum of a
        // followed by all the zeros.
        whole = UpdateCrc32(fastest, whole, reinterpret_cast<const uchar *>(block.constData()), n);
        // zeroCrc is the checksum of the zeros alone, the second piece given to CombineCrc32.
        zeroCrc = UpdateCrc32(fastest, zeroCrc, reinterpret_cast<const uchar *>(block.constData()), n);
    }
    EXPECT_EQ(CombineCrc32(Crc(a), zeroCrc, zeros), whole);
}

TEST_F(GzUnpackTest, MissingInputAndUncreatableOutput)
{
    quint32 crc = 0;
    qint64 c = 0, u = 0;
    // A missing input is an open error.
    EXPECT_EQ(UnpackGzFile(path("missing.gz"), path("out.bin"), nullptr, crc, c, u), UnpackOpenError);
    const QString gz = writeFile("in.gz", WriteGz("abc", PlainOptions()));
    // The output's folder does not exist, so the output cannot be created.
    EXPECT_EQ(UnpackGzFile(gz, path("no/folder/out.bin"), nullptr, crc, c, u), UnpackCreateError);
}

#ifdef Q_OS_LINUX
TEST_F(GzUnpackTest, FullDiskGivesLowDiskSpace)
{
    // /dev/full is only present on some systems; without it the test is skipped rather than
    // failed.
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const QString gz = writeFile("in.gz", WriteGz(SampleText(100000), PlainOptions()));
    quint32 crc = 0;
    qint64 c = 0, u = 0;
    // Every write to /dev/full fails because the device is full, which must be reported as low
    // disk space rather than a general error.
    EXPECT_EQ(UnpackGzFile(gz, "/dev/full", nullptr, crc, c, u), UnpackLowDiskSpace);
}
#endif

// ---------------------------------------------------------------------------
// Encrypted files

struct KeyCase
{
    const char *label;
    int writtenMode;        // mode used for the container
    quint16 storedMode;     // "QX" value in the header
    const char *password;
    int code;               // expected result
};

// Each row writes the container with one key mode and stores another, or 0, in the header, then
// opens it with a TEncryption whose mode comes from the password rule.
constexpr KeyCase KeyCases[] = {
    {"Aes256StoredMode", 3, 3, "a long password of 24 b", UnpackOk},
    {"Aes128ShortPassword", 1, 1, "short", UnpackOk},
    {"Aes192OnlyByStoredMode", 2, 2, "short", UnpackOk},
    {"Aes128LongPasswordByStoredMode", 1, 1, "sixteen or more bytes", UnpackOk},
    {"StoredAutoUsesPasswordRule", 3, 0, "sixteen or more bytes", UnpackOk},
    {"StoredAutoShortPassword", 1, 0, "short", UnpackOk},
    // "QX" = 0 from a writer whose rule gives AES-128 below 32 bytes of
    // password, AES-192 for 32 to 47 and AES-256 from 48: the other modes
    // are tried when the one of the password rule does not fit.
    {"StoredAutoOpensAes192ByTryingModes", 2, 0, "short", UnpackOk},
    {"StoredAutoBand16Bytes", 1, 0, "0123456789abcdef", UnpackOk},
    {"StoredAutoBand31Bytes", 1, 0, "0123456789abcdef0123456789abcde", UnpackOk},
    {"StoredAutoBand32Bytes", 2, 0, "0123456789abcdef0123456789abcdef", UnpackOk},
    {"StoredAutoBand47Bytes", 2, 0, "0123456789abcdef0123456789abcdef0123456789abcde", UnpackOk},
    {"StoredAutoBand48Bytes", 3, 0, "0123456789abcdef0123456789abcdef0123456789abcdef", UnpackOk},
    {"WrongStoredModeFallsBackToRule", 1, 3, "short", UnpackOk},
    {"StoredModeOutOfRangeUsesRule", 3, 9, "sixteen or more bytes", UnpackOk},
};

// Runs the encrypted round trip once for each row of KeyCases.
class KeyCases_ : public GzUnpackTest, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(KeyCases_, OpensWithStoredModeFirstThenPasswordRule)
{
    const KeyCase &c = GetParam();
    const QByteArray plain = SampleText(200000);
    // The container is written with the row's mode; the header's stored mode is then set on its
    // own, so it may disagree with the real one.
    TGzWriteOptions options = EncryptedOptions(c.password, c.writtenMode);
    options.StoredKeyMode = c.storedMode;
    const QByteArray gz = WriteGz(plain, options);
    ASSERT_FALSE(gz.isEmpty());
    const QByteArray password(c.password);
    // The mode passed here is always the password rule's; in the row "StoredAutoBand32Bytes" the
    // rule gives 3 for 32 bytes while the container uses 2, so only trying the other modes opens
    // it.
    TEncryption crypt(password, KeyModeFromPassword(password), int(UnpackBufferSize));
    const Result r = unpack(gz, &crypt);
    ASSERT_EQ(r.code, c.code);
    if (c.code == UnpackOk) {
        EXPECT_EQ(r.output, plain);
        // For an encrypted file the reported CRC is expected to be 0.
        EXPECT_EQ(r.crc, 0u);
        EXPECT_EQ(r.uSize, plain.size());
        // Encrypted files are taken to carry a header of 10 + 2 + 20 + 6 + 11 bytes; cSize
        // excludes it and the 8-byte trailer.
        EXPECT_EQ(r.cSize, gz.size() - (10 + 2 + 20 + 6 + 11) - 8);
    } else {
        EXPECT_TRUE(r.output.isEmpty());
    }
    expectNoOtherFiles();
}

INSTANTIATE_TEST_SUITE_P(Table, KeyCases_, ::testing::ValuesIn(KeyCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(KeyModeFromPassword, FollowsTheLengthRule)
{
    // Below 16 bytes the rule gives mode 1, from 16 on mode 3, and an empty password gives 0; mode
    // 2 is never chosen by the rule.
    EXPECT_EQ(KeyModeFromPassword(""), 0);
    EXPECT_EQ(KeyModeFromPassword("x"), 1);
    EXPECT_EQ(KeyModeFromPassword(QByteArray(15, 'x')), 1);
    EXPECT_EQ(KeyModeFromPassword(QByteArray(16, 'x')), 3);
    EXPECT_EQ(KeyModeFromPassword(QByteArray(200, 'x')), 3);
}

// One AES mode 1 file of three unpack buffers of text, written once per test, with the header
// length used to find the container inside it.
class EncryptedDamage : public GzUnpackTest
{
protected:
    void SetUp() override
    {
        GzUnpackTest::SetUp();
        plain = SampleText(3 * UnpackBufferSize);
        gz = WriteGz(plain, EncryptedOptions("password", 1));
        ASSERT_FALSE(gz.isEmpty());
        // The same header length as in the KeyCases checks; the container starts right after it.
        headerLength = 10 + 2 + 20 + 6 + 11;
    }
    Result unpackWith(const QByteArray &bytes, const QByteArray &password = "password")
    {
        // The key mode again follows the password rule, so a wrong password can also give a
        // different mode.
        TEncryption crypt(password, KeyModeFromPassword(password), int(UnpackBufferSize));
        return unpack(bytes, &crypt);
    }
    QByteArray plain;
    QByteArray gz;
    qsizetype headerLength = 0;
};

TEST_F(EncryptedDamage, WrongPasswordGivesDecryptionErrorAndEmptyOutput)
{
    // A wrong password must leave no output file behind, nor any other file.
    const Result r = unpackWith(gz, "wrong");
    EXPECT_EQ(r.code, UnpackDecryptError);
    EXPECT_TRUE(r.output.isEmpty());
    expectNoOtherFiles();
}

TEST_F(EncryptedDamage, FlippedBitsAreCaughtByTheCode)
{
    const qsizetype containerStart = headerLength;
    // The first 10 container bytes are skipped: for AES-128 they are the 8-byte salt and 2-byte
    // verifier.
    const qsizetype cipherStart = containerStart + 10;
    // The 10-byte authentication code sits right before the 8-byte gzip trailer.
    const qsizetype codeStart = gz.size() - 8 - 10;
    // First cipher byte, one inside, the last cipher byte, then the first and last byte of the
    // code.
    for (const qsizetype at : {cipherStart, cipherStart + 5000, codeStart - 1, codeStart,
                               codeStart + 9}) {
        QByteArray damaged = gz;
        damaged[at] = char(damaged[at] ^ 0x04);
        const Result r = unpackWith(damaged);
        EXPECT_EQ(r.code, UnpackDecryptError) << "byte " << at;
        EXPECT_TRUE(r.output.isEmpty()) << "byte " << at;
        // Nothing counts as unpacked once authentication fails.
        EXPECT_EQ(r.uSize, 0);
    }
}

TEST_F(EncryptedDamage, ContainerShorterThanItsHeaderAndCode)
{
    // 12 bytes of container, fewer than the 20 that AES-128's salt, verifier and code need.
    const QByteArray shortFile = gz.left(headerLength) + QByteArray(12, 'x') + gz.right(8);
    EXPECT_EQ(unpackWith(shortFile).code, UnpackDecryptError);
}

// A container too short for the salt, verifier and code of every key mode
// compared no verifier: that says nothing about the password. One byte more
// and AES-128's verifier is compared.
TEST_F(EncryptedDamage, ContainerTooShortForEveryModeBlamesNoPassword)
{
    // 8-byte salt, 2-byte verifier and 10-byte code: 20 bytes.
    const qsizetype smallestAes128 = 8 + 2 + 10;
    for (const qsizetype length : {qsizetype(0), smallestAes128 - 1, smallestAes128}) {
        // The container is replaced by 0, 19 or 20 'x' bytes between the real header and trailer.
        QByteArray file = gz.left(headerLength) + QByteArray(length, 'x') + gz.right(8);
        QBuffer device(&file);
        device.open(QIODevice::ReadOnly);
        // The last argument is 0 here, while the other tests pass UnpackBufferSize.
        TEncryption crypt("password", 1, 0);
        TUnpackFacts facts;
        TUnpackOptions options;
        options.Facts = &facts;
        quint32 crc = 0;
        qint64 cSize = 0, uSize = 0;
        EXPECT_EQ(UnpackGzData(device, nullptr, &crypt, crc, cSize, uSize, options),
                  UnpackDecryptError)
            << length;
        // Only at 20 bytes is there a verifier to compare, and the 'x' bytes do not match it, so
        // only then is the password blamed.
        EXPECT_EQ(facts.DecryptFailure, length < smallestAes128 ? TDecryptFailure::None
                                                                : TDecryptFailure::WrongPassword)
            << length;
    }
}

TEST_F(EncryptedDamage, AuthenticatedGarbageGivesReadError)
{
    // A container written correctly around data that is no deflate stream:
    // the code matches, so the inflate error is reported.
    const QByteArray password("password");
    // The encryption is run by hand, so the container is valid while its content is not deflate
    // data.
    TEncryption crypt(password, 1, 0x1000);
    // Room for 18 bytes, but only the first 10 are copied into the file below, the same 10 that
    // FlippedBitsAreCaughtByTheCode skips.
    std::array<uchar, 18> header{};
    ASSERT_TRUE(crypt.BeginEncrypt(header.data()));
    QByteArray data(1000, '\xFF');
    ASSERT_TRUE(crypt.EncryptBlock(reinterpret_cast<uchar *>(data.data()), data.size()));
    std::array<uchar, 10> code{};
    ASSERT_TRUE(crypt.FinishEncrypt(code.data()));
    // The encrypted flag in the fixed header, then container header, cipher text, code and the
    // trailer of an empty text.
    QByteArray file = FixedHeader(GzFlagEncrypted)
                      + QByteArray(reinterpret_cast<const char *>(header.data()), 10) + data
                      + QByteArray(reinterpret_cast<const char *>(code.data()), 10) + Trailer({});
    // The code matches, so the failure reported is the inflate error, not a decryption error.
    EXPECT_EQ(unpackWith(file).code, UnpackReadError);

    // The file's last 8 bytes are the trailer, so size - 9 is the code's last byte.
    file[file.size() - 9] = char(file[file.size() - 9] ^ 1); // the code, too
    const Result both = unpackWith(file);
    // Once the code also fails, the decryption error is reported, ahead of the inflate error, and
    // nothing is kept.
    EXPECT_EQ(both.code, UnpackDecryptError);
    EXPECT_TRUE(both.output.isEmpty());
}

// ---------------------------------------------------------------------------
// Progress and cancellation

class CountingMonitor : public foundation::IProgressMonitor
{
public:
    // Asks to cancel once more than cancelAfter checks were made.
    explicit CountingMonitor(int cancelAfter) : FCancelAfter(cancelAfter) {}
    // Checks that progress never goes backwards and never passes the total.
    void Progress(qint64 done, qint64 total) override
    {
        EXPECT_LE(done, total);
        EXPECT_GE(done, FLast);
        FLast = done;
        ++calls;
    }
    // Counts each check; mutable because the interface declares this const. With cancelAfter 2,
    // the third check cancels.
    bool CancelRequested() const override { return ++checks > FCancelAfter; }
    int calls = 0;
    mutable int checks = 0;

private:
    int FCancelAfter;
    qint64 FLast = 0;
};

TEST_F(GzUnpackTest, ProgressReachesTheEndAndCancelLeavesNoOutput)
{
    const QByteArray plain = SampleText(6 * UnpackBufferSize);
    for (const bool encrypted : {false, true}) {
        // The same text is unpacked once plain and once encrypted with AES mode 1.
        const QByteArray gz = WriteGz(plain, encrypted ? EncryptedOptions("pw", 1) : PlainOptions());
        TEncryption crypt("pw", 1, int(UnpackBufferSize));
        // 1000 checks are more than this unpacking makes, so it never cancels.
        CountingMonitor all(1000);
        const Result r = unpack(gz, encrypted ? &crypt : nullptr, &all);
        ASSERT_EQ(r.code, UnpackOk);
        // Six unpack buffers of text, so at least one progress call per buffer.
        EXPECT_GE(all.calls, 6);

        // A fresh TEncryption for the second run; the first one is not reused.
        TEncryption crypt2("pw", 1, int(UnpackBufferSize));
        // Cancels on the third check, partway through the unpacking.
        CountingMonitor cancelling(2);
        const Result cancelled = unpack(gz, encrypted ? &crypt2 : nullptr, &cancelling);
        EXPECT_EQ(cancelled.code, UnpackUserBreak) << "encrypted " << encrypted;
        // A cancelled run leaves no output file, so the read output stays empty.
        EXPECT_TRUE(cancelled.output.isEmpty());
    }
}

// ---------------------------------------------------------------------------
// A gz file held by a device: the same unpacking as from the named file

struct DeviceCase
{
    const char *label;
    const char *password; // nullptr: a plain file
    QByteArray (*make)(const QByteArray &plain);
    // What the unpacking gives.
    int code;
    bool invalidData;
    int keyModeUsed;
    TDecryptFailure failure;
};

QByteArray PlainGz(const QByteArray &plain)
{
    return WriteGz(plain, PlainOptions());
}
// The stream broken after its first flushed blocks: damaged.
QByteArray DamagedGz(const QByteArray &plain)
{
    // Valid flushed blocks of the first 70000 bytes, then a final block of the reserved type 3 and
    // filler.
    return FixedHeader(0) + FlushedDeflate(plain.left(70000)) + QByteArray(1, '\x07')
           + QByteArray(100, 'x') + Trailer(plain);
}
QByteArray CutShortGz(const QByteArray &plain)
{
    const QByteArray deflate = RawDeflate(plain);
    return FixedHeader(0) + deflate.left(deflate.size() / 2) + Trailer(plain);
}
// "QX" = 0 and AES-192, which a short password's rule does not give: the
// other key modes are tried.
QByteArray AutomaticModeGz(const QByteArray &plain)
{
    // Written with mode 2 but stored as 0; the rule gives mode 1 for "pw", so the other modes must
    // be tried.
    TGzWriteOptions options = EncryptedOptions("pw", 2);
    options.StoredKeyMode = 0;
    return WriteGz(plain, options);
}
QByteArray TamperedGz(const QByteArray &plain)
{
    QByteArray gz = WriteGz(plain, EncryptedOptions("pw", 1));
    // Flips one bit 100 bytes before the end, past the trailer and the 10-byte code, so it lands
    // in the cipher text.
    gz[gz.size() - 100] = char(gz[gz.size() - 100] ^ 0x10);
    return gz;
}

// Each row gives the file, the password or none, and what unpacking must report: code, whether
// invalid data is placed, the key mode used and the kind of decryption failure.
const DeviceCase DeviceCases[] = {
    {"Plain", nullptr, PlainGz, UnpackOk, false, 0, TDecryptFailure::None},
    {"Damaged", nullptr, DamagedGz, UnpackReadError, true, 0, TDecryptFailure::None},
    {"CutShort", nullptr, CutShortGz, UnpackOk, false, 0, TDecryptFailure::None},
    {"AutomaticKeyMode", "pw", AutomaticModeGz, UnpackOk, false, 2, TDecryptFailure::None},
    {"WrongPassword", "other", AutomaticModeGz, UnpackDecryptError, false, 0, TDecryptFailure::WrongPassword},
    {"Tampered", "pw", TamperedGz, UnpackDecryptError, false, 1, TDecryptFailure::DataAltered},
};

class FromDevice : public GzUnpackTest, public ::testing::WithParamInterface<DeviceCase>
{
protected:
    // Unpacks with the case's password (if any) from gz into dest.
    int unpackFrom(QIODevice &gz, QIODevice &dest, Result &r, TUnpackFacts &facts)
    {
        const DeviceCase &c = GetParam();
        // A null password becomes an empty one; the TEncryption is still built but passed only
        // when the row has a password.
        const QByteArray password = c.password ? QByteArray(c.password) : QByteArray();
        TEncryption crypt(password, KeyModeFromPassword(password), int(UnpackBufferSize));
        TUnpackOptions options;
        options.Facts = &facts;
        return UnpackGzData(gz, &dest, c.password ? &crypt : nullptr, r.crc, r.cSize, r.uSize,
                            options);
    }
};

TEST_P(FromDevice, GivesWhatTheNamedFileGives)
{
    const DeviceCase &c = GetParam();
    // Three unpack buffers of text, so damaged and cut-short cases cross buffer boundaries.
    QByteArray gz = c.make(SampleText(3 * UnpackBufferSize));
    ASSERT_FALSE(gz.isEmpty());

    Result fromFile;
    TUnpackFacts fileFacts;
    {
        // The block closes both files on leaving, so the output is complete on disk before it is
        // read back.
        QFile file(writeFile("in.gz", gz));
        QFile output(path("out.bin"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly) && output.open(QIODevice::WriteOnly));
        fromFile.code = unpackFrom(file, output, fromFile, fileFacts);
    }
    fromFile.output = readFile(path("out.bin"));

    Result fromBuffer;
    TUnpackFacts bufferFacts;
    QBuffer input(&gz);
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    // The device is left at offset 5; the unpacking must still read from offset 0.
    input.seek(5); // read from the start wherever the device stands
    QBuffer dest(&fromBuffer.output);
    ASSERT_TRUE(dest.open(QIODevice::WriteOnly));
    fromBuffer.code = unpackFrom(input, dest, fromBuffer, bufferFacts);

    EXPECT_EQ(fromFile.code, c.code);
    // The named-file run is checked against the table; the buffer run is then checked against the
    // named-file run.
    EXPECT_EQ(fileFacts.InvalidAt >= 0, c.invalidData);
    EXPECT_EQ(fileFacts.KeyModeUsed, c.keyModeUsed);
    EXPECT_EQ(fileFacts.DecryptFailure, c.failure);

    EXPECT_EQ(fromBuffer.code, fromFile.code);
    EXPECT_EQ(fromBuffer.crc, fromFile.crc);
    EXPECT_EQ(fromBuffer.cSize, fromFile.cSize);
    EXPECT_EQ(fromBuffer.uSize, fromFile.uSize);
    EXPECT_EQ(fromBuffer.output, fromFile.output);
    EXPECT_EQ(bufferFacts.StreamEnded, fileFacts.StreamEnded);
    EXPECT_EQ(bufferFacts.InvalidAt, fileFacts.InvalidAt);
    EXPECT_EQ(bufferFacts.KeyModeUsed, fileFacts.KeyModeUsed);
    EXPECT_EQ(bufferFacts.DeflateLength, fileFacts.DeflateLength);
    EXPECT_EQ(bufferFacts.BytesAfterStream, fileFacts.BytesAfterStream);
    EXPECT_EQ(bufferFacts.DecryptFailure, fileFacts.DecryptFailure);
}

INSTANTIATE_TEST_SUITE_P(Table, FromDevice, ::testing::ValuesIn(DeviceCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(UnpackFromDevice, RefusesDevicesItCannotReadFromTheStart)
{
    QByteArray gz = WriteGz(SampleText(1000), PlainOptions());
    // Outputs start at 1 so the test sees them reset to 0 on the open error.
    quint32 crc = 1;
    qint64 cSize = 1, uSize = 1;
    QBuffer closed(&gz);
    // The buffer was never opened, so it cannot be read.
    EXPECT_EQ(UnpackGzData(closed, nullptr, nullptr, crc, cSize, uSize), UnpackOpenError);
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(cSize, 0);
    EXPECT_EQ(uSize, 0);

    QBuffer writeOnly(&gz);
    // Opened for writing only, so it cannot be read from the start either.
    writeOnly.open(QIODevice::WriteOnly | QIODevice::Append);
    EXPECT_EQ(UnpackGzData(writeOnly, nullptr, nullptr, crc, cSize, uSize), UnpackOpenError);
}

// ---------------------------------------------------------------------------
// InflateToStream on its own

TEST(InflateToStream, LeavesSourceAfterDeflateDataAndHonoursTheLimit)
{
    const QByteArray plain = SampleText(100000);
    const QByteArray deflate = RawDeflate(plain);
    QByteArray bytes = deflate + "TAIL";
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    quint32 crc = 0;
    qint64 size = 0;
    // A limit of 0 means no limit; the output device is null, so data is only counted.
    ASSERT_EQ(InflateToStream(source, nullptr, crc, 0, size), UnpackOk);
    // The reader stops right after the deflate data, leaving "TAIL" unread.
    EXPECT_EQ(source.pos(), deflate.size());
    EXPECT_EQ(size, plain.size());
    EXPECT_EQ(crc, Crc(plain));

    source.seek(0);
    crc = 0;
    size = 0;
    // The limit of 1000 stops reading after 1000 compressed bytes, still with UnpackOk.
    ASSERT_EQ(InflateToStream(source, nullptr, crc, 1000, size), UnpackOk);
    EXPECT_EQ(source.pos(), 1000);
    EXPECT_LT(size, plain.size());
}

// Data that hardly compresses, so that its deflate stream spans many input
// pieces of the reader.
QByteArray NoisyText(qsizetype size)
{
    QByteArray text(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (char &c : text) {
        // A linear congruential step; the top byte picks one of 26 letters, so the text is near
        // random and deflates poorly.
        state = state * 1664525u + 1013904223u;
        c = char('a' + (state >> 24) % 26);
    }
    return text;
}

struct PositionCase
{
    const char *label;
    qint64 plainSize;
    qint64 limit;       // compressed-length limit; 0: none
    bool expectEnd;     // the stream ends within the limit
};

// Plain sizes and limits placing the stream's end, or the limit, inside the first input piece, on
// a piece boundary and inside a later piece.
constexpr PositionCase PositionCases[] = {
    {"EndsInFirstPiece", 1000, 0, true},
    {"EndsInLaterPiece", 400000, 0, true},
    {"EndsInLaterPieceWithinLimit", 400000, 10000000, true},
    {"LimitInsideFirstPiece", 400000, 1000, false},
    {"LimitOnPieceBoundary", 400000, 2 * InflateInputPiece, false},
    {"LimitInsideLaterPiece", 400000, 2 * InflateInputPiece + 777, false},
};

class SourcePositions : public ::testing::TestWithParam<PositionCase>
{
};

TEST_P(SourcePositions, SourceStandsAfterTheDeflateDataOrAtTheLimit)
{
    const PositionCase &c = GetParam();
    const QByteArray plain = NoisyText(c.plainSize);
    const QByteArray deflate = RawDeflate(plain);
    // Checks the row against the actual compressed size, so a row whose limit no longer lands
    // where its label says fails here.
    ASSERT_TRUE(c.expectEnd ? c.limit == 0 || c.limit >= deflate.size() : c.limit < deflate.size());
    // Four bytes before the stream and three input pieces of 'T' after it, so the reader always
    // has more bytes past the stream's end than one piece.
    QByteArray bytes = QByteArray("HEAD") + deflate + QByteArray(3 * InflateInputPiece, 'T');
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    // Starts reading after "HEAD", so every expected position is offset by 4.
    source.seek(4);
    quint32 crc = 0;
    qint64 size = 0;
    ASSERT_EQ(InflateToStream(source, nullptr, crc, c.limit, size), UnpackOk);
    if (c.expectEnd) {
        EXPECT_EQ(source.pos(), 4 + deflate.size());
        EXPECT_EQ(size, plain.size());
        EXPECT_EQ(crc, Crc(plain));
    } else {
        EXPECT_EQ(source.pos(), 4 + c.limit);
        EXPECT_LT(size, plain.size());
        // When stopped at the limit, the CRC covers exactly the bytes inflated so far.
        EXPECT_EQ(crc, Crc(plain.left(size)));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SourcePositions, ::testing::ValuesIn(PositionCases),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
