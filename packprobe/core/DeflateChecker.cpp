#include "packprobe/core/DeflateChecker.h"

#include <algorithm>
#include <cstring>

namespace packprobe {

namespace {

using TCode = TDeflateChecker::TCode;

constexpr int MaxCodeLength = 15;
constexpr int LitLenPrimaryBits = 10;
constexpr int DistancePrimaryBits = 8;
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
    if (code.Empty)
        return kind == TKind::Distance;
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
    code.PrimaryBits = std::min(primaryBits, longest);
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
    FBuffer.resize(size_t(FDataLength + length + Padding));
    std::memcpy(FBuffer.data() + FDataLength, data, size_t(length));
    std::memset(FBuffer.data() + FDataLength + length, 0, size_t(Padding));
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
        FLitLen = FixedLitLen();
        FDistance = FixedDistance();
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
    return BuildCode(lengths.data(), literals, TKind::LitLen, LitLenPrimaryBits, FLitLen)
           && BuildCode(lengths.data() + literals, distances, TKind::Distance, DistancePrimaryBits,
                        FDistance);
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
    FNext += left;
    FStoredLeft -= take;
    if (FStoredLeft > 0)
        return TStep::NeedMore;
    FBlock = TBlock::Header;
    return TStep::Progress;
}

TDeflateChecker::TStep TDeflateChecker::CodedStep(bool final)
{
    // The reader loads 8 bytes at a time: without the end of the input it
    // stays within the data; at the end it may run into the padding. The
    // hot loop works on local copies of the bit reader.
    const uchar *const buffer = FBuffer.data();
    const uchar *next = buffer + FNext;
    const uchar *const limit =
        buffer + (final ? qint64(FBuffer.size()) : FDataLength) - SymbolStepBytes;
    quint64 hold = FHold;
    int bits = FBits;
    const quint32 *const litLen = FLitLen.Primary.data();
    const quint64 litLenMask = (quint64(1) << FLitLen.PrimaryBits) - 1;
    const quint32 *const distance = FDistance.Primary.empty() ? nullptr : FDistance.Primary.data();
    const quint64 distanceMask = (quint64(1) << FDistance.PrimaryBits) - 1;
    const qint64 endBits = DataEndBits();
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
    while (next <= limit) {
        quint64 word;
        std::memcpy(&word, next, sizeof word);
        hold |= word << bits;
        next += (63 - bits) >> 3;
        bits |= 56;
        // Literals while the hold has room for a whole length and distance.
        quint32 entry = litLen[hold & litLenMask];
        while ((entry & 0xFF00) == 0 && (entry >> 16) != 0 && bits >= 48 + 15) {
            hold >>= entry >> 16;
            bits -= int(entry >> 16);
            entry = litLen[hold & litLenMask];
        }
        int symbol = int(entry & 0x3FF);
        if (entry >> 16) {
            hold >>= entry >> 16;
            bits -= int(entry >> 16);
            if (symbol < EndOfBlock)
                continue;
        } else {
            save();
            symbol = DecodeSlow(FLitLen);
            if (symbol > EndOfBlock)
                Skip(ExtraBits(symbol, false));
            load();
        }
        if (symbol < 0 || symbol >= LitLenSymbols) {
            save();
            if (!final || BitPosition() + MaxCodeLength <= endBits)
                MarkInvalid(false, BitPosition());
            return TStep::Stop;
        }
        if (symbol > EndOfBlock) {
            int distanceSymbol = -1;
            if (distance) {
                const quint32 distanceEntry = distance[hold & distanceMask];
                if (distanceEntry >> 16) {
                    hold >>= distanceEntry >> 16;
                    bits -= int(distanceEntry >> 16);
                    distanceSymbol = int(distanceEntry & 0x3FF);
                } else {
                    save();
                    distanceSymbol = DecodeSlow(FDistance);
                    if (distanceSymbol >= 0)
                        Skip(ExtraBits(distanceSymbol, true));
                    load();
                }
            }
            if (distanceSymbol < 0 || distanceSymbol >= DistanceSymbols) {
                save();
                if (!final || BitPosition() + 2 * MaxCodeLength <= endBits)
                    MarkInvalid(false, BitPosition());
                return TStep::Stop;
            }
        }
        if (final && (next - buffer + FBase) * 8 - bits > endBits) {
            save();
            return TStep::Stop; // cut short inside this symbol
        }
        if (symbol == EndOfBlock) {
            save();
            FBlock = TBlock::Header;
            return TStep::Progress;
        }
    }
    save();
    return TStep::NeedMore;
}

} // namespace packprobe
