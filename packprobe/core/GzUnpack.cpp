#include "packprobe/core/GzUnpack.h"

#include "packprobe/core/AesLib.h"
#include "packprobe/core/Channel.h"
#include "packprobe/core/DeflateChecker.h"
#include "packprobe/core/ExtFileDevice.h"
#include "packprobe/core/ExtFileTools.h"

#include "foundation/Progress.h"

#include <QFileDevice>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace packprobe {

using namespace foundation;

// Unpacking runs as a small pipeline so that it keeps pace with the inflate
// backend alone: the calling thread only inflates; a reader thread reads the
// input ahead (and authenticates and decrypts an encrypted container), a
// writer thread computes the CRC-32 and writes the output buffers (or only
// counts them). Memory stays bounded by a fixed set of buffers per stage,
// passed between the threads through two channels each.

namespace {

using packprobe::IRawInflater;
using packprobe::TChannel;
using packprobe::TInflateBackend;

constexpr int OutputBufferCount = 3;
constexpr int InputPieceCount = 8;
constexpr quint32 ScratchFileRights = 0600;

// A filled buffer, or (Data null) the end of what a stage produces.
struct TPiece
{
    uchar *Data = nullptr;
    qint64 Length = 0;
};
using TPieceChannel = TChannel<TPiece>;

// count buffers of size bytes, handed to the free channel; wiped when
// released if they held decrypted data (secret). Data of a plain file is no
// secret: its buffers are released as they are, so that pages a small file
// never used are not touched.
class TBufferSet
{
public:
    TBufferSet(int count, qint64 size, TPieceChannel &free, bool secret)
        : FSize(size), FSecret(secret)
    {
        for (int i = 0; i < count; ++i) {
            FBuffers.emplace_back(new uchar[size_t(size)]);
            free.Push({FBuffers.back().get(), size});
        }
    }
    ~TBufferSet()
    {
        if (!FSecret)
            return;
        for (auto &buffer : FBuffers)
            std::fill_n(buffer.get(), FSize, uchar(0));
    }
    TBufferSet(const TBufferSet &) = delete;
    TBufferSet &operator=(const TBufferSet &) = delete;

private:
    qint64 FSize;
    bool FSecret;
    std::vector<std::unique_ptr<uchar[]>> FBuffers;
};

// Reads the input on a thread of its own, ahead of inflate, in pieces of at
// most InflateInputPiece bytes, at most limit bytes in all (-1: up to the end
// of the device).
//
// Encrypted container (crypt given, limit = ciphertext length): every piece is
// fed to the authentication code and decrypted; the stored code that follows
// the ciphertext is checked at the end. A container that ends early fails.
//
// With checkBlocks (for an inflater that builds its tables from incomplete
// codes) every block header is held to zlib's rules (TDeflateChecker) here,
// while inflate works on earlier pieces. A piece is handed out only after the
// next one was checked, so that inflate never gets past the start of a
// broken header: it then produces exactly what came before the block, and
// the input ends there.
class TReadAhead
{
public:
    TReadAhead(QIODevice &device, TEncryption *crypt, qint64 limit, qint64 doneBase,
               bool checkBlocks = false)
        : FDevice(device), FCrypt(crypt), FLimit(limit), FDoneBase(doneBase),
          FStart(device.pos()), FBuffers(InputPieceCount, InflateInputPiece, FFree, crypt != nullptr)
    {
        if (checkBlocks)
            FChecker = std::make_unique<TDeflateChecker>();
        FThread = std::thread([this] { Run(); });
    }
    ~TReadAhead() { Stop(); }
    TReadAhead(const TReadAhead &) = delete;
    TReadAhead &operator=(const TReadAhead &) = delete;

    // The next piece in order; Data null at the end of the input.
    TPiece Next()
    {
        const std::optional<TPiece> piece = FFull.Pop();
        if (!piece || !piece->Data) {
            FEnded = true;
            return {};
        }
        FHandedOut += piece->Length;
        return *piece;
    }
    void GiveBack(const TPiece &piece) { FFree.Push({piece.Data, InflateInputPiece}); }

    // Stops reading ahead and waits for the thread.
    void Stop()
    {
        FFree.Close();
        if (FThread.joinable())
            FThread.join();
    }
    // The deflate stream ended with unused bytes of what was handed out left
    // over. Plain data: the device then stands on the first of them. A
    // container is read on to its end (Drain), since its code covers all.
    void StreamEnded(qint64 unused)
    {
        FUsedByStream = FHandedOut - unused;
        if (FCrypt)
            return;
        Stop();
        FDevice.seek(FStart + FHandedOut - unused);
    }
    // Reads (and authenticates) the rest of the input without handing it
    // out, reporting progress; false when the monitor cancelled.
    bool Drain(foundation::IProgressMonitor *monitor, qint64 total)
    {
        while (!FEnded) {
            const TPiece piece = Next();
            if (piece.Data)
                GiveBack(piece);
            foundation::ReportProgress(monitor, Done(), total);
            if (foundation::IsCancelRequested(monitor))
                return false;
        }
        Stop();
        return true;
    }

    qint64 Done() const { return FDoneBase + FRead.load(); }
    // The pieces are decrypted data.
    bool Decrypts() const { return FCrypt != nullptr; }
    // Bytes handed out to inflate so far (inflate's thread).
    qint64 HandedOut() const { return FHandedOut; }
    // Input bytes the deflate stream took up to its end marker.
    qint64 UsedByStream() const { return FUsedByStream; }
    // Valid after the end of the input was handed out.
    bool ReadFailed() const { return FReadFailed; }
    bool Authenticated() const { return FAuthenticated; }
    // The block check found the stream invalid: at this offset of the
    // input, -1 when it did not (or there is no check). Final once inflate
    // got past the stream's end or the end of the input.
    qint64 InvalidAt() const { return FInvalidAt.load(std::memory_order_acquire); }

private:
    void Run()
    {
        qint64 remaining = FLimit < 0 ? std::numeric_limits<qint64>::max() : FLimit;
        bool failed = false;
        bool stopped = false;
        std::optional<TPiece> held;
        while (remaining > 0) {
            const std::optional<TPiece> free = FFree.Pop();
            if (!free) {
                stopped = true;
                break;
            }
            const qint64 wanted = qMin(remaining, InflateInputPiece);
            const qint64 got = FDevice.read(reinterpret_cast<char *>(free->Data), wanted);
            const bool ended = got == 0 && !FCrypt;
            if (got <= 0 || (FCrypt && !FCrypt->DecryptBlock(free->Data, got))) {
                failed = !ended;
                break;
            }
            remaining -= got;
            FRead += got;
            Check(free->Data, got, false);
            if (held)
                HandOut(*held);
            held = TPiece{free->Data, got};
            // Plain data past a broken header is of no use.
            if (!FCrypt && FHeaderBreak >= 0)
                break;
        }
        if (!failed && !stopped)
            Check(nullptr, 0, true);
        if (held)
            HandOut(*held);
        if (FCrypt && !failed && !stopped)
            FAuthenticated = CheckCode();
        FReadFailed = failed;
        FFull.Push({});
    }
    void Check(const uchar *data, qint64 length, bool final)
    {
        if (!FChecker || FChecker->State() != TDeflateChecker::TState::Walking)
            return;
        if (final)
            FChecker->Finish();
        else
            FChecker->Feed(data, length);
        if (FChecker->State() != TDeflateChecker::TState::Invalid)
            return;
        if (FChecker->InvalidHeader())
            FHeaderBreak = FChecker->InvalidBlockStart();
        FInvalidAt.store(FChecker->InvalidAt(), std::memory_order_release);
    }
    // Hands out a piece, cut at the byte where a broken header starts: that
    // byte still ends the block before it.
    void HandOut(TPiece piece)
    {
        const qint64 start = FReadOffset;
        FReadOffset += piece.Length;
        if (FHeaderBreak >= 0)
            piece.Length = qBound<qint64>(0, FHeaderBreak + 1 - start, piece.Length);
        FFull.Push(piece);
    }
    bool CheckCode()
    {
        std::array<uchar, TCrypt::MacLength> code{};
        const qint64 got = FDevice.read(reinterpret_cast<char *>(code.data()), qint64(code.size()));
        if (got != qint64(code.size()))
            return false;
        FRead += got;
        return FCrypt->FinishDecrypt(code.data(), got);
    }

    QIODevice &FDevice;
    TEncryption *const FCrypt;
    const qint64 FLimit;
    const qint64 FDoneBase;
    const qint64 FStart;
    TPieceChannel FFree;
    TPieceChannel FFull;
    TBufferSet FBuffers;
    std::atomic<qint64> FRead{0};
    // Written by the thread before it hands out the end, read after.
    bool FReadFailed = false;
    bool FAuthenticated = false;
    // The reading thread only.
    std::unique_ptr<TDeflateChecker> FChecker;
    qint64 FReadOffset = 0;   // input offset of the next piece handed out
    qint64 FHeaderBreak = -1; // where a broken block header starts
    std::atomic<qint64> FInvalidAt{-1};
    // Inflate's thread only.
    qint64 FHandedOut = 0;
    qint64 FUsedByStream = 0;
    bool FEnded = false;
    std::thread FThread;
};

// Takes inflated buffers, updates the CRC-32 and writes them, on a thread of
// its own; after the first failed write it drops what follows. When nothing
// is written (only the checksum and the size are wanted) it works at once,
// on the caller's thread, in one buffer: the CRC-32 then reads data still in
// the processor's cache, where a second thread would fetch every byte from
// the other core's cache.
class TWriteBehind
{
public:
    TWriteBehind(QIODevice *dest, TInflateBackend backend, bool withChecksum, quint32 checksum,
                 bool secret)
        : FDest(dest), FBackend(backend), FWithChecksum(withChecksum), FChecksum(checksum),
          FAtOnce(!dest), FBuffers(FAtOnce ? 1 : OutputBufferCount, UnpackBufferSize, FFree, secret)
    {
        if (FAtOnce)
            FOnlyBuffer = FFree.Pop()->Data;
        else
            FThread = std::thread([this] { Run(); });
    }
    ~TWriteBehind() { Finish(); }
    TWriteBehind(const TWriteBehind &) = delete;
    TWriteBehind &operator=(const TWriteBehind &) = delete;

    uchar *Acquire() { return FAtOnce ? FOnlyBuffer : FFree.Pop()->Data; }
    void Submit(uchar *buffer, qint64 length)
    {
        if (FAtOnce)
            Handle(buffer, length);
        else
            FFull.Push({buffer, length});
    }
    void GiveBack(uchar *buffer)
    {
        if (!FAtOnce)
            FFree.Push({buffer, UnpackBufferSize});
    }
    int Code() const { return FCode.load(); }
    // Waits until every submitted buffer is handled.
    void Finish()
    {
        if (!FThread.joinable())
            return;
        FFull.Push({});
        FThread.join();
    }
    quint32 Checksum() const { return FChecksum; }
    qint64 Written() const { return FWritten; }

private:
    void Run()
    {
        for (;;) {
            const TPiece piece = *FFull.Pop();
            if (!piece.Data)
                return;
            if (FCode.load() == UnpackOk)
                Handle(piece.Data, piece.Length);
            GiveBack(piece.Data);
        }
    }
    void Handle(const uchar *data, qint64 length)
    {
        if (FWithChecksum)
            FChecksum = packprobe::UpdateCrc32(FBackend, FChecksum, data, length);
        if (!FDest) {
            FWritten += length;
            return;
        }
        // A write that took part of the data is tried again with the rest:
        // only the next one says why (a full disk, a pipe whose reader has
        // gone).
        qint64 done = 0;
        while (done < length) {
            const qint64 written =
                FDest->write(reinterpret_cast<const char *>(data) + done, length - done);
            if (written <= 0) {
                FCode = written < 0 && !WriteFailedForSpace(*FDest) ? UnpackWriteError
                                                                    : UnpackLowDiskSpace;
                break;
            }
            done += written;
        }
        FWritten += done;
    }

    QIODevice *const FDest;
    const TInflateBackend FBackend;
    const bool FWithChecksum;
    quint32 FChecksum;
    const bool FAtOnce;
    qint64 FWritten = 0;
    std::atomic<int> FCode{UnpackOk};
    TPieceChannel FFree;
    TPieceChannel FFull;
    TBufferSet FBuffers;
    uchar *FOnlyBuffer = nullptr; // the one buffer when working at once
    std::thread FThread;
};

// How an inflate run ended.
enum class TInflateEnd { StreamEnd, CutShort, DataError, ReadError, Cancelled, WriteFailed };

// Inflates the pieces of the reader into the writer's buffers.
class TInflateRun
{
public:
    TInflateRun(TReadAhead &input, IRawInflater &inflater, TWriteBehind &output,
                foundation::IProgressMonitor *monitor, qint64 total)
        : FInput(input), FInflater(inflater), FOutput(output), FMonitor(monitor),
          FTotal(total)
    {
    }

    TInflateEnd Run()
    {
        for (;;) {
            if (FOutput.Code() != UnpackOk)
                return Finish(TInflateEnd::WriteFailed);
            foundation::ReportProgress(FMonitor, FInput.Done(), FTotal);
            if (foundation::IsCancelRequested(FMonitor))
                return Finish(TInflateEnd::Cancelled);
            uchar *buffer = FOutput.Acquire();
            qint64 produced = 0;
            const std::optional<TInflateEnd> end = Fill(buffer, produced);
            if (end == TInflateEnd::ReadError) {
                // What this buffer got before the error is dropped with it.
                FOutput.GiveBack(buffer);
                return Finish(*end);
            }
            // Invalid data: what was decoded before it is kept.
            FOutput.Submit(buffer, produced);
            if (end)
                return Finish(*end);
        }
    }

private:
    // Fills one output buffer; nullopt when it is full and the stream goes on.
    std::optional<TInflateEnd> Fill(uchar *buffer, qint64 &produced)
    {
        for (;;) {
            qint64 n = 0;
            const auto result = FInflater.Inflate(buffer + produced, UnpackBufferSize - produced, n);
            produced += n;
            switch (result) {
            case IRawInflater::TResult::StreamEnd:
                FInput.StreamEnded(FInflater.InputLeft());
                return BlockCheckFailed() ? TInflateEnd::DataError : TInflateEnd::StreamEnd;
            case IRawInflater::TResult::DataError:
                FInvalidAt = FInput.HandedOut() - FInflater.InputLeft();
                return TInflateEnd::DataError;
            case IRawInflater::TResult::OutputFull:
                return std::nullopt;
            case IRawInflater::TResult::NeedInput:
                break;
            }
            // The inflater keeps no pointer into input it has used up.
            ReturnPiece();
            FPiece = FInput.Next();
            if (!FPiece.Data) {
                if (FInput.ReadFailed())
                    return TInflateEnd::ReadError;
                return BlockCheckFailed() ? TInflateEnd::DataError : TInflateEnd::CutShort;
            }
            FInflater.SetInput(FPiece.Data, FPiece.Length);
        }
    }
    bool BlockCheckFailed()
    {
        if (FInput.InvalidAt() < 0)
            return false;
        FInvalidAt = FInput.InvalidAt();
        return true;
    }
    void ReturnPiece()
    {
        if (FPiece.Data)
            FInput.GiveBack(FPiece);
        FPiece = {};
    }
    TInflateEnd Finish(TInflateEnd end)
    {
        ReturnPiece();
        foundation::ReportProgress(FMonitor, FInput.Done(), FTotal);
        return end;
    }

    TReadAhead &FInput;
    IRawInflater &FInflater;
    TWriteBehind &FOutput;
    foundation::IProgressMonitor *const FMonitor;
    const qint64 FTotal;
    TPiece FPiece;

public:
    // After DataError: the offset of the input where the data is invalid.
    qint64 FInvalidAt = -1;
};

struct TInflateOutcome
{
    TInflateEnd End = TInflateEnd::StreamEnd;
    int WriteCode = UnpackOk;
    qint64 InvalidAt = -1; // DataError: offset of the invalid data in the stream
};

// Inflates the reader's input into dest; checksum and size are updated.
TInflateOutcome InflateInput(TReadAhead &input, QIODevice *dest, bool withChecksum,
                             quint32 &checksum, qint64 &uncompressedSize,
                             const TUnpackOptions &options, qint64 total)
{
    const std::unique_ptr<IRawInflater> inflater = packprobe::NewRawInflater(options.Backend);
    if (!inflater)
        return {TInflateEnd::DataError, UnpackOk};
    TWriteBehind output(dest, options.Backend, withChecksum, checksum, input.Decrypts());
    TInflateOutcome outcome;
    TInflateRun run(input, *inflater, output, options.Monitor, total);
    outcome.End = run.Run();
    outcome.InvalidAt = run.FInvalidAt;
    output.Finish();
    checksum = output.Checksum();
    uncompressedSize += output.Written();
    outcome.WriteCode = output.Code();
    return outcome;
}

int InflateCode(const TInflateOutcome &outcome)
{
    switch (outcome.End) {
    case TInflateEnd::StreamEnd:
    case TInflateEnd::CutShort:
        return outcome.WriteCode;
    case TInflateEnd::DataError:
    case TInflateEnd::ReadError:
        return UnpackReadError;
    case TInflateEnd::Cancelled:
        return UnpackUserBreak;
    case TInflateEnd::WriteFailed:
        return outcome.WriteCode;
    }
    return UnpackReadError;
}

bool NeedsBlockCheck(const TUnpackOptions &options)
{
    return !packprobe::InflateBackendChecksBlocks(options.Backend);
}

// The key modes to try, in order: the one the header names (1, 2 or 3), the
// one the password's length gives, then the others.
std::vector<int> KeyModesToTry(qint32 storedMode, int ownMode)
{
    std::vector<int> modes;
    auto add = [&modes](int mode) {
        if (std::find(modes.begin(), modes.end(), mode) == modes.end())
            modes.push_back(mode);
    };
    if (storedMode >= 1 && storedMode <= 3)
        add(storedMode);
    add(ownMode);
    for (int mode = 1; mode <= 3; ++mode)
        add(mode);
    return modes;
}

// Reads the container header with each key mode to try; true when one
// matched the password verifier, with the device standing on the first
// ciphertext byte. Else failure says why: the verifier of every mode whose
// header and code fit in the container differs, or none fits (the container
// is cut short), which says nothing about the password.
bool BeginContainer(QIODevice &gz, TEncryption &crypt, qint32 storedMode, qint64 start,
                    qint64 dataLength, TDecryptFailure &failure)
{
    const int ownMode = crypt.KeyMode();
    failure = TDecryptFailure::None;
    for (const int mode : KeyModesToTry(storedMode, ownMode)) {
        crypt.SetKeyMode(mode);
        const int headerSize = crypt.GetHeaderSize();
        if (dataLength < headerSize + crypt.GetTrailerSize() || !gz.seek(start))
            continue;
        std::array<uchar, 32> header{};
        if (gz.read(reinterpret_cast<char *>(header.data()), headerSize) != headerSize)
            continue;
        if (crypt.BeginDecrypt(header.data(), headerSize)) {
            failure = TDecryptFailure::None;
            return true;
        }
        failure = TDecryptFailure::WrongPassword;
    }
    crypt.SetKeyMode(ownMode);
    return false;
}

// The first of two passes: the container's code checked over the ciphertext,
// nothing decrypted. Progress runs over the first half of total.
int AuthenticateContainer(QIODevice &gz, TEncryption &crypt, qint32 storedMode, qint64 start,
                          qint64 dataLength, const TUnpackOptions &options, qint64 total,
                          TDecryptFailure &failure)
{
    if (!BeginContainer(gz, crypt, storedMode, start, dataLength, failure))
        return UnpackDecryptError;
    failure = TDecryptFailure::DataAltered;
    const qint64 headerSize = crypt.GetHeaderSize();
    qint64 remaining = dataLength - headerSize - crypt.GetTrailerSize();
    std::vector<uchar> buffer(static_cast<size_t>(UnpackBufferSize));
    while (remaining > 0) {
        foundation::ReportProgress(options.Monitor, dataLength - remaining, total);
        if (foundation::IsCancelRequested(options.Monitor))
            return UnpackUserBreak;
        const qint64 got =
            gz.read(reinterpret_cast<char *>(buffer.data()), qMin(remaining, UnpackBufferSize));
        if (got <= 0 || !crypt.AuthenticateBlock(buffer.data(), got))
            return UnpackDecryptError;
        remaining -= got;
    }
    std::array<uchar, TCrypt::MacLength> code{};
    if (gz.read(reinterpret_cast<char *>(code.data()), qint64(code.size())) != qint64(code.size())
        || !crypt.FinishDecrypt(code.data(), qint64(code.size())))
        return UnpackDecryptError;
    return UnpackOk;
}

int DecryptAndInflate(QIODevice &gz, QIODevice *out, TEncryption &crypt, qint32 storedMode,
                      qint64 start, qint64 dataLength, qint64 &uncompressedSize,
                      const TUnpackOptions &options, TUnpackFacts &facts)
{
    // With a first pass the progress runs over both.
    const qint64 total = options.AuthenticateFirst ? 2 * dataLength : dataLength;
    const qint64 secondPass = total - dataLength;
    if (options.AuthenticateFirst) {
        TDecryptFailure failure = TDecryptFailure::None;
        const int code = AuthenticateContainer(gz, crypt, storedMode, start, dataLength, options,
                                               total, failure);
        if (code != UnpackOk) {
            if (code == UnpackDecryptError)
                facts.DecryptFailure = failure;
            return code;
        }
        // The mode that opened the container is tried first again.
        storedMode = crypt.KeyMode();
    }
    if (!BeginContainer(gz, crypt, storedMode, start, dataLength, facts.DecryptFailure))
        return UnpackDecryptError;
    const qint64 headerSize = crypt.GetHeaderSize();
    const qint64 cipherLength = dataLength - headerSize - crypt.GetTrailerSize();
    facts.KeyModeUsed = crypt.KeyMode();
    facts.ContainerOverhead = headerSize + crypt.GetTrailerSize();
    facts.DeflateLength = cipherLength;
    TReadAhead input(gz, &crypt, cipherLength, secondPass + headerSize, NeedsBlockCheck(options));
    quint32 unusedChecksum = 0;
    const TInflateOutcome outcome =
        InflateInput(input, out, false, unusedChecksum, uncompressedSize, options, total);
    if (outcome.End == TInflateEnd::Cancelled)
        return UnpackUserBreak;
    // Whatever inflate made of it, the code decides whether the data can be
    // trusted: the rest of the container is read and authenticated (again,
    // after a first pass: the file may have changed in between).
    if (!input.Drain(options.Monitor, total))
        return UnpackUserBreak;
    if (!input.Authenticated()) {
        facts.DecryptFailure = TDecryptFailure::DataAltered;
        return UnpackDecryptError;
    }
    facts.StreamEnded = outcome.End == TInflateEnd::StreamEnd;
    facts.BytesAfterStream = facts.StreamEnded ? cipherLength - input.UsedByStream() : 0;
    if (outcome.End == TInflateEnd::DataError)
        facts.InvalidAt = outcome.InvalidAt;
    return InflateCode(outcome);
}

// One gzip member's data as unpacked.
struct TMember
{
    qint64 DataStart = 0;
    qint64 CompressedSize = 0; // of its deflate stream
    quint32 Checksum = 0;
    qint64 Size = 0;
    // Its header's stored sizes (none for the first member: the caller
    // judges the file's header).
    std::optional<qint64> StoredCompressedSize;
    std::optional<qint64> StoredSize;
};

void RecordBadMember(TUnpackFacts &facts)
{
    if (facts.Members.FirstBad == 0)
        facts.Members.FirstBad = facts.Members.Count;
}

bool StoredSizesAgree(const TMember &member)
{
    return (!member.StoredCompressedSize || *member.StoredCompressedSize == member.CompressedSize)
           && (!member.StoredSize || *member.StoredSize == member.Size);
}

// After a member whose deflate stream ended at streamEnd: the next member
// when the member's trailer and a plain gzip header follow, with the file's
// own trailer still after that header; else nullopt (the bytes up to the
// file's trailer are no member). A trailer that disagrees with the member's
// data is recorded in facts.
std::optional<TMember> NextMember(QIODevice &gz, qint64 streamEnd, qint64 dataEnd,
                                  const TMember &member, TUnpackFacts &facts)
{
    std::array<uchar, 8> trailer{};
    TGzFileInfo info;
    if (dataEnd - streamEnd < SmallestGzMember || !gz.seek(streamEnd)
        || gz.read(reinterpret_cast<char *>(trailer.data()), 8) != 8 || !GetGzInfo(gz, info)
        || info.Encrypted || gz.pos() > dataEnd)
        return std::nullopt;
    if (qFromLittleEndian<quint32>(trailer.data()) != member.Checksum
        || qFromLittleEndian<quint32>(trailer.data() + 4) != quint32(member.Size))
        RecordBadMember(facts);
    TMember next;
    next.DataStart = gz.pos();
    if (info.CSizeStored)
        next.StoredCompressedSize = info.CSize;
    if (info.USizeStored)
        next.StoredSize = info.USize;
    return next;
}

// Plain data: every gzip member in turn, each with its own CRC-32, which
// are joined into the checksum of all the data. The device is left on the
// first byte after the last deflate stream that ended.
int UnpackPlainMembers(QIODevice &gz, QIODevice *dest, quint32 &checksum, qint64 &uncompressedSize,
                       const TUnpackOptions &options, TUnpackFacts &facts)
{
    const qint64 start = facts.DataStart;
    const qint64 dataEnd = qMax(gz.size() - 8, start);
    TMember member;
    member.DataStart = start;
    for (;;) {
        TReadAhead input(gz, nullptr, dataEnd - member.DataStart, member.DataStart - start,
                         NeedsBlockCheck(options));
        const TInflateOutcome outcome = InflateInput(input, dest, true, member.Checksum,
                                                     member.Size, options, dataEnd - start);
        checksum = packprobe::CombineCrc32(checksum, member.Checksum, member.Size);
        uncompressedSize += member.Size;
        facts.Members.LastChecksum = member.Checksum;
        facts.Members.LastSize = member.Size;
        if (facts.Members.Count == 1)
            facts.Members.FirstSize = member.Size;
        facts.StreamEnded = outcome.End == TInflateEnd::StreamEnd;
        if (outcome.End == TInflateEnd::DataError)
            facts.InvalidAt = member.DataStart - start + outcome.InvalidAt;
        if (!facts.StreamEnded || outcome.WriteCode != UnpackOk)
            return InflateCode(outcome);
        const qint64 streamEnd = gz.pos();
        member.CompressedSize = streamEnd - member.DataStart;
        if (facts.Members.Count == 1)
            facts.Members.FirstCompressedSize = member.CompressedSize;
        if (!StoredSizesAgree(member))
            RecordBadMember(facts);
        std::optional<TMember> next = NextMember(gz, streamEnd, dataEnd, member, facts);
        if (!next) {
            gz.seek(streamEnd);
            return UnpackOk;
        }
        member = *next;
        ++facts.Members.Count;
    }
}

// Opens the gz file for shared reading (nullptr when it cannot be opened)
// and clears the results.
std::unique_ptr<TExtFileDevice> OpenGz(const QString &gzName, quint32 &checksum,
                                       qint64 &compressedSize, qint64 &uncompressedSize)
{
    checksum = 0;
    compressedSize = 0;
    uncompressedSize = 0;
    try {
        return std::make_unique<TExtFileDevice>(LongPathName(gzName), fmOpenRead | fmShareDenyNone);
    } catch (const EExtFileStreamError &) {
        return nullptr;
    }
}

int UnpackOpened(QIODevice &gz, QIODevice *dest, TEncryption *encryption, quint32 &checksum,
                 qint64 &compressedSize, qint64 &uncompressedSize, const TUnpackOptions &options)
{
    // The header was read before; a file that changed since then is
    // reported as unreadable instead of being inflated from a wrong place.
    TGzFileInfo info;
    if (!GetGzInfo(gz, info))
        return UnpackReadError;

    const qint64 start = gz.pos();
    const qint64 dataLength = qMax<qint64>(gz.size() - start - 8, 0);
    TUnpackFacts facts;
    facts.DataStart = start;
    int code = UnpackOk;
    if (!encryption) {
        facts.DeflateLength = dataLength;
        code = UnpackPlainMembers(gz, dest, checksum, uncompressedSize, options, facts);
    } else {
        code = DecryptAndInflate(gz, dest, *encryption, info.EncMode, start, dataLength,
                                 uncompressedSize, options, facts);
        checksum = 0;
    }
    if (code == UnpackDecryptError || code == UnpackUserBreak) {
        uncompressedSize = 0;
        checksum = 0;
    }
    if (code == UnpackOk) {
        compressedSize = gz.pos() - start;
        if (!encryption && facts.StreamEnded)
            facts.BytesAfterStream = dataLength - compressedSize;
    }
    // Invalid data: the compressed size is how far inflate got.
    if (facts.InvalidAt >= 0)
        compressedSize = encryption ? dataLength : facts.InvalidAt;
    if (options.Facts)
        *options.Facts = facts;
    return code;
}

} // namespace

int KeyModeFromPassword(const QByteArray &password)
{
    if (password.isEmpty())
        return 0;
    return password.size() >= 16 ? 3 : 1;
}

int InflateToStream(QIODevice &source, QIODevice *dest, quint32 &checksum, qint64 compressedLength,
                    qint64 &uncompressedSize, const TUnpackOptions &options)
{
    TReadAhead input(source, nullptr, compressedLength > 0 ? compressedLength : -1, 0,
                     NeedsBlockCheck(options));
    const TInflateOutcome outcome = InflateInput(input, dest, true, checksum, uncompressedSize,
                                                 options, qMax<qint64>(compressedLength, 0));
    return InflateCode(outcome);
}

int UnpackGzData(const QString &gzName, QIODevice *dest, TEncryption *encryption,
                 quint32 &checksum, qint64 &compressedSize, qint64 &uncompressedSize,
                 const TUnpackOptions &options)
{
    const std::unique_ptr<TExtFileDevice> gz = OpenGz(gzName, checksum, compressedSize, uncompressedSize);
    if (!gz)
        return UnpackOpenError;
    return UnpackOpened(*gz, dest, encryption, checksum, compressedSize, uncompressedSize, options);
}

int UnpackGzData(QIODevice &gz, QIODevice *dest, TEncryption *encryption, quint32 &checksum,
                 qint64 &compressedSize, qint64 &uncompressedSize, const TUnpackOptions &options)
{
    checksum = 0;
    compressedSize = 0;
    uncompressedSize = 0;
    // The trailer is found from the end and an encrypted container is read
    // again from its start for each key mode tried.
    if (!gz.isReadable() || gz.isSequential() || !gz.seek(0))
        return UnpackOpenError;
    return UnpackOpened(gz, dest, encryption, checksum, compressedSize, uncompressedSize, options);
}

int UnpackGzFile(const QString &gzName, const QString &outName, TEncryption *encryption,
                 quint32 &checksum, qint64 &compressedSize, qint64 &uncompressedSize,
                 const TUnpackOptions &options)
{
    const std::unique_ptr<TExtFileDevice> gz = OpenGz(gzName, checksum, compressedSize, uncompressedSize);
    if (!gz)
        return UnpackOpenError;
    std::unique_ptr<TExtFileDevice> out;
    try {
        out = std::make_unique<TExtFileDevice>(LongPathName(outName), fmCreate, ScratchFileRights);
    } catch (const EExtFileStreamError &) {
        return UnpackCreateError;
    }
    const int code = UnpackOpened(*gz, out.get(), encryption, checksum, compressedSize,
                                  uncompressedSize, options);
    // Unauthenticated or unfinished data is never left behind.
    if (code == UnpackDecryptError || code == UnpackUserBreak)
        out->truncate(0);
    return code;
}

bool WriteFailedForSpace(const QIODevice &device)
{
    if (const auto *file = dynamic_cast<const QFileDevice *>(&device))
        return file->error() == QFileDevice::ResourceError;
    if (const auto *file = dynamic_cast<const TExtFileDevice *>(&device))
        return IsDiskFullError(file->LastErrorNumber());
    return false;
}

} // namespace packprobe
