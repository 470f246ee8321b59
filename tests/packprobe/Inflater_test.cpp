// Both inflate backends over one table of streams: every result of the
// unpacking must be the same, whichever backend decodes.
#include "packprobe/core/GzUnpack.h"
#include "packprobe/core/Inflater.h"

#include "DeflateCraft.h"
#include "GzTestFiles.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>

using namespace packprobe;

using namespace packprobe;

using namespace GzTest;
using packprobe::TInflateBackend;

namespace {

QByteArray Noise(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return bytes;
}

QByteArray FlipByte(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x5A);
    return bytes;
}

// More than 4 GiB of zeros from a few MiB of deflate data.
QByteArray ZerosBeyondFourGiB()
{
    return RawDeflateOfZeros(66);
}

// How a stream of the table is expected to end.
enum class TShape { Complete, CutShort, Damaged };

struct StreamCase
{
    const char *label;
    TShape shape;
    std::function<QByteArray()> make; // the deflate data (and what follows it)
    qint64 plainSize;                 // for Complete: the bytes it inflates to (-1: unchecked)
    qint64 deflateSize;               // for Complete: where the stream ends (-1: whole input)
    bool slow = false;
};

const QByteArray &Text()
{
    static const QByteArray text = SampleText(3 * UnpackBufferSize + 4321, 7);
    return text;
}

std::vector<StreamCase> Cases()
{
    const QByteArray &text = Text();
    const QByteArray dynamic = RawDeflate(text);
    const QByteArray exact = SampleText(UnpackBufferSize, 3);
    const QByteArray noisy = Noise(200000, 9);
    const QByteArray noisyDeflate = RawDeflate(noisy);
    return {
        {"Stored", TShape::Complete, [=] { return RawDeflate(noisy, 0); },
         noisy.size(), -1},
        // Incompressible data at level 6: stored blocks shorter than a piece
        // of the input, several in one.
        {"StoredBlocksWithinPieces", TShape::Complete, [] { return RawDeflate(Noise(400000, 21)); },
         400000, -1},
        {"FixedBlocks", TShape::Complete, [=] { return RawDeflate(text, 6, Z_FIXED); }, text.size(), -1},
        {"DynamicBlocks", TShape::Complete, [=] { return dynamic; }, text.size(), -1},
        {"Empty", TShape::Complete, [] { return RawDeflate({}); }, 0, -1},
        {"ExactlyOneBuffer", TShape::Complete, [=] { return RawDeflate(exact); }, exact.size(), -1},
        {"JunkAfterTheEnd", TShape::Complete, [=] { return dynamic + QByteArray("junk after it"); },
         text.size(), dynamic.size()},
        {"JunkAfterNoisyStream", TShape::Complete,
         [=] { return noisyDeflate + Noise(3 * InflateInputPiece, 4); }, noisy.size(),
         noisyDeflate.size()},
        {"BeyondFourGiB", TShape::Complete, [] { return ZerosBeyondFourGiB(); },
         qint64(66) * 64 * 1024 * 1024, -1, true},
        {"CutInTheMiddle", TShape::CutShort, [=] { return dynamic.left(dynamic.size() / 2); }, -1, -1},
        {"CutOneByteShort", TShape::CutShort, [=] { return dynamic.chopped(1); }, -1, -1},
        {"CutAfterThreeBytes", TShape::CutShort, [=] { return dynamic.left(3); }, -1, -1},
        {"DamagedFirstBlockHeader", TShape::Damaged, [=] { return FlipByte(dynamic, 1); }, -1, -1},
        {"DamagedEarly", TShape::Damaged, [=] { return FlipByte(dynamic, 300); }, -1, -1},
        {"DamagedInTheMiddle", TShape::Damaged, [=] { return FlipByte(dynamic, dynamic.size() / 2); },
         -1, -1},
        {"DamagedNearTheEnd", TShape::Damaged, [=] { return FlipByte(dynamic, dynamic.size() - 3); },
         -1, -1},
        {"ReservedBlockType", TShape::Damaged, [] { return QByteArray(64, '\xFF'); }, -1, -1},
    };
}

struct Outcome
{
    int code = -1;
    quint32 crc = 0;
    qint64 size = 0;
    qint64 position = 0;
    QByteArray output;
};

Outcome Inflate(const QByteArray &input, TInflateBackend backend, bool keepOutput)
{
    QByteArray bytes = input;
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    Outcome outcome;
    QBuffer sink(&outcome.output);
    sink.open(QIODevice::WriteOnly);
    TUnpackOptions options;
    options.Backend = backend;
    outcome.code = InflateToStream(source, keepOutput ? &sink : nullptr, outcome.crc, 0,
                                   outcome.size, options);
    outcome.position = source.pos();
    return outcome;
}

class BothBackends : public ::testing::TestWithParam<StreamCase>
{
protected:
    void SetUp() override
    {
        if (!packprobe::InflateBackendAvailable(TInflateBackend::Isal))
            GTEST_SKIP() << "this build has no ISA-L backend";
        if (GetParam().slow && qEnvironmentVariableIsSet("PACKPROBE_SKIP_SLOW_TESTS"))
            GTEST_SKIP() << "PACKPROBE_SKIP_SLOW_TESTS is set";
    }
};

TEST_P(BothBackends, GiveTheSameResults)
{
    const StreamCase &c = GetParam();
    const QByteArray input = c.make();
    const bool keep = !c.slow;
    const Outcome zlib = Inflate(input, TInflateBackend::Zlib, keep);
    const Outcome isal = Inflate(input, TInflateBackend::Isal, keep);

    EXPECT_EQ(isal.code, zlib.code);
    switch (c.shape) {
    case TShape::Complete:
        ASSERT_EQ(zlib.code, UnpackOk);
        EXPECT_EQ(zlib.size, c.plainSize);
        EXPECT_EQ(isal.size, zlib.size);
        EXPECT_EQ(isal.crc, zlib.crc);
        EXPECT_EQ(zlib.position, c.deflateSize < 0 ? input.size() : c.deflateSize);
        EXPECT_EQ(isal.position, zlib.position);
        EXPECT_TRUE(isal.output == zlib.output);
        if (keep) {
            EXPECT_EQ(zlib.crc, Crc(zlib.output));
        }
        break;
    case TShape::CutShort:
        // Not an error: what could be decoded is counted. ISA-L may keep back
        // the bits of the last, incomplete symbol that zlib still decoded.
        ASSERT_EQ(zlib.code, UnpackOk);
        EXPECT_LE(isal.size, zlib.size);
        EXPECT_TRUE(Text().startsWith(zlib.output));
        EXPECT_TRUE(Text().startsWith(isal.output));
        EXPECT_EQ(isal.crc, Crc(isal.output));
        EXPECT_EQ(zlib.crc, Crc(zlib.output));
        EXPECT_EQ(isal.position, input.size());
        break;
    case TShape::Damaged:
        // Damage the decoder cannot see decodes to the same wrong bytes with
        // both; damage it sees stops both with the read error, and what came
        // before it agrees.
        if (zlib.code == UnpackOk) {
            EXPECT_TRUE(isal.output == zlib.output);
            EXPECT_EQ(isal.position, zlib.position);
        } else {
            EXPECT_EQ(zlib.code, UnpackReadError);
            EXPECT_TRUE(zlib.output.startsWith(isal.output) || isal.output.startsWith(zlib.output));
        }
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BothBackends, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.label); });

// Streams made bit by bit, each breaking one rule of deflate (or keeping to
// a rule at its edge): both backends must give zlib's verdict, and for an
// invalid stream the same bytes before the break.
namespace Crafted {

using namespace DeflateCraft;

// Literal/length lengths: the given symbols with the given lengths, all
// others absent; literals up to 'c' and the end of block are enough here.
std::vector<int> LitLen(std::initializer_list<std::pair<int, int>> codes, int count = 257)
{
    std::vector<int> lengths(size_t(count), 0);
    for (const auto &[symbol, length] : codes)
        lengths[size_t(symbol)] = length;
    return lengths;
}

// A complete literal/length code: 'a', 'b' and the length 3 (257) with 2
// bits, 'c' and the end of block with 3 bits.
std::vector<int> CompleteLitLen()
{
    return LitLen({{'a', 2}, {'b', 2}, {'c', 3}, {256, 3}, {257, 2}}, 258);
}

// A valid dynamic block of text before the block under test, so that the
// bytes produced before the break are checked too.
void ValidBlock(TBitWriter &out)
{
    std::vector<TSymbol> symbols;
    for (int i = 0; i < 40; ++i)
        symbols.push_back({"abc"[i % 3]});
    symbols.push_back({257, 0, 0, 0}); // 3 bytes at distance 1
    symbols.push_back({256});
    WriteDynamicBlock(out, CompleteLitLen(), {1}, symbols, false);
}

QByteArray IncompleteLitLen(bool before)
{
    TBitWriter out;
    if (before)
        ValidBlock(out);
    // 'a' and the end of block with 2 bits each: half of the code is missing,
    // and the data never uses it.
    WriteDynamicBlock(out, LitLen({{'a', 2}, {256, 2}}), {1}, {{'a'}, {'a'}, {'a'}, {256}}, true);
    return out.Finished();
}

QByteArray IncompleteLitLenAcrossPieces()
{
    // A stored block puts the broken header across the first piece's end.
    TBitWriter out;
    WriteStoredBlock(out, QByteArray(int(InflateInputPiece) - 9, 'x'), false);
    WriteDynamicBlock(out, LitLen({{'a', 2}, {256, 2}}), {1}, {{'a'}, {256}}, true);
    return out.Finished();
}

QByteArray IncompleteCodeLengthCode()
{
    // Symbols 0, 2 and 18 with 2 bits each: a quarter of the code-length
    // code is missing. The codes it gives are complete: four literal/length
    // and four distance codes of 2 bits.
    TBitWriter out;
    ValidBlock(out);
    TDynamicHeader header;
    header.Literals = 257;
    header.Distances = 4;
    header.CodeLengthLengths[0] = 2;
    header.CodeLengthLengths[2] = 2;
    header.CodeLengthLengths[18] = 2;
    header.Items.push_back({18, 97 - 11});                   // 0 .. 96
    for (int i = 0; i < 3; ++i)
        header.Items.push_back({2, 0});                      // 'a' 'b' 'c'
    header.Items.push_back({18, 138 - 11});                  // 100 .. 237
    header.Items.push_back({18, 18 - 11});                   // 238 .. 255
    header.Items.push_back({2, 0});                          // 256
    for (int i = 0; i < 4; ++i)
        header.Items.push_back({2, 0});                      // distances 0-3
    WriteDynamicHeader(out, header, true);
    out.Code(0, 2); // 'a'
    out.Code(3, 2); // end of block
    return out.Finished();
}

QByteArray EmptyDistanceCodeAfterDistances()
{
    // The second block has no distance code but uses a length; after it a
    // 'b' and the end of block, which the first block's distance code would
    // have read as its distance and an end of block.
    TBitWriter out;
    ValidBlock(out);
    WriteDynamicBlock(out, CompleteLitLen(), {0}, {{'a'}, {257, 0, 0, 0}, {'b'}, {256}}, true);
    return out.Finished();
}

QByteArray OverSubscribedLitLen()
{
    TBitWriter out;
    ValidBlock(out);
    WriteDynamicBlock(out, LitLen({{'a', 1}, {'b', 1}, {256, 1}}), {1}, {{'a'}, {256}}, true);
    return out.Finished();
}

QByteArray OverSubscribedDistance()
{
    TBitWriter out;
    ValidBlock(out);
    WriteDynamicBlock(out, CompleteLitLen(), {1, 1, 1}, {{'a'}, {256}}, true);
    return out.Finished();
}

QByteArray IncompleteDistance()
{
    // Two distance codes of 2 bits: incomplete and longer than one bit.
    TBitWriter out;
    ValidBlock(out);
    WriteDynamicBlock(out, CompleteLitLen(), {2, 2}, {{'a'}, {'b'}, {257, 0, 0, 0}, {256}}, true);
    return out.Finished();
}

QByteArray MissingEndOfBlock()
{
    TBitWriter out;
    ValidBlock(out);
    WriteDynamicBlock(out, LitLen({{'a', 1}, {'b', 1}}), {1}, {{'a'}}, true);
    return out.Finished();
}

QByteArray RepeatWithoutLength()
{
    TBitWriter out;
    ValidBlock(out);
    TDynamicHeader header;
    header.CodeLengthLengths = FullCodeLengthCode();
    header.Items = {{16, 0}};
    WriteDynamicHeader(out, header, true);
    out.Bits(0, 32);
    return out.Finished();
}

QByteArray RepeatPastTheEnd()
{
    TBitWriter out;
    ValidBlock(out);
    TDynamicHeader header;
    header.CodeLengthLengths = FullCodeLengthCode();
    header.Items = ItemsFor(LitLen({{'a', 1}, {256, 1}}));
    header.Items.push_back({18, 20}); // 31 zeros where one distance length is left
    WriteDynamicHeader(out, header, true);
    out.Bits(0, 32);
    return out.Finished();
}

QByteArray TooManyLengths()
{
    TBitWriter out;
    ValidBlock(out);
    TDynamicHeader header;
    header.Literals = 287;
    header.CodeLengthLengths = FullCodeLengthCode();
    WriteDynamicHeader(out, header, true);
    out.Bits(0, 32);
    return out.Finished();
}

QByteArray TooFarBack(int before)
{
    TBitWriter out;
    out.Bits(1, 1);
    out.Bits(1, 2);
    for (int i = 0; i < before; ++i)
        WriteFixedSymbol(out, 'x');
    WriteFixedSymbol(out, 258, 2); // length 4, distance 3
    WriteFixedSymbol(out, 256);
    return out.Finished();
}

QByteArray InvalidBlockType()
{
    TBitWriter out;
    ValidBlock(out);
    out.Bits(1, 1);
    out.Bits(3, 2);
    out.Bits(0, 32);
    return out.Finished();
}

QByteArray StoredLengthMismatch()
{
    TBitWriter out;
    ValidBlock(out);
    WriteStoredBlock(out, "stored", true, 0x1234);
    return out.Finished();
}

QByteArray FixedSymbol(int litLen, int distance)
{
    TBitWriter out;
    out.Bits(1, 1);
    out.Bits(1, 2);
    WriteFixedSymbol(out, 'x');
    WriteFixedSymbol(out, litLen, distance);
    WriteFixedSymbol(out, 256);
    return out.Finished();
}

// Valid at the edge: a distance code of one 1-bit code (incomplete, allowed),
// no distance code at all, and an end of block as the only code.
QByteArray SingleDistanceCode()
{
    TBitWriter out;
    WriteDynamicBlock(out, CompleteLitLen(), {1}, {{'a'}, {'b'}, {257, 0, 0, 0}, {256}}, true);
    return out.Finished();
}

QByteArray NoDistanceCode()
{
    TBitWriter out;
    WriteDynamicBlock(out, CompleteLitLen(), {0}, {{'a'}, {'b'}, {'c'}, {256}}, true);
    return out.Finished();
}

QByteArray OnlyEndOfBlock()
{
    TBitWriter out;
    ValidBlock(out);
    WriteDynamicBlock(out, LitLen({{256, 1}}), {0}, {{256}}, true);
    return out.Finished();
}

struct TCraftedCase
{
    const char *label;
    std::function<QByteArray()> make;
    bool valid;
};

std::vector<TCraftedCase> Cases()
{
    return {
        {"IncompleteLitLenCode", [] { return IncompleteLitLen(false); }, false},
        {"IncompleteLitLenCodeInSecondBlock", [] { return IncompleteLitLen(true); }, false},
        {"IncompleteLitLenCodeAcrossPieces", IncompleteLitLenAcrossPieces, false},
        {"IncompleteCodeLengthCode", IncompleteCodeLengthCode, false},
        {"OverSubscribedLitLenCode", OverSubscribedLitLen, false},
        {"OverSubscribedDistanceCode", OverSubscribedDistance, false},
        {"IncompleteDistanceCode", IncompleteDistance, false},
        {"LengthWithEmptyDistanceCodeAfterDistances", EmptyDistanceCodeAfterDistances, false},
        {"MissingEndOfBlockCode", MissingEndOfBlock, false},
        {"RepeatWithoutLength", RepeatWithoutLength, false},
        {"RepeatPastTheEnd", RepeatPastTheEnd, false},
        {"TooManyLengthCodes", TooManyLengths, false},
        {"DistanceTooFarBackAtStart", [] { return TooFarBack(0); }, false},
        {"DistanceTooFarBackAfterTwoBytes", [] { return TooFarBack(2); }, false},
        {"InvalidBlockType", InvalidBlockType, false},
        {"StoredBlockLengthMismatch", StoredLengthMismatch, false},
        {"FixedLengthSymbol286", [] { return FixedSymbol(286, 0); }, false},
        {"FixedDistanceSymbol30", [] { return FixedSymbol(257, 30); }, false},
        {"SingleOneBitDistanceCode", SingleDistanceCode, true},
        {"NoDistanceCode", NoDistanceCode, true},
        {"OnlyEndOfBlockCode", OnlyEndOfBlock, true},
    };
}

} // namespace Crafted

class CraftedStreams : public ::testing::TestWithParam<Crafted::TCraftedCase>
{
protected:
    void SetUp() override
    {
        if (!packprobe::InflateBackendAvailable(TInflateBackend::Isal))
            GTEST_SKIP() << "this build has no ISA-L backend";
    }
};

TEST_P(CraftedStreams, GetZlibsVerdictFromBothBackends)
{
    const Crafted::TCraftedCase &c = GetParam();
    // A trailer's worth of bytes after the stream, as in a gz file.
    const QByteArray input = c.make() + QByteArray(8, '\x55');
    const Outcome zlib = Inflate(input, TInflateBackend::Zlib, true);
    const Outcome isal = Inflate(input, TInflateBackend::Isal, true);
    EXPECT_EQ(zlib.code, c.valid ? UnpackOk : UnpackReadError);
    EXPECT_EQ(isal.code, zlib.code);
    EXPECT_EQ(isal.size, zlib.size);
    EXPECT_TRUE(isal.output == zlib.output) << isal.output.size() << " vs " << zlib.output.size();
    if (c.valid) {
        EXPECT_EQ(isal.position, zlib.position);
        EXPECT_EQ(zlib.position, input.size() - 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CraftedStreams, ::testing::ValuesIn(Crafted::Cases()),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(InflateBackends, DefaultIsAvailableAndCrcsAgree)
{
    EXPECT_TRUE(packprobe::InflateBackendAvailable(packprobe::DefaultInflateBackend()));
    EXPECT_TRUE(packprobe::InflateBackendAvailable(TInflateBackend::Zlib));
    const QByteArray text = SampleText(100001);
    const auto *data = reinterpret_cast<const uchar *>(text.constData());
    for (const TInflateBackend backend : {TInflateBackend::Zlib, TInflateBackend::Isal}) {
        if (!packprobe::InflateBackendAvailable(backend))
            continue;
        EXPECT_EQ(packprobe::UpdateCrc32(backend, 0, data, text.size()), Crc(text));
        // Continued over two pieces.
        const quint32 first = packprobe::UpdateCrc32(backend, 0, data, 777);
        EXPECT_EQ(packprobe::UpdateCrc32(backend, first, data + 777, text.size() - 777), Crc(text));
        EXPECT_EQ(packprobe::UpdateCrc32(backend, 0, data, 0), 0u);
    }
}

} // namespace
