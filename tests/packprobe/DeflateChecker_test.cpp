// The block check on its own: its verdict (and where it places a break) must
// not depend on how the input is cut into pieces, a valid stream must end
// as valid and no prefix of one may be called invalid; streams from zlib of
// every kind and streams of random codes, made bit by bit, that reach every
// path of the walk (several literals and whole matches in one step, a
// distance looked up on its own, codes longer than the tables, codes of
// exactly the tables' width).
#include "packprobe/core/DeflateChecker.h"
#include "packprobe/core/GzUnpack.h"

#include "DeflateCraft.h"
#include "GzTestFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace packprobe;
using namespace DeflateCraft;

namespace {

struct TVerdict
{
    TDeflateChecker::TState State = TDeflateChecker::TState::Walking;
    bool Header = false;
    qint64 BlockStart = -1;
    qint64 At = -1;

    bool operator==(const TVerdict &) const = default;
};

void PrintTo(const TVerdict &verdict, std::ostream *out)
{
    *out << "state " << int(verdict.State) << " header " << verdict.Header << " block "
         << verdict.BlockStart << " at " << verdict.At;
}

// Feeds the stream in pieces of the given size (0: all at once).
TVerdict Check(const QByteArray &stream, qint64 piece)
{
    TDeflateChecker checker;
    const auto *data = reinterpret_cast<const uchar *>(stream.constData());
    const qint64 size = stream.size();
    const qint64 step = piece > 0 ? piece : qMax<qint64>(size, 1);
    for (qint64 at = 0; at < size; at += step)
        checker.Feed(data + at, qMin(step, size - at));
    checker.Finish();
    return {checker.State(), checker.InvalidHeader(), checker.InvalidBlockStart(), checker.InvalidAt()};
}

// Piece sizes: a byte, odd sizes that cut every symbol somewhere, the
// unpacking's pieces, all at once.
const qint64 PieceSizes[] = {1, 3, 7, 61, 1000, InflateInputPiece, 0};

// The verdict of every piece size, which must all be the same.
TVerdict SameForEveryPieceSize(const QByteArray &stream)
{
    const TVerdict whole = Check(stream, 0);
    for (const qint64 piece : PieceSizes)
        EXPECT_EQ(Check(stream, piece), whole) << "pieces of " << piece << " bytes";
    return whole;
}

// zlib's verdict on a raw deflate stream: true when it ends without error.
bool ZlibAccepts(const QByteArray &stream)
{
    z_stream s{};
    inflateInit2(&s, -MAX_WBITS);
    QByteArray out(1 << 16, Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    s.avail_in = uInt(stream.size());
    int status = Z_OK;
    while (status == Z_OK) {
        s.next_out = reinterpret_cast<Bytef *>(out.data());
        s.avail_out = uInt(out.size());
        status = inflate(&s, Z_NO_FLUSH);
    }
    inflateEnd(&s);
    return status == Z_STREAM_END;
}

QByteArray Noise(qsizetype size, quint32 seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random());
    return bytes;
}

// zlib's output of several kinds, with flushes that put block ends (and
// empty stored blocks) at every bit position.
QByteArray FlushedDeflate(const QByteArray &data, int level, int strategy, qsizetype flushEvery)
{
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, strategy);
    QByteArray out;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (qsizetype at = 0; at < data.size() || at == 0; at += flushEvery) {
        const qsizetype length = qMin(flushEvery, data.size() - at);
        s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + at));
        s.avail_in = uInt(length);
        const int flush = at + length >= data.size() ? Z_FINISH : Z_SYNC_FLUSH;
        do {
            s.next_out = reinterpret_cast<Bytef *>(buffer.data());
            s.avail_out = uInt(buffer.size());
            deflate(&s, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(s.avail_out));
        } while (s.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&s);
    return out;
}

struct TZlibCase
{
    const char *label;
    std::function<QByteArray()> make;
};

std::vector<TZlibCase> ZlibCases()
{
    const QByteArray text = GzTest::SampleText(300000, 5);
    return {
        {"Level6Text", [=] { return GzTest::RawDeflate(text); }},
        {"Level1Text", [=] { return GzTest::RawDeflate(text, 1); }},
        {"Level9Text", [=] { return GzTest::RawDeflate(text, 9); }},
        {"FixedCodes", [=] { return GzTest::RawDeflate(text, 6, Z_FIXED); }},
        {"HuffmanOnly", [=] { return GzTest::RawDeflate(text, 6, Z_HUFFMAN_ONLY); }},
        {"RunLengthOnly", [=] { return GzTest::RawDeflate(text, 6, Z_RLE); }},
        // Stored blocks shorter than a piece, one after another.
        {"NoiseAtLevel6", [] { return GzTest::RawDeflate(Noise(400000, 1)); }},
        {"NoiseAtLevel0", [] { return GzTest::RawDeflate(Noise(400000, 2), 0); }},
        {"TextAndNoise", [=] { return GzTest::RawDeflate(text.left(70000) + Noise(70000, 3) + text); }},
        {"FlushedText", [=] { return FlushedDeflate(text, 6, Z_DEFAULT_STRATEGY, 997); }},
        {"FlushedHuffmanOnly", [=] { return FlushedDeflate(text, 6, Z_HUFFMAN_ONLY, 333); }},
        {"FlushedFixed", [=] { return FlushedDeflate(text, 6, Z_FIXED, 101); }},
        {"Empty", [] { return GzTest::RawDeflate({}); }},
    };
}

class ZlibStreams : public TempDirTest, public ::testing::WithParamInterface<TZlibCase>
{
};

TEST_P(ZlibStreams, EndAsValidWhateverThePiecesAndNoPrefixIsInvalid)
{
    const QByteArray stream = GetParam().make();
    ASSERT_TRUE(ZlibAccepts(stream));
    EXPECT_EQ(SameForEveryPieceSize(stream).State, TDeflateChecker::TState::Ended);
    // Followed by other data, as in a gz file: the stream still ends where
    // it ends.
    EXPECT_EQ(Check(stream + QByteArray(8, '\xFF'), InflateInputPiece).State,
              TDeflateChecker::TState::Ended);
    // Cut anywhere: only cut short, never invalid.
    for (const qsizetype cut : {qsizetype(1), qsizetype(2), stream.size() / 3, stream.size() / 2,
                                stream.size() - 9, stream.size() - 2, stream.size() - 1}) {
        if (cut <= 0 || cut >= stream.size())
            continue;
        for (const qint64 piece : {qint64(0), qint64(7), InflateInputPiece})
            EXPECT_EQ(Check(stream.left(cut), piece).State, TDeflateChecker::TState::Walking)
                << "cut after " << cut << " bytes, pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ZlibStreams, ::testing::ValuesIn(ZlibCases()),
                         [](const auto &info) { return std::string(info.param.label); });

// Damage anywhere in a stream: whatever the check makes of it, it makes the
// same of it in any pieces, and it never calls invalid what zlib accepts
// (distances apart, which the check leaves to the inflater).
class DamagedStreams : public TempDirTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(DamagedStreams, GetTheSameVerdictInAnyPieces)
{
    const QByteArray text = GzTest::SampleText(60000, 11);
    const QByteArray stream = GetParam() % 2 == 0 ? GzTest::RawDeflate(text)
                                                  : FlushedDeflate(text, 6, Z_DEFAULT_STRATEGY, 1500);
    std::mt19937 random{quint32(GetParam())};
    for (int i = 0; i < 12; ++i) {
        QByteArray damaged = stream;
        const qsizetype at = qsizetype(random() % quint32(stream.size()));
        damaged[at] = char(damaged[at] ^ char(1 + random() % 255));
        const TVerdict verdict = SameForEveryPieceSize(damaged);
        if (verdict.State == TDeflateChecker::TState::Invalid) {
            EXPECT_FALSE(ZlibAccepts(damaged)) << "byte " << at;
            EXPECT_LE(verdict.BlockStart, verdict.At);
            EXPECT_LE(verdict.At, damaged.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DamagedStreams, ::testing::Range(1, 9));

// Streams of random codes, made bit by bit.
class TRandomStream
{
public:
    explicit TRandomStream(quint32 seed) : FRandom(seed) {}

    // A complete code for count of the symbols (random ones, always those in
    // must): leaves split at random up to the longest length.
    std::vector<int> Code(int symbols, int count, int longest, const std::vector<int> &must)
    {
        std::vector<int> leaves = {1, 1};
        while (int(leaves.size()) < count) {
            const size_t leaf = FRandom() % leaves.size();
            if (leaves[leaf] >= longest) {
                if (std::all_of(leaves.begin(), leaves.end(), [&](int l) { return l >= longest; }))
                    break;
                continue;
            }
            ++leaves[leaf];
            leaves.push_back(leaves[leaf]);
        }
        std::vector<int> order(size_t(symbols), 0);
        for (int i = 0; i < symbols; ++i)
            order[size_t(i)] = i;
        std::shuffle(order.begin(), order.end(), FRandom);
        for (size_t i = 0; i < must.size(); ++i)
            std::iter_swap(std::find(order.begin(), order.end(), must[i]), order.begin() + qsizetype(i));
        std::vector<int> lengths(size_t(symbols), 0);
        for (size_t i = 0; i < leaves.size() && i < order.size(); ++i)
            lengths[size_t(order[i])] = leaves[i];
        return lengths;
    }

    // One dynamic block of about count symbols drawn from the codes (a
    // distance no farther than the 32 KiB stored before the blocks).
    void Block(TBitWriter &out, int count, bool final)
    {
        const int literals = 257 + int(FRandom() % 30);
        const int distances = 1 + int(FRandom() % 30);
        const int longest = 9 + int(FRandom() % 7);
        const int used = 2 + int(FRandom() % quint32(literals - 1));
        const std::vector<int> litLen = Code(literals, used, longest, {256, literals - 1});
        const std::vector<int> distance =
            Code(distances, 1 + int(FRandom() % quint32(distances)), 9 + int(FRandom() % 7), {});
        std::vector<int> present;
        for (int symbol = 0; symbol < literals; ++symbol)
            if (litLen[size_t(symbol)] > 0 && symbol != 256)
                present.push_back(symbol);
        std::vector<int> presentDistances;
        for (int symbol = 0; symbol < distances; ++symbol)
            if (distance[size_t(symbol)] > 0)
                presentDistances.push_back(symbol);
        std::vector<TSymbol> symbols;
        for (int i = 0; i < count && !present.empty(); ++i) {
            const int symbol = present[FRandom() % present.size()];
            if (symbol < 256) {
                symbols.push_back({symbol});
                continue;
            }
            static const int lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
            static const int distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
            const int d = presentDistances[FRandom() % presentDistances.size()];
            symbols.push_back({symbol, int(FRandom() % (1u << lengthExtra[symbol - 257])), d,
                               int(FRandom() % (1u << distanceExtra[d]))});
        }
        symbols.push_back({256});
        WriteDynamicBlock(out, litLen, distance, symbols, final);
    }

    QByteArray Stream(int blocks)
    {
        TBitWriter out;
        WriteStoredBlock(out, Noise(32768, quint32(FRandom())), false);
        for (int i = 0; i < blocks; ++i)
            Block(out, 50 + int(FRandom() % 3000), i + 1 == blocks);
        return out.Finished();
    }

private:
    std::mt19937 FRandom;
};

class RandomCodes : public TempDirTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(RandomCodes, AreWalkedToTheEndInAnyPieces)
{
    TRandomStream random{quint32(GetParam())};
    for (int i = 0; i < 4; ++i) {
        const QByteArray stream = random.Stream(1 + i % 4);
        ASSERT_TRUE(ZlibAccepts(stream)) << "stream " << i;
        EXPECT_EQ(SameForEveryPieceSize(stream).State, TDeflateChecker::TState::Ended) << "stream " << i;
        const qsizetype cut = 32768 + (stream.size() - 32768) * (i + 1) / 8;
        EXPECT_EQ(Check(stream.left(cut), 0).State, TDeflateChecker::TState::Walking);
        EXPECT_EQ(Check(stream.left(cut), 5).State, TDeflateChecker::TState::Walking);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomCodes, ::testing::Range(1, 13));

// A block whose distance code is empty after one that had distances: a
// length in it has no distance to go with it.
TEST(DeflateCheckerBlocks, LengthWithoutDistanceCodeIsInvalidAfterABlockWithDistances)
{
    const std::vector<int> litLen = [] {
        std::vector<int> lengths(258, 0);
        lengths['a'] = 2;
        lengths['b'] = 2;
        lengths['c'] = 3;
        lengths[256] = 3;
        lengths[257] = 2;
        return lengths;
    }();
    TBitWriter out;
    WriteDynamicBlock(out, litLen, {1}, {{'a'}, {'b'}, {257, 0, 0, 0}, {256}}, false);
    TBitWriter second = out;
    // After the length a 'b' (01) and the end of block (111): with the first
    // block's distance code (0) the rest would read as an end of block.
    WriteDynamicBlock(out, litLen, {0}, {{'a'}, {257, 0, 0, 0}, {'b'}, {256}}, true);
    // A trailer's worth of bytes after it, as in a gz file: the missing
    // distance cannot be taken for a stream cut short.
    const QByteArray stream = out.Finished() + QByteArray(8, '\x55');
    ASSERT_FALSE(ZlibAccepts(stream));
    const TVerdict verdict = SameForEveryPieceSize(stream);
    EXPECT_EQ(verdict.State, TDeflateChecker::TState::Invalid);
    EXPECT_FALSE(verdict.Header);
    // The second block starts in the last byte of the first one or after it.
    EXPECT_GE(verdict.BlockStart, second.Finished().size() - 1);
    EXPECT_LE(verdict.BlockStart, second.Finished().size());

    // Without the length the same block is valid.
    WriteDynamicBlock(second, litLen, {0}, {{'a'}, {'c'}, {256}}, true);
    EXPECT_TRUE(ZlibAccepts(second.Finished()));
    EXPECT_EQ(SameForEveryPieceSize(second.Finished()).State, TDeflateChecker::TState::Ended);
}

} // namespace
