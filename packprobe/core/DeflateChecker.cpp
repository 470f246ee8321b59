#include "packprobe/core/DeflateChecker.h"

#include <algorithm>
#include <cstring>

namespace packprobe {

namespace {

using TCode = TDeflateChecker::TCode;

constexpr int MaxCodeLength = 15;
// Table sizes: wide enough that nearly every code of real data is in the
// table, small enough to stay in the first-level cache and to be built
// quickly for every block. The distance steps of the walking table are
// indexed as wide as its literal/length steps.
constexpr int LitLenPrimaryBits = 10;
constexpr int DistancePrimaryBits = 10;
constexpr int EndOfBlock = 256;
constexpr int LitLenSymbols = 286;    // 286 and 287 exist only in the fixed code, unused
constexpr int DistanceSymbols = 30;   // likewise 30 and 31
constexpr int CodeLengthSymbols = 19;
// A dynamic header takes at most 3 + 14 + 19 * 3 + 316 * 14 bits: judged
// only when that much input is there (or at the end of the input).
constexpr qint64 LongestHeaderBytes = 560;
// Zeros beyond the data that the bit reader may load: at the end of the
// input a header is read on into them.
constexpr qint64 Padding = LongestHeaderBytes + 16;
// Bytes the reader may load for one literal/length and distance pair.
constexpr qint64 SymbolStepBytes = 8;

// Walking table (TCode::Fast of the literal/length code): the steps that
// start with a literal/length code, indexed by the next LitLenPrimaryBits
// bits, then the distance steps, indexed alike. An entry has the bits of the
// step in bits 0-7; FastDistanceFollows when the step ends in a length code
// whose distance is not in it (the next lookup is in the distance steps);
// FastCareful when the first symbol takes the careful path (then the step
// takes no bits); FastIsDistance in the distance steps.
constexpr quint32 FastBitsMask = 0xFF;
constexpr quint32 FastDistanceFollows = 0x100;
constexpr quint32 FastCareful = 0x200;
constexpr quint32 FastIsDistance = 0x400;
constexpr quint32 FastSteps = 1u << LitLenPrimaryBits;
// FastDistanceFollows shifted by this selects the distance steps.
constexpr int FastDistanceSelectShift = LitLenPrimaryBits - 8;
static_assert(FastDistanceFollows << FastDistanceSelectShift == FastSteps);
static_assert(DistancePrimaryBits == LitLenPrimaryBits);

constexpr std::array<quint8, CodeLengthSymbols> CodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Extra bits of each literal/length symbol (from 256) and distance symbol.
constexpr std::array<quint8, 32> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 0, 0};
constexpr std::array<quint8, 32> DistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,  4,
                                                  4, 5, 5,  6,  6,  7,  7,  8,  8,  9,  9,
                                                  10, 10, 11, 11, 12, 12, 13, 13, 0, 0};

int ExtraBits(int symbol, bool distance)
{
    if (distance)
        return symbol < 32 ? DistanceExtra[size_t(symbol)] : 0;
    return symbol > EndOfBlock && symbol < EndOfBlock + 32 ? LengthExtra[size_t(symbol - EndOfBlock)] : 0;
}

quint32 Reversed(quint32 code, int length)
{
    quint32 result = 0;
    for (int i = 0; i < length; ++i) {
        result = (result << 1) | (code & 1);
        code >>= 1;
    }
    return result;
}

enum class TKind { CodeLengths, LitLen, Distance };

int EntryBits(quint32 entry)
{
    return int(entry >> 16);
}

int EntrySymbol(quint32 entry)
{
    return int(entry & 0x3FF);
}

// What a walking step takes in one go: a literal, or a length code with its
// extra bits and (unless DistanceFollows) the distance code with its extra
// bits. CodeEnd: where its last code ends.
struct TFastUnit
{
    int Bits = 0;
    int CodeEnd = 0;
    bool DistanceFollows = false;
};

// The unit at the start of bits, of which only room are known (the table
// lookups see zeros above them): false when the first symbol is the end of
// block, a symbol 286 or 287, or a code that is missing, longer than the
// table or not wholly within room. A distance code that is not wholly
// within room (nor in the table, nor valid) leaves DistanceFollows.
bool FastUnit(const TCode &litLen, const TCode &distance, quint32 bits, int room, TFastUnit &unit)
{
    const quint32 entry = litLen.Primary[bits];
    const int symbol = EntrySymbol(entry);
    unit.Bits = EntryBits(entry);
    unit.CodeEnd = unit.Bits - ExtraBits(symbol, false);
    unit.DistanceFollows = false;
    if (unit.Bits == 0 || unit.CodeEnd > room || symbol == EndOfBlock || symbol >= LitLenSymbols)
        return false;
    if (symbol < EndOfBlock)
        return true;
    unit.DistanceFollows = true;
    if (unit.Bits >= room || distance.Empty)
        return true;
    const quint64 distanceMask = (quint64(1) << distance.PrimaryBits) - 1;
    const quint32 distanceEntry = distance.Primary[(bits >> unit.Bits) & distanceMask];
    const int distanceSymbol = EntrySymbol(distanceEntry);
    const int distanceBits = EntryBits(distanceEntry);
    const int distanceCodeEnd = unit.Bits + distanceBits - ExtraBits(distanceSymbol, true);
    if (distanceBits == 0 || distanceSymbol >= DistanceSymbols || distanceCodeEnd > room)
        return true;
    unit.DistanceFollows = false;
    unit.CodeEnd = distanceCodeEnd;
    unit.Bits += distanceBits;
    return true;
}

quint32 FastStep(int bits, int codeEnd, bool distanceFollows)
{
    return quint32(bits) | (distanceFollows ? FastDistanceFollows : 0) | quint32(codeEnd) << 16;
}

int FastStepCodeEnd(quint32 step)
{
    return int(step >> 16);
}

// The walking step that starts at index of the literal/length table: the
// units whose codes lie wholly within the table's bits, the last of which
// may end in a length code whose distance is looked up on its own
// (FastDistanceFollows). Extra bits may reach beyond the table's bits only
// at the end. A step that would take no bits is left to the careful path.
// Bits 16-23 hold where the last code ends (for building the table).
quint32 FastLitLenStep(const TCode &litLen, const TCode &distance, quint32 index)
{
    const int width = litLen.PrimaryBits;
    int used = 0;
    int codeEnd = 0;
    TFastUnit unit;
    while (used < width && FastUnit(litLen, distance, index >> used, width - used, unit)) {
        codeEnd = used + unit.CodeEnd;
        used += unit.Bits;
        if (unit.DistanceFollows)
            return FastStep(used, codeEnd, true);
    }
    return used == 0 ? FastCareful : FastStep(used, codeEnd, false);
}

// The walking table of a block, built once both of its codes are known.
// After its first unit of u bits a step goes on as the step at index >> u
// (built before it) where that one's codes end within the bits left, and
// ends where that one is careful (its first symbol does not fit here
// either); otherwise it is built unit by unit.
void BuildFastLitLen(TCode &litLen, const TCode &distance)
{
    const int width = litLen.PrimaryBits;
    Q_ASSERT(litLen.Primary.size() == FastSteps);
    litLen.Fast.resize(2 * FastSteps);
    litLen.Fast[0] = FastLitLenStep(litLen, distance, 0);
    TFastUnit unit;
    for (quint32 i = 1; i < FastSteps; ++i) {
        quint32 step = 0;
        if (!FastUnit(litLen, distance, i, width, unit)) {
            step = FastCareful;
        } else if (unit.DistanceFollows || unit.Bits >= width) {
            step = FastStep(unit.Bits, unit.CodeEnd, unit.DistanceFollows);
        } else {
            const quint32 rest = litLen.Fast[i >> unit.Bits];
            if (rest & FastCareful)
                step = FastStep(unit.Bits, unit.CodeEnd, false);
            else if (FastStepCodeEnd(rest) <= width - unit.Bits)
                step = rest + FastStep(unit.Bits, unit.Bits, false);
            else
                step = FastLitLenStep(litLen, distance, i);
        }
        Q_ASSERT(step == FastLitLenStep(litLen, distance, i));
        litLen.Fast[i] = step;
    }
    const quint32 distanceMask = (1u << distance.PrimaryBits) - 1;
    for (quint32 i = 0; i < FastSteps; ++i) {
        const quint32 entry = distance.Primary[i & distanceMask];
        const bool plain = EntryBits(entry) != 0 && EntrySymbol(entry) < DistanceSymbols;
        litLen.Fast[FastSteps + i] = (plain ? quint32(EntryBits(entry)) : FastCareful) | FastIsDistance;
    }
}

// Builds the decoding table from code lengths, by zlib's rules: an
// over-subscribed code is invalid, an incomplete one too unless it is a
// single code of one bit (literal/length and distance codes only); a
// distance code may be empty. False for an invalid code.
bool BuildCode(const quint8 *lengths, int count, TKind kind, int primaryBits, TCode &code)
{
    code.Count.fill(0);
    for (int i = 0; i < count; ++i)
        ++code.Count[lengths[i]];
    code.Count[0] = 0;
    int longest = MaxCodeLength;
    while (longest > 0 && code.Count[size_t(longest)] == 0)
        --longest;
    code.Empty = longest == 0;
    if (code.Empty) {
        // No code at all: every lookup is a missing code.
        code.PrimaryBits = 0;
        code.Primary.assign(1, 0);
        return kind == TKind::Distance;
    }
    int left = 1;
    for (int length = 1; length <= MaxCodeLength; ++length) {
        left = (left << 1) - code.Count[size_t(length)];
        if (left < 0)
            return false;
    }
    if (left > 0 && (kind == TKind::CodeLengths || longest != 1))
        return false;

    // Canonical codes: the first code of each length, then symbols in order.
    std::array<quint32, MaxCodeLength + 2> next{};
    std::array<int, MaxCodeLength + 2> offset{};
    for (int length = 1; length <= MaxCodeLength; ++length) {
        next[size_t(length + 1)] = (next[size_t(length)] + code.Count[size_t(length)]) << 1;
        offset[size_t(length + 1)] = offset[size_t(length)] + code.Count[size_t(length)];
    }
    code.PrimaryBits = primaryBits;
    code.Primary.assign(size_t(1) << code.PrimaryBits, 0);
    code.Symbols.assign(size_t(offset[MaxCodeLength + 1]), 0);
    const bool distance = kind == TKind::Distance;
    for (int symbol = 0; symbol < count; ++symbol) {
        const int length = lengths[symbol];
        if (length == 0)
            continue;
        code.Symbols[size_t(offset[size_t(length)]++)] = quint16(symbol);
        const quint32 canonical = next[size_t(length)]++;
        if (length > code.PrimaryBits)
            continue;
        const quint32 entry = quint32(symbol) | quint32(length + ExtraBits(symbol, distance)) << 16;
        for (quint32 i = Reversed(canonical, length); i < code.Primary.size(); i += 1u << length)
            code.Primary[i] = entry;
    }
    return true;
}

const TCode &FixedDistance();

const TCode &FixedLitLen()
{
    static const TCode code = [] {
        std::array<quint8, 288> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.end(), 8);
        TCode fixed;
        BuildCode(lengths.data(), int(lengths.size()), TKind::LitLen, LitLenPrimaryBits, fixed);
        BuildFastLitLen(fixed, FixedDistance());
        return fixed;
    }();
    return code;
}

const TCode &FixedDistance()
{
    static const TCode code = [] {
        std::array<quint8, 32> lengths{};
        lengths.fill(5);
        TCode fixed;
        BuildCode(lengths.data(), int(lengths.size()), TKind::Distance, DistancePrimaryBits, fixed);
        return fixed;
    }();
    return code;
}

} // namespace

TDeflateChecker::TDeflateChecker()
{
    FBuffer.assign(size_t(Padding), 0);
}

void TDeflateChecker::Feed(const uchar *data, qint64 length)
{
    if (FState != TState::Walking || length <= 0)
        return;
    Compact();
    // Appended rather than resized and copied over: resizing would fill the
    // new bytes with zeros first.
    FBuffer.resize(size_t(FDataLength));
    FBuffer.insert(FBuffer.end(), data, data + length);
    FBuffer.insert(FBuffer.end(), size_t(Padding), 0);
    FDataLength += length;
    Run(false);
}

void TDeflateChecker::Finish()
{
    if (FState == TState::Walking)
        Run(true);
}

// Drops the bytes the reader has gone past and reads on from the byte of
// the current position.
void TDeflateChecker::Compact()
{
    const qint64 position = BitPosition();
    const qint64 drop = position / 8 - FBase;
    if (drop <= 0)
        return;
    FBuffer.erase(FBuffer.begin(), FBuffer.begin() + drop);
    FBase += drop;
    FDataLength -= drop;
    // Only the rest of the current byte goes into the hold: loading more
    // would take the padding for data that is still to come.
    const int bit = int(position % 8);
    FNext = bit == 0 ? 0 : 1;
    FHold = bit == 0 ? 0 : quint64(FBuffer[0]) >> bit;
    FBits = bit == 0 ? 0 : 8 - bit;
}

quint64 TDeflateChecker::Peek(int count)
{
    return FHold & ((quint64(1) << count) - 1);
}

void TDeflateChecker::Skip(int count)
{
    FHold >>= count;
    FBits -= count;
}

void TDeflateChecker::Refill()
{
    if (FBits > 56)
        return;
    quint64 word = 0;
    std::memcpy(&word, FBuffer.data() + FNext, sizeof word);
    FHold |= word << FBits;
    const int bytes = (63 - FBits) >> 3;
    FNext += bytes;
    FBits += bytes * 8;
}

quint32 TDeflateChecker::Bits(int count)
{
    Refill();
    const quint32 value = quint32(Peek(count));
    Skip(count);
    return value;
}

qint64 TDeflateChecker::BitPosition() const
{
    return (FBase + FNext) * 8 - FBits;
}

qint64 TDeflateChecker::DataEndBits() const
{
    return (FBase + FDataLength) * 8;
}

// A code longer than the primary table (or a missing one: -1), one bit at a
// time. The hold has at least 15 bits.
int TDeflateChecker::DecodeSlow(const TCode &code)
{
    int value = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length <= MaxCodeLength; ++length) {
        value |= int((FHold >> (length - 1)) & 1);
        const int count = code.Count[size_t(length)];
        if (value - count < first) {
            const int symbol = code.Symbols[size_t(index + value - first)];
            Skip(length);
            return symbol;
        }
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return -1;
}

void TDeflateChecker::MarkInvalid(bool header, qint64 bitPosition)
{
    FState = TState::Invalid;
    FInvalidHeader = header;
    FInvalidBlockStart = FBlockStartBits / 8;
    FInvalidAt = bitPosition / 8;
}

void TDeflateChecker::Run(bool final)
{
    for (;;) {
        TStep step = TStep::Stop;
        switch (FBlock) {
        case TBlock::Header:
            step = HeaderStep(final);
            break;
        case TBlock::Coded:
            step = CodedStep(final);
            break;
        case TBlock::Stored:
            step = StoredStep();
            break;
        case TBlock::Done:
            FState = TState::Ended;
            return;
        }
        if (step != TStep::Progress)
            break;
    }
    if (final && FState == TState::Walking) {
        // The input ended inside the stream: cut short, which is no error.
        FBlock = TBlock::Done;
    }
}

TDeflateChecker::TStep TDeflateChecker::HeaderStep(bool final)
{
    if (FFinalBlock) {
        FBlock = TBlock::Done;
        return TStep::Progress;
    }
    const qint64 available = FDataLength - (BitPosition() / 8 - FBase);
    if (!final && available < LongestHeaderBytes)
        return TStep::NeedMore;
    FBlockStartBits = BitPosition();
    FFinalBlock = Bits(1) != 0;
    const quint32 type = Bits(2);
    bool valid = true;
    switch (type) {
    case 0: {
        Skip(FBits % 8);
        const quint32 length = Bits(16);
        const quint32 inverse = Bits(16);
        valid = length == (~inverse & 0xFFFF);
        FStoredLeft = length;
        FBlock = TBlock::Stored;
        break;
    }
    case 1:
        FLitLen = &FixedLitLen();
        FDistance = &FixedDistance();
        FBlock = TBlock::Coded;
        break;
    case 2:
        valid = ReadDynamicHeader();
        FBlock = TBlock::Coded;
        break;
    default:
        valid = false;
        break;
    }
    // Bits past the end of the input are zeros of the padding: a header
    // they complete or break is only cut short.
    if (BitPosition() > DataEndBits())
        return TStep::Stop;
    if (!valid) {
        MarkInvalid(true, BitPosition());
        return TStep::Stop;
    }
    return TStep::Progress;
}

bool TDeflateChecker::ReadDynamicHeader()
{
    const int literals = int(Bits(5)) + 257;
    const int distances = int(Bits(5)) + 1;
    const int codeLengthCount = int(Bits(4)) + 4;
    if (literals > LitLenSymbols || distances > DistanceSymbols)
        return false;
    std::array<quint8, CodeLengthSymbols> codeLengthLengths{};
    for (int i = 0; i < codeLengthCount; ++i)
        codeLengthLengths[CodeLengthOrder[size_t(i)]] = quint8(Bits(3));
    TCode codeLengths;
    if (!BuildCode(codeLengthLengths.data(), CodeLengthSymbols, TKind::CodeLengths, 7, codeLengths)) {
        // zlib reads on with an empty code-lengths code, taking one bit
        // per length, before it finds no end-of-block code.
        if (codeLengths.Empty)
            for (int i = 0; i < literals + distances; ++i)
                Bits(1);
        return false;
    }
    std::array<quint8, LitLenSymbols + DistanceSymbols> lengths{};
    int have = 0;
    while (have < literals + distances) {
        Refill();
        const quint32 entry = codeLengths.Primary[size_t(Peek(codeLengths.PrimaryBits))];
        Skip(int(entry >> 16));
        const int symbol = int(entry & 0x3FF);
        if (symbol < 16) {
            lengths[size_t(have++)] = quint8(symbol);
            continue;
        }
        int repeat = 0;
        quint8 value = 0;
        if (symbol == 16) {
            if (have == 0)
                return false;
            value = lengths[size_t(have - 1)];
            repeat = 3 + int(Bits(2));
        } else if (symbol == 17) {
            repeat = 3 + int(Bits(3));
        } else {
            repeat = 11 + int(Bits(7));
        }
        if (have + repeat > literals + distances)
            return false;
        std::fill_n(lengths.begin() + have, repeat, value);
        have += repeat;
    }
    if (lengths[EndOfBlock] == 0)
        return false;
    FLitLen = &FDynamicLitLen;
    FDistance = &FDynamicDistance;
    if (!BuildCode(lengths.data(), literals, TKind::LitLen, LitLenPrimaryBits, FDynamicLitLen)
        || !BuildCode(lengths.data() + literals, distances, TKind::Distance, DistancePrimaryBits,
                      FDynamicDistance))
        return false;
    BuildFastLitLen(FDynamicLitLen, FDynamicDistance);
    return true;
}

TDeflateChecker::TStep TDeflateChecker::StoredStep()
{
    const qint64 available = FDataLength - (FNext - FBits / 8);
    // Whole bytes in the hold come first.
    const qint64 take = std::min(FStoredLeft, std::max<qint64>(0, available));
    if (take == 0 && FStoredLeft > 0)
        return TStep::NeedMore;
    qint64 left = take;
    while (left > 0 && FBits >= 8) {
        Skip(8);
        --left;
    }
    if (left > 0) {
        // The hold is used up (the bits above its count are the bytes that
        // follow them): the reader goes on past the rest of the block.
        FHold = 0;
        FNext += left;
    }
    FStoredLeft -= take;
    if (FStoredLeft > 0)
        return TStep::NeedMore;
    FBlock = TBlock::Header;
    return TStep::Progress;
}

TDeflateChecker::TStep TDeflateChecker::CodedStep(bool final)
{
    // Before the end of the input the fast walk goes as far as it can load
    // whole steps; the careful walk takes the last bytes at the end.
    if (!final)
        return WalkFast();
    return WalkCareful(true);
}

// The walk before the end of the input. The reader loads 8 bytes at a time
// and stays within the data: after a load the hold has at least 56 bits, a
// step takes at most LitLenPrimaryBits + 13 (the codes within the table's
// bits, a distance's extra bits beyond them). The hot loop works on local
// copies of the bit reader.
TDeflateChecker::TStep TDeflateChecker::WalkFast()
{
    const uchar *const buffer = FBuffer.data();
    const uchar *next = buffer + FNext;
    const uchar *const limit = buffer + FDataLength - SymbolStepBytes;
    quint64 hold = FHold;
    int bits = FBits;
    const quint32 *const steps = FLitLen->Fast.data();
    auto save = [&] {
        FNext = next - buffer;
        FHold = hold;
        FBits = bits;
    };
    auto load = [&] {
        next = buffer + FNext;
        hold = FHold;
        bits = FBits;
    };
    auto refill = [&] {
        quint64 word;
        std::memcpy(&word, next, sizeof word);
        hold |= word << bits;
        next += (63 - bits) >> 3;
        bits |= 56;
    };
    // The next step is looked up before the hold is loaded again (a step
    // leaves enough bits for the lookup), so that the load runs beside it.
    // A length whose distance is not in its step makes the next lookup one
    // in the distance steps, without a branch (which could not be
    // predicted). The careful path starts after a load (and a distance after
    // its length): it has the bits it may need.
    static_assert(56 - (LitLenPrimaryBits + 5) - (LitLenPrimaryBits + 13) >= LitLenPrimaryBits);
    static_assert(56 - (LitLenPrimaryBits + 5) >= 2 * MaxCodeLength);
    if (next > limit)
        return TStep::NeedMore;
    refill();
    quint32 step = steps[hold & (FastSteps - 1)];
    for (;;) {
        if (step & FastCareful) [[unlikely]] {
            save();
            if (step & FastIsDistance) {
                if (!CarefulDistance(false))
                    return TStep::Stop;
            } else {
                const TSymbolStep symbol = CarefulSymbol(false);
                if (symbol == TSymbolStep::Stop)
                    return TStep::Stop;
                if (symbol == TSymbolStep::BlockEnd)
                    return TStep::Progress;
            }
            load();
            if (next > limit)
                break;
            refill();
            step = steps[hold & (FastSteps - 1)];
            continue;
        }
        hold >>= step & FastBitsMask;
        bits -= int(step & FastBitsMask);
        const quint32 distanceFollows = (step & FastDistanceFollows) << FastDistanceSelectShift;
        step = steps[(hold & (FastSteps - 1)) | distanceFollows];
        // The walk pauses only between symbols; a distance after its length
        // has the bits it needs without a load.
        if (next <= limit)
            refill();
        else if (!distanceFollows)
            break;
    }
    save();
    return TStep::NeedMore;
}

// Symbol by symbol, up to the end of the padding at the end of the input.
TDeflateChecker::TStep TDeflateChecker::WalkCareful(bool final)
{
    const qint64 limit = (final ? qint64(FBuffer.size()) : FDataLength) - SymbolStepBytes;
    while (FNext <= limit) {
        Refill();
        switch (CarefulSymbol(final)) {
        case TSymbolStep::Next:
            break;
        case TSymbolStep::BlockEnd:
            return TStep::Progress;
        case TSymbolStep::Stop:
            return TStep::Stop;
        }
    }
    return TStep::NeedMore;
}

// One literal/length symbol, and the distance after a length. The hold has
// at least 56 bits. At the end of the input (final) the bits beyond it are
// zeros of the padding: a symbol that ends beyond the input only cuts the
// stream short, and so does a missing code that might have been complete
// with more input.
TDeflateChecker::TSymbolStep TDeflateChecker::CarefulSymbol(bool final)
{
    const TCode &code = *FLitLen;
    const quint32 entry = code.Primary[size_t(Peek(code.PrimaryBits))];
    int symbol = EntrySymbol(entry);
    if (EntryBits(entry) != 0) {
        Skip(EntryBits(entry));
    } else {
        symbol = DecodeSlow(code);
        if (symbol > EndOfBlock)
            Skip(ExtraBits(symbol, false));
    }
    if (symbol < 0 || symbol >= LitLenSymbols) {
        if (!final || BitPosition() + MaxCodeLength <= DataEndBits())
            MarkInvalid(false, BitPosition());
        return TSymbolStep::Stop;
    }
    if (symbol > EndOfBlock && !CarefulDistance(final))
        return TSymbolStep::Stop;
    if (final && BitPosition() > DataEndBits())
        return TSymbolStep::Stop; // cut short inside this symbol
    if (symbol == EndOfBlock) {
        FBlock = TBlock::Header;
        return TSymbolStep::BlockEnd;
    }
    return TSymbolStep::Next;
}

// The distance after a length; false when it breaks a rule (or, at the end
// of the input, may be cut short), and the walk stops.
bool TDeflateChecker::CarefulDistance(bool final)
{
    const TCode &code = *FDistance;
    int symbol = -1;
    if (!code.Empty) {
        const quint32 entry = code.Primary[size_t(Peek(code.PrimaryBits))];
        symbol = EntrySymbol(entry);
        if (EntryBits(entry) != 0) {
            Skip(EntryBits(entry));
        } else {
            symbol = DecodeSlow(code);
            if (symbol >= 0)
                Skip(ExtraBits(symbol, true));
        }
    }
    if (symbol >= 0 && symbol < DistanceSymbols)
        return true;
    if (!final || BitPosition() + 2 * MaxCodeLength <= DataEndBits())
        MarkInvalid(false, BitPosition());
    return false;
}

} // namespace packprobe
