// The table-driven production codec against the plain reference: same bytes and same state for
// every input, block split and starting state, also for two streams encoded side by side.
#include "Adpcm.h"
#include "AdpcmReference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using BlockFn = void (*)(const uint8_t*, uint8_t*, int32_t&, int32_t&, int32_t);

// DecodeBlock and EncodeBlock are overloaded: later tests call them with an AdpcmState and with a
// variant. The cast to BlockFn picks the form that takes the state as two int32_t references, so
// that form gets tested here too.
constexpr BlockFn kFastDecode = static_cast<BlockFn>(&DecodeBlock);
constexpr BlockFn kPlainDecode = static_cast<BlockFn>(&reference::DecodeBlock);
constexpr BlockFn kFastEncode = static_cast<BlockFn>(&EncodeBlock);
constexpr BlockFn kPlainEncode = static_cast<BlockFn>(&reference::EncodeBlock);

// Codes `input` in blocks of the given sizes (repeated until the input is used up; the last
// block takes what is left) with both codecs and checks output and state after every block.
void expectSame(BlockFn fast, BlockFn plain, bool decoding, const Bytes& input, AdpcmState start,
                const std::vector<size_t>& blocks, const std::string& what)
{
    // The ASSERTs below leave only this function, at the first block that differs; the calling
    // test goes on with its next split. The trace is what ties such a failure to its data and
    // starting state.
    SCOPED_TRACE(what + " from predictor " + std::to_string(start.predictor) + ", step index " +
                 std::to_string(start.stepIndex));
    AdpcmState a = start;
    AdpcmState b = start;
    size_t at = 0;
    for (size_t n = 0; at < input.size(); ++n) {
        // The sizes are used in rotation: {7, 1, 1023} gives 7, 1, 1023, 7 and so on, and min cuts
        // the last block to what is left. The list must not be empty, and a list of nothing but
        // zeros would never move on.
        const size_t block = std::min(blocks[n % blocks.size()], input.size() - at);
        // A decoded byte holds two 4-bit codes and so gives two samples; the encoder packs two
        // samples into a byte. A block of 7 decodes to 14 samples, or encodes to 3 bytes.
        const size_t outSize = decoding ? 2 * block : block / 2;
        // Both buffers get the same filler and one byte more than the output needs. A byte that
        // one codec leaves unwritten, or writes past the end, then shows up in the comparison as
        // well. The spare byte also keeps the buffer from being empty when an encoder block of 1
        // gives no output.
        Bytes outA(outSize + 1, 0x5A);
        Bytes outB(outSize + 1, 0x5A);
        // BlockFn takes the step index before the predictor, the reverse of the order in
        // AdpcmState. Both are of the same type, so a swap would compile. Passed by reference,
        // they carry the state from one block into the next.
        fast(input.data() + at, outA.data(), a.stepIndex, a.predictor, static_cast<int32_t>(block));
        plain(input.data() + at, outB.data(), b.stepIndex, b.predictor, static_cast<int32_t>(block));
        ASSERT_EQ(outA, outB) << "block at " << at << " of " << block;
        ASSERT_EQ(a.predictor, b.predictor) << "block at " << at << " of " << block;
        ASSERT_EQ(a.stepIndex, b.stepIndex) << "block at " << at << " of " << block;
        // An odd encoder block leaves its last sample uncoded, as the callers' files do.
        at += block;
    }
}

// The same bytes serve first as pairs of ADPCM codes and then as unsigned 8-bit samples; both runs
// begin from the same starting state.
void expectSameBothWays(const Bytes& data, AdpcmState start, const std::vector<size_t>& blocks,
                        const std::string& what)
{
    expectSame(kFastDecode, kPlainDecode, true, data, start, blocks, what + " decoded");
    AdpcmState encoderStart = start;
    expectSame(kFastEncode, kPlainEncode, false, data, encoderStart, blocks, what + " encoded");
}

// Size 1 makes each encoder call an odd one that gives no byte, and the mixed lists move the block
// borders across odd and even offsets. 1u << 20 is more than the 200000 random bytes, so min turns
// it into a single call for the whole input.
const std::vector<std::vector<size_t>> kSplits = {
    {1024}, {2048}, {1}, {2}, {3}, {7, 1, 1023}, {1025, 2047, 5}, {1u << 20},
};

// The standard fixes the numbers mt19937 gives for a seed, so a failure comes back with the same
// data on any platform. The cast keeps the low 8 bits of each number.
Bytes randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(random());
    return v;
}

// Long runs of the values that drive both codecs to their limits, with short changes between.
Bytes extremeRuns()
{
    Bytes v;
    // As samples, 0x00 and 0xFF are the two ends of the range. As codes, 0x77 and 0xFF are the
    // largest steps up and down, 0x00 and 0x88 the smallest, and 0x80, 0x08, 0xF7 and 0x7F change
    // sign from code to code. Twelve values of 3000 bytes make 36000, and the pair tests rely on
    // at least 30001 of them.
    for (uint8_t value : {0x00, 0xFF, 0x77, 0x88, 0x00, 0x80, 0x08, 0xFF, 0x00, 0x77, 0xF7, 0x7F})
        v.insert(v.end(), 3000, value);
    return v;
}

// The encoded form of a signal, so the decoder also meets the byte sequences real files hold.
Bytes encoded(const Bytes& samples)
{
    // The reference does the encoding, so the decoder's input does not depend on the codec under
    // test. With an odd number of samples the last one is dropped: 5 samples give 2 bytes.
    Bytes v(samples.size() / 2);
    AdpcmState state;
    reference::EncodeBlock(samples.data(), v.data(), state, static_cast<int32_t>(samples.size()));
    return v;
}

TEST(AdpcmEquivalence, EveryByteFromEveryState)
{
    // 49 step indexes, 18 predictors and 256 bytes make 225792 cases. Since each byte holds two
    // codes, each code is also met as the second one, right after each possible first. Some
    // predictors lie far outside 0..4095, to compare how both codecs bring them back.
    for (int32_t index = 0; index <= 48; ++index) {
        for (int32_t predictor : {-100000, -4097, -320, -1, 0, 1, 15, 16, 1000, 2048, 4080, 4094, 4095,
                                  4096, 4420, 7005, 8192, 100000}) {
            for (int byte = 0; byte < 256; ++byte) {
                const uint8_t in = static_cast<uint8_t>(byte);
                uint8_t outA[2], outB[2];
                // The braces fill the predictor first and the step index second.
                AdpcmState a{predictor, index}, b{predictor, index};
                DecodeBlock(&in, outA, a, 1);
                reference::DecodeBlock(&in, outB, b, 1);
                ASSERT_TRUE(outA[0] == outB[0] && outA[1] == outB[1] && a.predictor == b.predictor &&
                            a.stepIndex == b.stepIndex)
                    << "byte " << byte << " from predictor " << predictor << ", step index " << index;
            }
        }
    }
}

// Every difference between value and predictor the encoder can meet, at every step index: this
// covers each threshold from both sides.
TEST(AdpcmEquivalence, EveryDifferenceAtEveryStep)
{
    for (int32_t index = 0; index <= 48; ++index) {
        for (int32_t d = -4420; d <= 4420; ++d) {
            // Putting the value at one end of the range leaves the most room for the predictor. A
            // d of 100 gives value 4095 and predictor 3995, a d of -100 gives value 0 and
            // predictor 100. Only differences beyond 4095 push the predictor outside: 4420 puts it
            // at -325, -4420 at 4420.
            const int32_t value = d >= 0 ? 4095 : 0;
            AdpcmState a{value - d, index}, b{value - d, index};
            const int codeA = EncodeSample(value, a);
            const int codeB = reference::EncodeSample(value, b);
            ASSERT_TRUE(codeA == codeB && a.predictor == b.predictor && a.stepIndex == b.stepIndex)
                << "difference " << d << " at step index " << index;
        }
    }
    // Values outside 12 bits are clamped first.
    for (int32_t value : {-100000, -1, 4096, 100000}) {
        // -1 and 4096 lie just outside the range and the other two far out, so both the edge of
        // the clamp and large values are met, from a predictor in the middle.
        AdpcmState a{2048, 10}, b{2048, 10};
        EXPECT_EQ(EncodeSample(value, a), reference::EncodeSample(value, b)) << value;
        EXPECT_EQ(a.predictor, b.predictor) << value;
    }
}

TEST(AdpcmEquivalence, RandomDataInManySplits)
{
    // With blocks of 1024 this makes 195 full blocks and a last one of 320.
    const Bytes data = randomBytes(200000, 1);
    for (const std::vector<size_t>& split : kSplits)
        expectSameBothWays(data, AdpcmState{}, split, "random, first block " + std::to_string(split[0]));
}

TEST(AdpcmEquivalence, ExtremeRunsAndSilence)
{
    const Bytes runs = extremeRuns();
    // 128 is the midpoint of unsigned 8-bit samples, hence silence to the encoder. To the decoder
    // the same byte is just the code pair 0x80, which is why the encoded form of silence is
    // decoded separately below.
    const Bytes silence(50000, 128);
    for (const std::vector<size_t>& split : kSplits) {
        const std::string where = ", first block " + std::to_string(split[0]);
        expectSameBothWays(runs, AdpcmState{}, split, "extreme runs" + where);
        expectSameBothWays(silence, AdpcmState{}, split, "silence" + where);
        expectSame(kFastDecode, kPlainDecode, true, encoded(silence), AdpcmState{}, split,
                   "encoded silence" + where);
    }
}

// Random starting states, including encoder predictors a little outside 0..4095, and random
// block sizes.
TEST(AdpcmEquivalence, RandomStatesAndBlocks)
{
    // The seed makes each run repeat the same rounds, but the standard leaves the method of
    // uniform_int_distribution open, so another standard library may draw other states and sizes
    // from it.
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> predictor(-320, 4420);
    std::uniform_int_distribution<int32_t> index(0, 48);
    // The lower bound must stay at 1, so that each block moves the input forward.
    std::uniform_int_distribution<size_t> blockSize(1, 3000);
    const Bytes data = randomBytes(30000, 2);
    const Bytes runs = extremeRuns();
    for (int round = 0; round < 40; ++round) {
        // Braces evaluate from left to right, so the predictor is drawn before the index. Changing
        // the order of the draws changes all the rounds that follow.
        const AdpcmState start{predictor(random), index(random)};
        std::vector<size_t> split;
        // Nine blocks of at most 3000 cover no more than 27000 bytes, less than either input, so
        // each round also goes through the start of its list a second time.
        for (int k = 0; k < 9; ++k) split.push_back(blockSize(random));
        expectSameBothWays(data, start, split, "random data, round " + std::to_string(round));
        expectSameBothWays(runs, start, split, "extreme runs, round " + std::to_string(round));
    }
}

// Two streams encoded side by side: each gets the bytes and final state it gets alone, whatever
// the two starting states and lengths (odd ones leave their last sample uncoded, none writes
// beyond count / 2 bytes).
TEST(AdpcmEquivalence, PairEncodesEachStreamAsIfAlone)
{
    std::mt19937 random(8);
    std::uniform_int_distribution<int32_t> predictor(-320, 4420);
    std::uniform_int_distribution<int32_t> index(0, 48);
    const Bytes noise = randomBytes(30001, 4);
    const Bytes runs = extremeRuns();
    // A negative count and 0 must leave output and state as the reference leaves them. The largest
    // count is the full length of noise and fits in runs, so neither input is read past its end.
    for (int32_t count : {-3, 0, 1, 2, 3, 1001, 30001}) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE("count " + std::to_string(count) + ", round " + std::to_string(round));
            const AdpcmState startA{predictor(random), index(random)}, startB{predictor(random), index(random)};
            // One byte more than the output, as a guard: count 3 gives 2 and 30001 gives 15001.
            // Counts of 0 or less are handled apart, because -3 cast to size_t would be a huge
            // number.
            const size_t bytes = count > 0 ? static_cast<size_t>(count) / 2 + 1 : 1;
            Bytes pairA(bytes, 0x5A), pairB(bytes, 0x5A), aloneA(bytes, 0x5A), aloneB(bytes, 0x5A);
            AdpcmState a = startA, b = startB, plainA = startA, plainB = startB;
            // Each stream has its own input, output and state and shares only the count. Different
            // data and starting states make any mixing between the two streams visible.
            EncodeBlockPair(noise.data(), pairA.data(), a, runs.data(), pairB.data(), b, count);
            reference::EncodeBlock(noise.data(), aloneA.data(), plainA, count);
            reference::EncodeBlock(runs.data(), aloneB.data(), plainB, count);
            // The guard byte is compared too, so a write beyond count / 2 by the pair encoder
            // shows here.
            ASSERT_EQ(pairA, aloneA);
            ASSERT_EQ(pairB, aloneB);
            EXPECT_TRUE(a.predictor == plainA.predictor && a.stepIndex == plainA.stepIndex);
            EXPECT_TRUE(b.predictor == plainB.predictor && b.stepIndex == plainB.stepIndex);
        }
    }
}

// --- both reconstructions, and the 16-bit decoder -------------------------------------------

const AdpcmVariant kVariants[] = {AdpcmVariant::Dialogic, AdpcmVariant::Rounded};

// Whatever is not Rounded is called Dialogic, so a further variant would need its own name here as
// well as an entry in kVariants.
std::string nameOf(AdpcmVariant variant)
{
    return variant == AdpcmVariant::Rounded ? "rounded" : "Dialogic";
}

// As expectSame, for the variant-taking forms: fast and plain take (input, output, state, block)
// and outputSize gives the output elements of a block.
template <typename Out, typename Fast, typename Plain, typename OutputSize>
void expectSameCoding(Fast fast, Plain plain, OutputSize outputSize, const Bytes& input, AdpcmState start,
                      const std::vector<size_t>& blocks, const std::string& what)
{
    // Out stands in no parameter, so it cannot be deduced and callers have to name it; the other
    // template types follow from the arguments.
    SCOPED_TRACE(what + " from predictor " + std::to_string(start.predictor) + ", step index " +
                 std::to_string(start.stepIndex));
    AdpcmState a = start;
    AdpcmState b = start;
    size_t at = 0;
    for (size_t n = 0; at < input.size(); ++n) {
        const size_t block = std::min(blocks[n % blocks.size()], input.size() - at);
        // The size counts elements, not bytes: a 3-byte block decoded to 16 bits needs 6 of them,
        // plus the guard.
        std::vector<Out> outA(outputSize(block) + 1, Out(0x5A)), outB(outputSize(block) + 1, Out(0x5A));
        fast(input.data() + at, outA.data(), a, static_cast<int32_t>(block));
        plain(input.data() + at, outB.data(), b, static_cast<int32_t>(block));
        ASSERT_EQ(outA, outB) << "block at " << at << " of " << block;
        ASSERT_EQ(a.predictor, b.predictor) << "block at " << at << " of " << block;
        ASSERT_EQ(a.stepIndex, b.stepIndex) << "block at " << at << " of " << block;
        at += block;
    }
}

// Decoded to 8 and to 16 bits and encoded, each against the plain form of the same variant.
void expectSameEveryWay(AdpcmVariant v, const Bytes& data, AdpcmState start, const std::vector<size_t>& blocks,
                        const std::string& what)
{
    const std::string name = nameOf(v) + " " + what;
    const auto twice = [](size_t n) { return 2 * n; };
    // A template cannot deduce its argument from an overloaded name, so lambdas pick the overload
    // and bind the variant. The state is passed by value to expectSameCoding, so all three runs
    // begin at the same start.
    expectSameCoding<uint8_t>(
        [v](const uint8_t* in, uint8_t* out, AdpcmState& s, int32_t n) { DecodeBlock(in, out, s, n, v); },
        [v](const uint8_t* in, uint8_t* out, AdpcmState& s, int32_t n) { reference::DecodeBlock(in, out, s, n, v); },
        twice, data, start, blocks, name + " decoded");
    expectSameCoding<int16_t>(
        [v](const uint8_t* in, int16_t* out, AdpcmState& s, int32_t n) { DecodeBlock16(in, out, s, n, v); },
        [v](const uint8_t* in, int16_t* out, AdpcmState& s, int32_t n) { reference::DecodeBlock16(in, out, s, n, v); },
        twice, data, start, blocks, name + " decoded to 16 bits");
    expectSameCoding<uint8_t>(
        [v](const uint8_t* in, uint8_t* out, AdpcmState& s, int32_t n) { EncodeBlock(in, out, s, n, v); },
        [v](const uint8_t* in, uint8_t* out, AdpcmState& s, int32_t n) { reference::EncodeBlock(in, out, s, n, v); },
        [](size_t n) { return n / 2; }, data, start, blocks, name + " encoded");
}

TEST(AdpcmEquivalence, EveryByteFromEveryStateEitherWayTo8And16Bits)
{
    for (AdpcmVariant v : kVariants) {
        for (int32_t index = 0; index <= 48; ++index) {
            for (int32_t predictor : {-100000, -4097, -1, 0, 1, 15, 16, 1000, 2048, 4080, 4095, 4096, 8192, 100000}) {
                for (int byte = 0; byte < 256; ++byte) {
                    const uint8_t in = static_cast<uint8_t>(byte);
                    uint8_t outA[2], outB[2];
                    int16_t wideA[2], wideB[2];
                    // The 8-bit and 16-bit decoders each get their own state, because each call
                    // moves the state it is given.
                    AdpcmState a{predictor, index}, b{predictor, index}, wa{predictor, index}, wb{predictor, index};
                    DecodeBlock(&in, outA, a, 1, v);
                    reference::DecodeBlock(&in, outB, b, 1, v);
                    DecodeBlock16(&in, wideA, wa, 1, v);
                    reference::DecodeBlock16(&in, wideB, wb, 1, v);
                    // Beyond fast against plain, the state after decoding to 16 bits is held
                    // against the one after decoding to 8: the output width must not change how
                    // the predictor moves.
                    ASSERT_TRUE(outA[0] == outB[0] && outA[1] == outB[1] && a.predictor == b.predictor &&
                                a.stepIndex == b.stepIndex && wideA[0] == wideB[0] && wideA[1] == wideB[1] &&
                                wa.predictor == a.predictor && wa.stepIndex == a.stepIndex && wb.predictor == b.predictor)
                        << nameOf(v) << ": byte " << byte << " from predictor " << predictor << ", step index "
                        << index;
                }
            }
        }
    }
}

// The rounded encoder's thresholds (nearest rebuilt difference) from both sides, at every step.
TEST(AdpcmEquivalence, RoundedEncoderAtEveryDifferenceAndStep)
{
    for (int32_t index = 0; index <= 48; ++index) {
        for (int32_t d = -4420; d <= 4420; ++d) {
            // Value and predictor are chosen as in EveryDifferenceAtEveryStep, but the variant has
            // to be passed to both encoders, since the call without it would not ask for the
            // rounded thresholds.
            const int32_t value = d >= 0 ? 4095 : 0;
            AdpcmState a{value - d, index}, b{value - d, index};
            const int codeA = EncodeSample(value, a, AdpcmVariant::Rounded);
            const int codeB = reference::EncodeSample(value, b, AdpcmVariant::Rounded);
            ASSERT_TRUE(codeA == codeB && a.predictor == b.predictor && a.stepIndex == b.stepIndex)
                << "difference " << d << " at step index " << index;
        }
    }
}

TEST(AdpcmEquivalence, EitherWayInManySplitsAndStates)
{
    const Bytes noise = randomBytes(100000, 1);
    const Bytes runs = extremeRuns();
    const Bytes silence(20000, 128);
    std::mt19937 random(6);
    std::uniform_int_distribution<int32_t> predictor(-320, 4420);
    std::uniform_int_distribution<int32_t> index(0, 48);
    for (AdpcmVariant v : kVariants) {
        for (const std::vector<size_t>& split : kSplits) {
            const std::string where = ", first block " + std::to_string(split[0]);
            // The generator lives outside both loops, so each variant and split gets a new start.
            // The noise begins from the default state instead, the other two inputs from this one.
            const AdpcmState start{predictor(random), index(random)};
            expectSameEveryWay(v, noise, AdpcmState{}, split, "random" + where);
            expectSameEveryWay(v, runs, start, split, "extreme runs" + where);
            expectSameEveryWay(v, silence, start, split, "silence" + where);
        }
    }
}

// Two streams side by side under the rounded reconstruction, each as if alone.
TEST(AdpcmEquivalence, RoundedPairEncodesEachStreamAsIfAlone)
{
    const Bytes noise = randomBytes(30001, 4);
    const Bytes runs = extremeRuns();
    for (int32_t count : {0, 3, 30001}) {
        // One stream starts near the top with a large step index, the other just below 0 with a
        // small one, so a state used for the wrong stream would not go unnoticed.
        const AdpcmState startA{4000, 30}, startB{-5, 3};
        // No count is negative here, so the cast needs no guard: 0 gives 1 byte and 3 gives 2.
        const size_t bytes = static_cast<size_t>(count) / 2 + 1;
        Bytes pairA(bytes, 0x5A), pairB(bytes, 0x5A), aloneA(bytes, 0x5A), aloneB(bytes, 0x5A);
        AdpcmState a = startA, b = startB, plainA = startA, plainB = startB;
        EncodeBlockPair(noise.data(), pairA.data(), a, runs.data(), pairB.data(), b, count, AdpcmVariant::Rounded);
        reference::EncodeBlock(noise.data(), aloneA.data(), plainA, count, AdpcmVariant::Rounded);
        reference::EncodeBlock(runs.data(), aloneB.data(), plainB, count, AdpcmVariant::Rounded);
        ASSERT_EQ(pairA, aloneA) << count;
        ASSERT_EQ(pairB, aloneB) << count;
        EXPECT_TRUE(a.predictor == plainA.predictor && a.stepIndex == plainA.stepIndex) << count;
        EXPECT_TRUE(b.predictor == plainB.predictor && b.stepIndex == plainB.stepIndex) << count;
    }
}

// Real speech, made at test time with a speech synthesiser and sox at telephone rate and width.
TEST(AdpcmEquivalence, Speech)
{
    if (std::system("command -v espeak-ng >/dev/null 2>&1 && command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "espeak-ng or sox is not installed";
    // The random number keeps test runs that go on at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("codec-speech-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "speech.wav").string();
    const std::string raw = (dir / "speech.raw").string();
    // sox runs only if the synthesiser succeeded. Its raw output has no header, so each byte of
    // the file is one unsigned sample at 8000 per second.
    const std::string make = "espeak-ng -w '" + wav +
                             "' 'Thank you for calling. Please leave a message after the tone, and "
                             "press the hash key when you are done.' && sox '" + wav +
                             "' -r 8000 -c 1 -b 8 -e unsigned '" + raw + "'";
    const int made = std::system(make.c_str());
    std::ifstream file(raw, std::ios::binary);
    // If the command failed and there is no file, this reads as empty. The braces also keep the
    // line from being parsed as a function declaration.
    const Bytes speech{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The folder goes before the checks, because a failing ASSERT returns at once and would leave
    // it behind.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(made, 0);
    // 8000 samples are one second, so a nearly empty recording cannot pass as speech.
    ASSERT_GT(speech.size(), 8000u);

    // Encoded once by the reference, then decoded again under each split.
    const Bytes adpcm = encoded(speech);
    for (const std::vector<size_t>& split : kSplits) {
        const std::string where = ", first block " + std::to_string(split[0]);
        expectSame(kFastEncode, kPlainEncode, false, speech, AdpcmState{}, split, "speech" + where);
        expectSame(kFastDecode, kPlainDecode, true, adpcm, AdpcmState{}, split, "encoded speech" + where);
    }
}

} // namespace
