#pragma once

#include <QtGlobal>

#include <array>
#include <vector>

// Follows a raw deflate stream block by block without producing any output,
// to hold every block header to the rules zlib enforces: the ISA-L backend
// builds its tables from incomplete codes (and decodes happily as long as the
// data never uses a missing code), where zlib rejects the block outright.
//
// The block bodies are walked only to find where the next header begins, so
// a symbol needs no more than its total length in bits (code and extra bits)
// and whether a distance follows it. The walk goes in steps, one table
// lookup each and no branch between literal and match: literals and whole
// matches whose codes fit in the table's bits make one step, a distance
// that does not fit one more. Every other symbol (end of block, a code
// longer than the tables, a missing code, a literal/length symbol 286 or
// 287, a distance symbol 30 or 31) takes the careful path, symbol by
// symbol, which stops the walk at the first one that breaks a rule.
// Distances are not checked: the inflater sees those.
//
// Feed the stream in order, in pieces of any size; call Finish at the end of
// the input. A header is judged once the whole of it is there (or at the end
// of the input); a header cut off by the end of the input is no error.

namespace packprobe {

class TDeflateChecker
{
public:
    enum class TState {
        Walking,   // all well so far
        Ended,     // the final block ended: what follows is not deflate data
        Invalid    // a rule is broken (see InvalidBlockStart, InvalidAt)
    };

    TDeflateChecker();

    void Feed(const uchar *data, qint64 length);
    void Finish();

    TState State() const { return FState; }
    // Whether the break lies in a block header (the code lengths, the block
    // type, a stored block's lengths) rather than in the body of a block.
    bool InvalidHeader() const { return FInvalidHeader; }
    // Byte offset (from the start of the stream) of the first byte of the
    // block whose header or body is invalid.
    qint64 InvalidBlockStart() const { return FInvalidBlockStart; }
    // Byte offset where the break was seen.
    qint64 InvalidAt() const { return FInvalidAt; }

    // The decoding tables of one block (exposed for the implementation).
    struct TCode
    {
        // Primary table indexed by the next PrimaryBits bits: the symbol in
        // bits 0-9, the bits to skip (code and extra bits) in bits 16-23;
        // an entry with a skip of 0 is a longer code (or a missing one).
        std::vector<quint32> Primary;
        // Walking table (literal/length codes only): the steps indexed like
        // Primary, then the distance steps (see FastSteps in the .cpp).
        std::vector<quint32> Fast;
        std::array<quint16, 16> Count{};  // codes of each length
        std::vector<quint16> Symbols;     // symbols in canonical order
        int PrimaryBits = 0;
        bool Empty = true;
    };

private:
    enum class TBlock { Header, Coded, Stored, Done };
    enum class TStep { Progress, NeedMore, Stop };
    enum class TSymbolStep { Next, BlockEnd, Stop };

    void Run(bool final);
    TStep HeaderStep(bool final);
    TStep CodedStep(bool final);
    TStep WalkFast();
    TStep WalkCareful(bool final);
    TSymbolStep CarefulSymbol(bool final);
    bool CarefulDistance(bool final);
    TStep StoredStep();
    bool ReadDynamicHeader();
    void MarkInvalid(bool header, qint64 bitPosition);
    void Compact();

    // Bit reader over FBuffer; FBuffer keeps 8 zero bytes beyond the data.
    quint64 Peek(int count);
    void Skip(int count);
    quint32 Bits(int count);
    void Refill();
    qint64 BitPosition() const;   // absolute, from the start of the stream
    qint64 DataEndBits() const;   // absolute end of the data fed so far
    int DecodeSlow(const TCode &code);

    std::vector<uchar> FBuffer;
    qint64 FDataLength = 0;   // bytes of FBuffer that are data
    qint64 FBase = 0;         // absolute offset of FBuffer[0]
    qint64 FNext = 0;         // next byte of FBuffer to load into FHold
    quint64 FHold = 0;
    int FBits = 0;

    TState FState = TState::Walking;
    TBlock FBlock = TBlock::Header;
    bool FFinalBlock = false;
    qint64 FBlockStartBits = 0;
    qint64 FStoredLeft = 0;
    // The codes of the current block: the fixed ones or those of its header.
    const TCode *FLitLen = nullptr;
    const TCode *FDistance = nullptr;
    TCode FDynamicLitLen;
    TCode FDynamicDistance;
    bool FInvalidHeader = false;
    qint64 FInvalidBlockStart = -1;
    qint64 FInvalidAt = -1;
};

} // namespace packprobe
