// Known vectors and boundary behaviour of the production codec.
#include "Adpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes decode(const Bytes& adpcm, AdpcmState& state)
{
    Bytes out(2 * adpcm.size());
    DecodeBlock(adpcm.data(), out.data(), state, static_cast<int32_t>(adpcm.size()));
    return out;
}

Bytes encode(const Bytes& samples, AdpcmState& state)
{
    Bytes out(samples.size() / 2);
    EncodeBlock(samples.data(), out.data(), state, static_cast<int32_t>(samples.size()));
    return out;
}

TEST(Adpcm, FourZeroBytesDecodeToARisingStartFromSilence)
{
    AdpcmState state;
    EXPECT_EQ(decode(Bytes(4, 0x00), state), (Bytes{128, 128, 128, 128, 128, 128, 128, 129}));
    EXPECT_EQ(state.predictor, 2064);
    EXPECT_EQ(state.stepIndex, 0);
}

// Byte by byte, so the clamp is also seen across block boundaries: the ramp climbs one every eight
// samples, reaches 255 at sample 1016 and the predictor pins at 4095 from sample 1024 on.
TEST(Adpcm, ZeroRunRampsUpAndPinsAtTheTop)
{
    AdpcmState state;
    Bytes samples;
    std::vector<int32_t> predictorAfterByte;
    const uint8_t zero = 0x00;
    for (int k = 0; k < 1500; ++k) {
        uint8_t out[2];
        DecodeBlock(&zero, out, state, 1);
        samples.insert(samples.end(), out, out + 2);
        predictorAfterByte.push_back(state.predictor);
    }
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], i < 1015 ? 128 + (i + 1) / 8 : 255) << "sample " << i + 1;
    EXPECT_EQ(predictorAfterByte[510], 4092); // after sample 1022
    for (size_t k = 511; k < predictorAfterByte.size(); ++k)
        ASSERT_EQ(predictorAfterByte[k], 4095) << "byte " << k;
    EXPECT_EQ(state.stepIndex, 0);
}

// Worked by hand from the step table: at step size 19, magnitude 1 is 2 + 4 = 6 for Dialogic and
// 3 * 19 / 8 = 7 rounded; at 17, magnitude 3 is 2 + 4 + 8 = 14 and 7 * 17 / 8 = 14. The 16-bit
// samples are (predictor - 2048) * 16, down to -32768 and up to 32752 at the limits.
TEST(Adpcm, KnownSamplesEitherWayIn8And16Bits)
{
    struct Case {
        AdpcmVariant variant;
        AdpcmState start;
        uint8_t byte;
        int16_t first, second; // 16-bit samples
        int32_t predictor;     // after the byte
    };
    const Case cases[] = {
        {AdpcmVariant::Dialogic, {2048, 2}, 0x13, 96, 320, 2068},
        {AdpcmVariant::Rounded, {2048, 2}, 0x13, 112, 336, 2069},
        {AdpcmVariant::Dialogic, {2048, 2}, 0x9B, -96, -320, 2028},
        {AdpcmVariant::Rounded, {2048, 2}, 0x9B, -112, -336, 2027},
        {AdpcmVariant::Dialogic, {4090, 48}, 0x70, 32752, 32752, 4095},
        {AdpcmVariant::Rounded, {4090, 48}, 0x70, 32752, 32752, 4095},
        {AdpcmVariant::Rounded, {5, 48}, 0xF8, -32768, -32768, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("byte " + std::to_string(c.byte) + (c.variant == AdpcmVariant::Rounded ? " rounded" : " Dialogic"));
        AdpcmState wide = c.start, narrow = c.start;
        int16_t samples[2];
        uint8_t bytes[2];
        DecodeBlock16(&c.byte, samples, wide, 1, c.variant);
        DecodeBlock(&c.byte, bytes, narrow, 1, c.variant);
        EXPECT_EQ(samples[0], c.first);
        EXPECT_EQ(samples[1], c.second);
        EXPECT_EQ(wide.predictor, c.predictor);
        EXPECT_EQ(narrow.predictor, c.predictor);
        EXPECT_EQ(bytes[1], c.predictor / 16);
    }
}

// At step size 19 the rounded differences are 2, 7, 11, 16, 21, 26, 30, 35: a difference of 13
// is nearest 11 (magnitude 2) where Dialogic's subtraction gives 3; 28 lies midway between 26 and
// 30 and takes the larger.
TEST(Adpcm, RoundedEncoderTakesTheNearestDifference)
{
    const struct {
        int32_t difference;
        int rounded, dialogic;
    } cases[] = {{13, 2, 3}, {-13, 10, 11}, {7, 1, 1}, {28, 6, 6}, {40, 7, 7}, {0, 0, 0}};
    for (const auto& c : cases) {
        AdpcmState rounded{2048, 2}, dialogic{2048, 2};
        EXPECT_EQ(EncodeSample(2048 + c.difference, rounded, AdpcmVariant::Rounded), c.rounded) << c.difference;
        EXPECT_EQ(EncodeSample(2048 + c.difference, dialogic), c.dialogic) << c.difference;
    }
}

struct EncodeCase {
    const char* name;
    Bytes samples;
    Bytes expected;
};

TEST(Adpcm, EncodesKnownRuns)
{
    const EncodeCase cases[] = {
        {"silence", Bytes(8, 128), {0x08, 0x08, 0x08, 0x08}},
        {"full scale up", Bytes(8, 255), {0x77, 0x77, 0x74, 0x08}},
        {"full scale down", Bytes(8, 0), {0xFF, 0xFF, 0xFC, 0x80}},
    };
    for (const EncodeCase& c : cases) {
        AdpcmState state;
        EXPECT_EQ(encode(c.samples, state), c.expected) << c.name;
    }
    AdpcmState silent;
    encode(Bytes(8, 128), silent);
    EXPECT_EQ(silent.predictor, 2048);
    EXPECT_EQ(silent.stepIndex, 0);
}

TEST(Adpcm, OddLastSampleIsIgnored)
{
    const Bytes samples{200, 40, 255};
    uint8_t out[2] = {0xAA, 0xAA};
    AdpcmState three;
    EncodeBlock(samples.data(), out, three, 3);
    AdpcmState two;
    const Bytes pair = encode(Bytes{200, 40}, two);
    EXPECT_EQ(out[0], pair[0]);
    EXPECT_EQ(out[1], 0xAA) << "wrote past count / 2 bytes";
    EXPECT_EQ(three.predictor, two.predictor);
    EXPECT_EQ(three.stepIndex, two.stepIndex);
}

TEST(Adpcm, NonPositiveCountTouchesNothing)
{
    for (int32_t count : {0, -1, -2, -1025}) {
        const Bytes input(8, 0x77);
        Bytes out(16, 0xAA);
        AdpcmState state{1000, 20};
        DecodeBlock(input.data(), out.data(), state, count);
        EncodeBlock(input.data(), out.data(), state, count);
        EXPECT_EQ(out, Bytes(16, 0xAA)) << count;
        EXPECT_EQ(state.predictor, 1000) << count;
        EXPECT_EQ(state.stepIndex, 20) << count;
    }
    Bytes out(1, 0xAA);
    AdpcmState state{1000, 20};
    const uint8_t one = 0;
    EncodeBlock(&one, out.data(), state, 1);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(state.predictor, 1000);
    EXPECT_EQ(state.stepIndex, 20);
}

// Runs that push the step index hard against both ends, watched after every byte.
TEST(Adpcm, StepIndexStaysInRange)
{
    struct Run {
        const char* name;
        uint8_t byte;
        int32_t end;
    };
    const Run runs[] = {{"largest codes", 0x77, 48}, {"largest negative", 0xFF, 48}, {"smallest codes", 0x80, 0}};
    AdpcmState decoder{2048, 24};
    for (const Run& run : runs) {
        for (int k = 0; k < 200; ++k) {
            uint8_t out[2];
            DecodeBlock(&run.byte, out, decoder, 1);
            ASSERT_GE(decoder.stepIndex, 0) << run.name;
            ASSERT_LE(decoder.stepIndex, 48) << run.name;
            ASSERT_GE(decoder.predictor, 0) << run.name;
            ASSERT_LE(decoder.predictor, 4095) << run.name;
        }
        EXPECT_EQ(decoder.stepIndex, run.end) << run.name;
    }

    AdpcmState encoder;
    int32_t highest = 0;
    for (int k = 0; k < 400; ++k) {
        const uint8_t pair[2] = {static_cast<uint8_t>(k < 200 ? (k % 2 ? 255 : 0) : 128), 128};
        uint8_t out;
        EncodeBlock(pair, &out, encoder, 2);
        ASSERT_GE(encoder.stepIndex, 0);
        ASSERT_LE(encoder.stepIndex, 48);
        highest = std::max(highest, encoder.stepIndex);
    }
    EXPECT_EQ(highest, 48);
    EXPECT_EQ(encoder.stepIndex, 0);
}

// The encoder clamps its predictor exactly as the decoder does, so on a run of zeros it stays at
// 0 where it would otherwise run below it.
TEST(Adpcm, EncoderPredictorStaysInRangeOnZeros)
{
    AdpcmState encoder;
    int32_t lowest = 4095;
    for (int k = 0; k < 300; ++k) {
        const uint8_t zeros[2] = {0, 0};
        uint8_t out;
        EncodeBlock(zeros, &out, encoder, 2);
        lowest = std::min(lowest, encoder.predictor);
    }
    EXPECT_EQ(lowest, 0);
}

// A loud passage that overloads the coder at both ends: afterwards the decoder follows the encoder
// to the very value, so no offset remains for the rest of the file.
TEST(Adpcm, LoudPassageLeavesNoLastingOffset)
{
    Bytes samples;
    for (int k = 0; k < 4000; ++k) samples.push_back((k / 40) % 2 ? 255 : 0); // full-scale square
    for (int k = 0; k < 4000; ++k) samples.push_back(static_cast<uint8_t>(128 + std::lround(20 * std::sin(k / 10.0))));
    AdpcmState encoder, decoder;
    const Bytes decoded = decode(encode(samples, encoder), decoder);
    EXPECT_EQ(decoder.predictor, encoder.predictor);
    EXPECT_EQ(decoder.stepIndex, encoder.stepIndex);
    long offset = 0;
    for (size_t k = samples.size() - 2000; k < samples.size(); ++k) offset += int(decoded[k]) - int(samples[k]);
    EXPECT_LE(std::abs(offset), 2000) << "mean offset over the quiet tail, in 1/2000 of a step";
}

// A decoder given a state from outside 0..4095 (an older encoder's) must still clamp rather than
// wrap its output.
TEST(Adpcm, DecoderClampsAPredictorFromOutsideTheRange)
{
    struct Start {
        AdpcmState state;
        uint8_t byte;
        Bytes samples;
        int32_t predictor;
    };
    const Start starts[] = {
        {{-1, 0}, 0x88, {0, 0}, 0},
        {{-200, 48}, 0x88, {0, 0}, 0},
        {{4096, 0}, 0x00, {255, 255}, 4095},
        {{4300, 48}, 0x00, {255, 255}, 4095},
        // -200 + 30 clamps to 0 before the second code adds 63 at the larger step.
        {{-200, 0}, 0x77, {0, 3}, 63},
    };
    for (const Start& s : starts) {
        AdpcmState state = s.state;
        EXPECT_EQ(decode(Bytes{s.byte}, state), s.samples) << s.state.predictor;
        EXPECT_EQ(state.predictor, s.predictor) << s.state.predictor;
    }
}

} // namespace
