#pragma once

// Hand-made raw deflate streams, valid and invalid, bit by bit: block
// headers with any code lengths (complete, incomplete, over-subscribed), so
// that tests can hold the inflate backends to zlib's rules.

#include <QByteArray>

#include <vector>

namespace DeflateCraft {

class TBitWriter
{
public:
    // count bits of value, least significant first (deflate's order for
    // everything but Huffman codes).
    void Bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            Bit((value >> i) & 1);
    }
    // A Huffman code: most significant bit first.
    void Code(quint32 code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            Bit((code >> i) & 1);
    }
    void AlignToByte()
    {
        while (FBits != 0)
            Bit(0);
    }
    void Byte(quint8 value)
    {
        AlignToByte();
        FBytes.append(char(value));
    }
    QByteArray Finished()
    {
        AlignToByte();
        return FBytes;
    }

private:
    void Bit(quint32 bit)
    {
        if (FBits == 0)
            FBytes.append('\0');
        FBytes[FBytes.size() - 1] = char(quint8(FBytes.back()) | (bit << FBits));
        FBits = (FBits + 1) % 8;
    }
    QByteArray FBytes;
    int FBits = 0;
};

// Canonical codes for code lengths (as deflate assigns them); a code of an
// over-subscribed or incomplete set is still defined for the symbols that
// fit, which is all a writer of invalid streams needs.
inline std::vector<quint32> CanonicalCodes(const std::vector<int> &lengths)
{
    std::vector<int> count(16, 0);
    for (const int length : lengths)
        ++count[size_t(length)];
    count[0] = 0;
    std::vector<quint32> next(17, 0);
    for (int length = 1; length <= 15; ++length)
        next[size_t(length + 1)] = (next[size_t(length)] + quint32(count[size_t(length)])) << 1;
    std::vector<quint32> codes(lengths.size(), 0);
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (lengths[symbol] != 0)
            codes[symbol] = next[size_t(lengths[symbol])]++;
    return codes;
}

// One item of the code-length sequence: a length 0-15, or 16/17/18 with the
// value of its extra bits.
struct TLengthItem
{
    int Symbol = 0;
    int Extra = 0;
};

// A dynamic block header: the code-length code (lengths of the 19 symbols,
// in symbol order), and the items that give the literal/length and distance
// lengths. literals and distances are the HLIT + 257 and HDIST + 1 counts.
struct TDynamicHeader
{
    int Literals = 257;
    int Distances = 1;
    std::vector<int> CodeLengthLengths = std::vector<int>(19, 0);
    std::vector<TLengthItem> Items;
};

inline void WriteDynamicHeader(TBitWriter &out, const TDynamicHeader &header, bool final)
{
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    out.Bits(final ? 1 : 0, 1);
    out.Bits(2, 2);
    out.Bits(quint32(header.Literals - 257), 5);
    out.Bits(quint32(header.Distances - 1), 5);
    int stored = 19;
    while (stored > 4 && header.CodeLengthLengths[size_t(order[stored - 1])] == 0)
        --stored;
    out.Bits(quint32(stored - 4), 4);
    for (int i = 0; i < stored; ++i)
        out.Bits(quint32(header.CodeLengthLengths[size_t(order[i])]), 3);
    const std::vector<quint32> codes = CanonicalCodes(header.CodeLengthLengths);
    for (const TLengthItem &item : header.Items) {
        out.Code(codes[size_t(item.Symbol)], header.CodeLengthLengths[size_t(item.Symbol)]);
        if (item.Symbol == 16)
            out.Bits(quint32(item.Extra), 2);
        else if (item.Symbol == 17)
            out.Bits(quint32(item.Extra), 3);
        else if (item.Symbol == 18)
            out.Bits(quint32(item.Extra), 7);
    }
}

// Items that spell out the lengths one by one (zero runs with 17/18).
inline std::vector<TLengthItem> ItemsFor(const std::vector<int> &lengths)
{
    std::vector<TLengthItem> items;
    size_t i = 0;
    while (i < lengths.size()) {
        if (lengths[i] == 0) {
            size_t run = 1;
            while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138)
                ++run;
            if (run >= 11) {
                items.push_back({18, int(run - 11)});
                i += run;
                continue;
            }
            if (run >= 3) {
                items.push_back({17, int(run - 3)});
                i += run;
                continue;
            }
        }
        items.push_back({lengths[i], 0});
        ++i;
    }
    return items;
}

// A complete code-length code that can spell every length and repeat.
inline std::vector<int> FullCodeLengthCode()
{
    // 13 symbols of 4 bits and 6 of 5 bits: 13/16 + 6/32 = 1.
    std::vector<int> lengths(19, 5);
    for (int symbol = 0; symbol < 13; ++symbol)
        lengths[size_t(symbol)] = 4;
    return lengths;
}

// A dynamic block whose literal/length and distance codes have the given
// lengths, written with a complete code-length code, followed by the
// symbols (literals 0-255, 256 end of block; a length symbol is followed by
// its extra bits value and a distance symbol with its extra bits: see
// TSymbol).
struct TSymbol
{
    int LitLen = 0;
    int LengthExtra = 0;
    int Distance = -1;
    int DistanceExtra = 0;
};

inline void WriteDynamicBlock(TBitWriter &out, const std::vector<int> &litLenLengths,
                              const std::vector<int> &distanceLengths,
                              const std::vector<TSymbol> &symbols, bool final)
{
    TDynamicHeader header;
    header.Literals = int(litLenLengths.size());
    header.Distances = int(distanceLengths.size());
    header.CodeLengthLengths = FullCodeLengthCode();
    std::vector<int> all = litLenLengths;
    all.insert(all.end(), distanceLengths.begin(), distanceLengths.end());
    header.Items = ItemsFor(all);
    WriteDynamicHeader(out, header, final);
    static const int lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    const std::vector<quint32> litCodes = CanonicalCodes(litLenLengths);
    const std::vector<quint32> distanceCodes = CanonicalCodes(distanceLengths);
    for (const TSymbol &symbol : symbols) {
        out.Code(litCodes[size_t(symbol.LitLen)], litLenLengths[size_t(symbol.LitLen)]);
        if (symbol.LitLen > 256) {
            out.Bits(quint32(symbol.LengthExtra), lengthExtra[symbol.LitLen - 257]);
            out.Code(distanceCodes[size_t(symbol.Distance)], distanceLengths[size_t(symbol.Distance)]);
            out.Bits(quint32(symbol.DistanceExtra), distanceExtra[symbol.Distance]);
        }
    }
}

// A stored block (LEN and NLEN as given: pass inverse = ~length for a valid one).
inline void WriteStoredBlock(TBitWriter &out, const QByteArray &data, bool final, int inverse = -1)
{
    out.Bits(final ? 1 : 0, 1);
    out.Bits(0, 2);
    out.AlignToByte();
    const quint32 length = quint32(data.size());
    const quint32 nlen = inverse < 0 ? (~length & 0xFFFF) : quint32(inverse);
    for (const quint32 value : {length & 0xFF, length >> 8, nlen & 0xFF, nlen >> 8})
        out.Byte(quint8(value));
    for (const char c : data)
        out.Byte(quint8(c));
}

// Fixed-code symbols: literal/length 0-287 and distance 0-31 as the fixed
// code writes them (286, 287, 30 and 31 are invalid).
inline void WriteFixedSymbol(TBitWriter &out, int litLen, int distance = -1)
{
    if (litLen < 144)
        out.Code(quint32(0x30 + litLen), 8);
    else if (litLen < 256)
        out.Code(quint32(0x190 + litLen - 144), 9);
    else if (litLen < 280)
        out.Code(quint32(litLen - 256), 7);
    else
        out.Code(quint32(0xC0 + litLen - 280), 8);
    if (distance >= 0)
        out.Code(quint32(distance), 5);
}

} // namespace DeflateCraft
