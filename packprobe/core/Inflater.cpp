/*
 * Builds raw-deflate decoders and computes gzip CRC-32 values for whichever backend is asked for.
 * The zlib decoder is defined here, and the ISA-L routines are linked in only when MP_HAVE_ISAL is
 * defined. A caller gets a decoder from NewRawInflater, calls SetInput, then calls Inflate
 * repeatedly, feeding more input on NeedInput and more room on OutputFull. UpdateCrc32 dispatches
 * on the backend, while CombineCrc32 always uses zlib.
 */
#include "packprobe/core/Inflater.h"

#include <zlib.h>

#include <limits>

namespace packprobe {

#ifdef MP_HAVE_ISAL
// Inflater_isal.cpp.
std::unique_ptr<IRawInflater> NewIsalInflater();
quint32 IsalCrc32(quint32 crc, const uchar *data, qint64 length);
#endif

namespace {

// zlib takes lengths of 32 bits at a time.
constexpr qint64 MaxZlibChunk = std::numeric_limits<uInt>::max();

// Not copyable because inflateInit2 allocates zlib's internal state inside FStream and inflateEnd
// frees it, so a copy would free that state twice.
class TZlibInflater final : public IRawInflater
{
public:
    TZlibInflater() = default;
    ~TZlibInflater() override
    {
        // FReady is true only after a successful inflateInit2, so a stream whose setup failed is
        // never ended.
        if (FReady)
            inflateEnd(&FStream);
    }
    TZlibInflater(const TZlibInflater &) = delete;
    TZlibInflater &operator=(const TZlibInflater &) = delete;

    bool Init()
    {
        // Negative window bits select raw deflate with no zlib or gzip header or trailer, and
        // MAX_WBITS gives the largest window deflate allows.
        FReady = inflateInit2(&FStream, -MAX_WBITS) == Z_OK;
        return FReady;
    }

    void SetInput(const uchar *data, qint64 length) override
    {
        FStream.next_in = const_cast<Bytef *>(data);
        // Longer input is clipped to one uInt. With a 32-bit uInt, a 5 GiB buffer hands over only
        // the first 4 GiB minus one byte, and the caller must supply the rest after NeedInput.
        FStream.avail_in = uInt(qMin(length, MaxZlibChunk));
    }
    // After StreamEnd these are the unconsumed bytes that follow the stream.
    qint64 InputLeft() const override { return FStream.avail_in; }

    TResult Inflate(uchar *out, qint64 capacity, qint64 &produced) override
    {
        FStream.next_out = out;
        FStream.avail_out = uInt(qMin(capacity, MaxZlibChunk));
        const uInt before = FStream.avail_out;
        const int result = inflate(&FStream, Z_NO_FLUSH);
        // Output count is the drop in free room. For example, capacity 65536 with avail_out 1000
        // afterwards gives produced 64536.
        produced = qint64(before - FStream.avail_out);
        if (result == Z_STREAM_END)
            return TResult::StreamEnd;
        // Z_BUF_ERROR only says that no progress was possible.
        if (result != Z_OK && result != Z_BUF_ERROR)
            return TResult::DataError;
        // Full output is tested before leftover input, so a full buffer with input still waiting
        // is OutputFull, not an error.
        if (FStream.avail_out == 0)
            return TResult::OutputFull;
        if (FStream.avail_in > 0)
            return TResult::DataError; // room and input, yet no progress
        return TResult::NeedInput;
    }

private:
    z_stream FStream{};
    bool FReady = false;
};

} // namespace

// Any value other than Isal gets zlib. A failed zlib setup also yields nullptr.
std::unique_ptr<IRawInflater> NewRawInflater(TInflateBackend backend)
{
    if (backend == TInflateBackend::Isal) {
#ifdef MP_HAVE_ISAL
        return NewIsalInflater();
#else
        return nullptr;
#endif
    }
    auto inflater = std::make_unique<TZlibInflater>();
    if (!inflater->Init())
        return nullptr;
    return inflater;
}

quint32 UpdateCrc32(TInflateBackend backend, quint32 crc, const uchar *data, qint64 length)
{
#ifdef MP_HAVE_ISAL
    if (backend == TInflateBackend::Isal)
        return IsalCrc32(crc, data, length);
#else
    Q_UNUSED(backend);
#endif
    // crc32_z takes a size_t length, so no chunking is needed here.
    return quint32(crc32_z(crc, data, size_t(length)));
}

quint32 CombineCrc32(quint32 first, quint32 second, qint64 secondLength)
{
    // zlib's length type is 32 bits wide on some systems (Windows): the
    // first CRC is carried over the length in steps (combining with the
    // CRC 0 only shifts it), then the second is added.
    constexpr qint64 Step = qint64(1) << 30;
    uLong crc = first;
    // For a 3 GiB second piece the loop makes three 1 GiB steps. With length 0 it is skipped, and
    // the result is first ^ second.
    for (qint64 left = secondLength; left > 0; left -= Step)
        crc = crc32_combine(crc, 0, z_off_t(qMin(left, Step)));
    return quint32(crc ^ second);
}

bool InflateBackendAvailable(TInflateBackend backend)
{
#ifdef MP_HAVE_ISAL
    Q_UNUSED(backend);
    // With ISA-L built in, both backends exist.
    return true;
#else
    return backend == TInflateBackend::Zlib;
#endif
}

bool InflateBackendChecksBlocks(TInflateBackend backend)
{
    return backend == TInflateBackend::Zlib;
}

TInflateBackend DefaultInflateBackend()
{
#ifdef MP_HAVE_ISAL
    return TInflateBackend::Isal;
#else
    return TInflateBackend::Zlib;
#endif
}

QString InflateBackendName(TInflateBackend backend)
{
    // Every value other than Isal is named zlib.
    return backend == TInflateBackend::Isal ? QStringLiteral("ISA-L") : QStringLiteral("zlib");
}

} // namespace packprobe
