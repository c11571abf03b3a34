// DecodeBlock and EncodeBlock, production and plain reference side by side, in bytes of input per
// second: on blocks of the size the program codes (1024 ADPCM bytes, 2048 samples) taken in turn
// from a longer stream, and on one big buffer coded in a single call. The big buffer is also
// encoded as two independent halves side by side ("pair", one thread), and cut across this
// machine's processors as WAV to VOX conversions do ("split"). The rounded reconstruction and
// the 16-bit decoder ("wide") run the same cases beside Dialogic's. The parallel decoder's stretch
// summary ("summary", one thread) and the decoder cut across the processors ("split") run on the
// big buffer.
#include "Adpcm.h"
#include "AdpcmReference.h"
#include "AdpcmStretch.h"
#include "ParallelDecoder.h"
#include "ParallelEncoder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using BlockFn = void (*)(const uint8_t*, uint8_t*, int32_t&, int32_t&, int32_t);

constexpr BlockFn kFastDecode = static_cast<BlockFn>(&DecodeBlock);
constexpr BlockFn kPlainDecode = static_cast<BlockFn>(&reference::DecodeBlock);
constexpr BlockFn kFastEncode = static_cast<BlockFn>(&EncodeBlock);
constexpr BlockFn kPlainEncode = static_cast<BlockFn>(&reference::EncodeBlock);

// The variant-taking forms in the shape of the ones above.
template <AdpcmVariant V>
void decodeAs(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor, int32_t count)
{
    AdpcmState state{predictor, stepIndex};
    DecodeBlock(source, destination, state, count, V);
    stepIndex = state.stepIndex;
    predictor = state.predictor;
}

// destination holds 4 bytes per input byte.
template <AdpcmVariant V>
void decodeWide(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor, int32_t count)
{
    AdpcmState state{predictor, stepIndex};
    DecodeBlock16(source, reinterpret_cast<int16_t*>(destination), state, count, V);
    stepIndex = state.stepIndex;
    predictor = state.predictor;
}

template <AdpcmVariant V>
void plainDecodeAs(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor, int32_t count)
{
    AdpcmState state{predictor, stepIndex};
    reference::DecodeBlock(source, destination, state, count, V);
    stepIndex = state.stepIndex;
    predictor = state.predictor;
}

template <AdpcmVariant V>
void encodeAs(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor, int32_t count)
{
    AdpcmState state{predictor, stepIndex};
    EncodeBlock(source, destination, state, count, V);
    stepIndex = state.stepIndex;
    predictor = state.predictor;
}

template <AdpcmVariant V>
void plainEncodeAs(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor, int32_t count)
{
    AdpcmState state{predictor, stepIndex};
    reference::EncodeBlock(source, destination, state, count, V);
    stepIndex = state.stepIndex;
    predictor = state.predictor;
}

constexpr AdpcmVariant kRounded = AdpcmVariant::Rounded;
constexpr AdpcmVariant kDialogic = AdpcmVariant::Dialogic;

// Each half of the block as a stream of its own: for the speed of EncodeBlockPair only.
void encodePair(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor, int32_t count)
{
    const int32_t half = count / 4 * 2;
    AdpcmState first{predictor, stepIndex}, second;
    EncodeBlockPair(source, destination, first, source + half, destination + half / 2, second, half);
    stepIndex = first.stepIndex;
    predictor = first.predictor;
}

void encodeRoundedPair(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor,
                       int32_t count)
{
    const int32_t half = count / 4 * 2;
    AdpcmState first{predictor, stepIndex}, second;
    EncodeBlockPair(source, destination, first, source + half, destination + half / 2, second, half, kRounded);
    stepIndex = first.stepIndex;
    predictor = first.predictor;
}

template <AdpcmVariant V>
void encodeSplit(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor, int32_t count)
{
    static ParallelEncoder encoder([] {
        ParallelPlan plan = ParallelPlan::forThisMachine();
        plan.variant = V;
        return plan;
    }());
    AdpcmState state{predictor, stepIndex};
    encoder.encode(source, destination, state, count);
    stepIndex = state.stepIndex;
    predictor = state.predictor;
}

// What the parallel decoder does per byte besides decoding: the summary of a stretch, as two
// halves side by side.
void summarize(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor, int32_t count)
{
    AdpcmStretch first, second;
    SummarizeSteps(source, count / 2, first);
    SummarizeSteps(source + count / 2, count - count / 2, second);
    SummarizeLevels(source, count / 2, stepIndex, first, source + count / 2, count - count / 2, stepIndex, second,
                    AdpcmVariant::Dialogic);
    benchmark::DoNotOptimize(first);
    benchmark::DoNotOptimize(second);
    (void)destination;
    (void)stepIndex;
    (void)predictor;
}

template <bool Sixteen>
void decodeSplit(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor, int32_t count)
{
    static ParallelDecoder decoder(ParallelDecodePlan::forThisMachine());
    AdpcmState state{predictor, stepIndex};
    if (Sixteen)
        decoder.decode16(source, reinterpret_cast<int16_t*>(destination), state, count);
    else
        decoder.decode(source, destination, state, count);
    stepIndex = state.stepIndex;
    predictor = state.predictor;
}

constexpr size_t kBigBuffer = size_t{8} << 20;

// A voice-like 8-bit signal: a few harmonics of a drifting pitch under a syllable envelope, with
// a little noise and pauses, so the step index wanders as it does on real speech.
const std::vector<uint8_t>& speechSamples()
{
    static const std::vector<uint8_t> samples = [] {
        std::vector<uint8_t> v(kBigBuffer);
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0.0, 1.5);
        double phase = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            const double t = static_cast<double>(i) / 8000.0;
            const double pitch = 120.0 + 40.0 * std::sin(2 * M_PI * 0.7 * t);
            phase += 2 * M_PI * pitch / 8000.0;
            const double syllable = std::sin(2 * M_PI * 3.1 * t);
            const double envelope = syllable > 0 ? syllable : 0.0;
            const double voice = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase + 1);
            const double x = 128.0 + 60.0 * envelope * voice + noise(random);
            v[i] = static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, x))));
        }
        return v;
    }();
    return samples;
}

// The same signal as the encoder turns it into ADPCM: what the decoder meets in a real file.
const std::vector<uint8_t>& speechAdpcm()
{
    static const std::vector<uint8_t> adpcm = [] {
        const std::vector<uint8_t>& samples = speechSamples();
        std::vector<uint8_t> v(samples.size() / 2);
        AdpcmState state;
        reference::EncodeBlock(samples.data(), v.data(), state, static_cast<int32_t>(samples.size()));
        v.resize(kBigBuffer);
        std::copy_n(v.begin(), kBigBuffer / 2, v.begin() + kBigBuffer / 2);
        return v;
    }();
    return adpcm;
}

// Uniform random bytes: the worst case for a coder that branches on the data.
const std::vector<uint8_t>& noiseBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> v(kBigBuffer);
        std::mt19937 random(11);
        for (uint8_t& b : v) b = static_cast<uint8_t>(random());
        return v;
    }();
    return bytes;
}

// Codes `block` bytes of input per call, walking through the input as one stream; a decoder
// writes `perByte` bytes of samples for each.
void codeBlocks(benchmark::State& st, BlockFn fn, const std::vector<uint8_t>& input, bool decoding, size_t perByte = 2)
{
    const size_t block = static_cast<size_t>(st.range(0));
    std::vector<uint8_t> out(decoding ? perByte * block : block / 2);
    AdpcmState state;
    size_t at = 0;
    for (auto _ : st) {
        if (at + block > input.size()) at = 0;
        fn(input.data() + at, out.data(), state.stepIndex, state.predictor, static_cast<int32_t>(block));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        at += block;
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(block));
}

void Decode(benchmark::State& st, BlockFn fn, bool noise)
{
    codeBlocks(st, fn, noise ? noiseBytes() : speechAdpcm(), true);
}

void DecodeWide(benchmark::State& st, BlockFn fn, bool noise)
{
    codeBlocks(st, fn, noise ? noiseBytes() : speechAdpcm(), true, 4);
}

void Encode(benchmark::State& st, BlockFn fn, bool noise)
{
    codeBlocks(st, fn, noise ? noiseBytes() : speechSamples(), false);
}

} // namespace

BENCHMARK_CAPTURE(Decode, fast/speech, kFastDecode, false)->Arg(1024)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Decode, plain/speech, kPlainDecode, false)->Arg(1024)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Decode, fast/noise, kFastDecode, true)->Arg(1024)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Decode, plain/noise, kPlainDecode, true)->Arg(1024)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Encode, fast/speech, kFastEncode, false)->Arg(2048)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Encode, plain/speech, kPlainEncode, false)->Arg(2048)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Encode, fast/noise, kFastEncode, true)->Arg(2048)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Encode, plain/noise, kPlainEncode, true)->Arg(2048)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Encode, pair/speech, &encodePair, false)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Encode, pair/noise, &encodePair, true)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Encode, split/speech, &encodeSplit<kDialogic>, false)->Arg(kBigBuffer)->UseRealTime();
BENCHMARK_CAPTURE(Encode, split/noise, &encodeSplit<kDialogic>, true)->Arg(kBigBuffer)->UseRealTime();

BENCHMARK_CAPTURE(Decode, summary/speech, &summarize, false)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Decode, summary/noise, &summarize, true)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Decode, split/speech, &decodeSplit<false>, false)->Arg(kBigBuffer)->UseRealTime();
BENCHMARK_CAPTURE(Decode, split/noise, &decodeSplit<false>, true)->Arg(kBigBuffer)->UseRealTime();
BENCHMARK_CAPTURE(DecodeWide, wide-split/speech, &decodeSplit<true>, false)->Arg(kBigBuffer)->UseRealTime();

BENCHMARK_CAPTURE(Decode, rounded/speech, &decodeAs<kRounded>, false)->Arg(1024)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Decode, rounded-plain/speech, &plainDecodeAs<kRounded>, false)->Arg(1024)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Decode, rounded/noise, &decodeAs<kRounded>, true)->Arg(1024)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(DecodeWide, wide/speech, &decodeWide<kDialogic>, false)->Arg(1024)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(DecodeWide, wide-rounded/speech, &decodeWide<kRounded>, false)->Arg(1024)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(DecodeWide, wide/noise, &decodeWide<kDialogic>, true)->Arg(1024)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Encode, rounded/speech, &encodeAs<kRounded>, false)->Arg(2048)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Encode, rounded-plain/speech, &plainEncodeAs<kRounded>, false)->Arg(2048)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Encode, rounded/noise, &encodeAs<kRounded>, true)->Arg(2048)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Encode, rounded-pair/speech, &encodeRoundedPair, false)->Arg(kBigBuffer);
BENCHMARK_CAPTURE(Encode, rounded-split/speech, &encodeSplit<kRounded>, false)->Arg(kBigBuffer)->UseRealTime();

BENCHMARK_MAIN();
