// Speed of the block check (TDeflateChecker) alone, in MB/s of compressed
// input walked, beside the two inflate backends decoding the same data (the
// check runs on the reading thread while inflate decodes: it should cost well
// under what inflate costs). Raw deflate streams of benchmark text made by
// zlib at levels 1, 6 (as the backups) and 9, with fixed codes only, with
// Huffman codes only (literals, no matches), and of noise (stored blocks).
// The input is fed in the unpacking's pieces.
//
// DEFLATE_CHECKER_BENCH_MB sets the size of the text (default 32 MiB).

#include "packprobe/core/DeflateChecker.h"
#include "packprobe/core/GzUnpack.h"
#include "packprobe/core/Inflater.h"

#include "bench/BenchText.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace packprobe;

namespace {

// The values double as benchmark arguments and as indices into the names in KindName and the zlib
// settings in Stream, so all three must stay in this order.
enum TKind { Level1, Level6, Level9, FixedCodes, HuffmanOnly, Noise };

const char *KindName(int kind)
{
    static const char *const names[] = {"level 1", "level 6", "level 9", "fixed codes", "Huffman only",
                                        "noise"};
    return names[kind];
}

qint64 TextBytes()
{
    bool ok = false;
    const qint64 mib = qEnvironmentVariable("DEFLATE_CHECKER_BENCH_MB").toLongLong(&ok);
    // Mebibytes to bytes: the default 32 becomes 33554432; an unset, non-numeric or non-positive
    // value falls back to 32.
    return (ok && mib > 0 ? mib : 32) << 20;
}

QByteArray Plain(TKind kind)
{
    // Every text kind compresses the same benchmark text, drawn in a single call so the whole size
    // comes out at once.
    if (kind != Noise) {
        TextSource text(TextBytes());
        return text.next(TextBytes());
    }
    QByteArray bytes(TextBytes(), Qt::Uninitialized);
    // Noise keeps only the low byte of each xorshift step, which zlib cannot shrink.
    quint32 state = 2463534242u;
    for (char &c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = char(state);
    }
    return bytes;
}

std::vector<uchar> RawDeflate(const QByteArray &plain, int level, int strategy)
{
    z_stream stream{};
    // Window bits of -15 ask zlib for a raw deflate stream without header or trailer, which is
    // what the checker and the raw inflaters take; memory level 8 is zlib's default.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
        return {};
    // deflateBound gives room for the whole output, so a single Z_FINISH call must end the stream;
    // any other status returns an empty vector.
    std::vector<uchar> out(deflateBound(&stream, uLong(plain.size())));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : std::vector<uchar>{};
}

// The stream of each kind, made once.
const std::vector<uchar> &Stream(int kind)
{
    // Built on first use and kept for the life of the process, so compression never falls inside a
    // timed loop and each kind is compressed once across the three benchmarks.
    static std::map<int, std::vector<uchar>> streams;
    auto found = streams.find(kind);
    if (found != streams.end())
        return found->second;
    static const std::pair<int, int> settings[] = {{1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
                                                   {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},
                                                   {6, Z_HUFFMAN_ONLY},     {6, Z_DEFAULT_STRATEGY}};
    const auto [level, strategy] = settings[kind];
    return streams[kind] = RawDeflate(Plain(TKind(kind)), level, strategy);
}

void BM_Check(benchmark::State &state)
{
    const int kind = int(state.range(0));
    const std::vector<uchar> &stream = Stream(kind);
    state.SetLabel(KindName(kind));
    for (auto _ : state) {
        // A fresh checker per iteration makes each timed pass walk the whole stream from its first
        // block.
        TDeflateChecker checker;
        // The stream goes in pieces of InflateInputPiece bytes, as the unpacking feeds it; the
        // last piece takes whatever is left.
        for (qint64 at = 0; at < qint64(stream.size()); at += InflateInputPiece)
            checker.Feed(stream.data() + at, qMin<qint64>(InflateInputPiece, qint64(stream.size()) - at));
        checker.Finish();
        if (checker.State() != TDeflateChecker::TState::Ended) {
            state.SkipWithError("the check did not find the end of a valid stream");
            return;
        }
    }
    // Throughput counts compressed bytes, so the check and both inflaters are compared on the same
    // input size.
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(stream.size()));
}

void Inflate(benchmark::State &state, TInflateBackend backend)
{
    const int kind = int(state.range(0));
    const std::vector<uchar> &stream = Stream(kind);
    state.SetLabel(KindName(kind));
    if (!InflateBackendAvailable(backend)) {
        state.SkipWithError("backend not built in");
        return;
    }
    // One output buffer of UnpackBufferSize bytes is reused; decoded data is overwritten and only
    // the final status matters.
    std::vector<uchar> out(static_cast<size_t>(UnpackBufferSize));
    for (auto _ : state) {
        std::unique_ptr<IRawInflater> inflater = NewRawInflater(backend);
        IRawInflater::TResult result = IRawInflater::TResult::NeedInput;
        // Each piece is drained by calling Inflate until it stops reporting OutputFull; the outer
        // loop ends early once the inflater stops asking for input, and only StreamEnd lets the
        // pass count.
        for (qint64 at = 0; at < qint64(stream.size()) && result == IRawInflater::TResult::NeedInput;
             at += InflateInputPiece) {
            inflater->SetInput(stream.data() + at, qMin<qint64>(InflateInputPiece, qint64(stream.size()) - at));
            qint64 produced = 0;
            do
                result = inflater->Inflate(out.data(), qint64(out.size()), produced);
            while (result == IRawInflater::TResult::OutputFull);
        }
        if (result != IRawInflater::TResult::StreamEnd) {
            state.SkipWithError("inflate did not reach the end of the stream");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(stream.size()));
}

void BM_InflateIsal(benchmark::State &state)
{
    Inflate(state, TInflateBackend::Isal);
}

void BM_InflateZlib(benchmark::State &state)
{
    Inflate(state, TInflateBackend::Zlib);
}

void Kinds(benchmark::internal::Benchmark *benchmark)
{
    // Registers the six kinds as arguments 0 to 5.
    for (int kind = Level1; kind <= Noise; ++kind)
        benchmark->Arg(kind);
    benchmark->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Check)->Apply(Kinds);
BENCHMARK(BM_InflateIsal)->Apply(Kinds);
BENCHMARK(BM_InflateZlib)->Apply(Kinds);

BENCHMARK_MAIN();
