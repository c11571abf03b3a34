// The run cut across threads against the plain decoder on the whole run: same samples and same
// final state whatever the cut, the threads and the starting state, for both reconstructions and
// both sample sizes. The stretch summaries it is built on are checked on their own first, from
// every step index and from predictors at and beyond both ends.
#include "AdpcmReference.h"
#include "AdpcmStretch.h"
#include "ParallelDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(random());
    return v;
}

// Codes as a recording holds them: swelling tones with pauses of digital silence between, so the
// step index settles at 0 in each pause.
Bytes speechCodes(size_t bytes)
{
    Bytes samples(2 * bytes);
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        const double swell = std::sin(2 * M_PI * 0.9 * t);
        const double x = swell > 0.3 ? 128 + 100 * swell * std::sin(2 * M_PI * 210 * t) + noise(random) : 128;
        samples[i] = static_cast<uint8_t>(std::clamp(std::lround(x), 0L, 255L));
    }
    Bytes codes(bytes);
    AdpcmState state;
    EncodeBlock(samples.data(), codes.data(), state, static_cast<int32_t>(samples.size()));
    return codes;
}

// A step index that never settles: +2, -1, -1 over and over keeps a stream that starts at 48
// bouncing off the top and one that starts at 0 off the bottom, never meeting.
Bytes unsettled(size_t bytes)
{
    const uint8_t pattern[3] = {0x40, 0x04, 0x00};
    Bytes v(bytes);
    for (size_t k = 0; k < bytes; ++k) v[k] = pattern[k % 3];
    return v;
}

// Noise of one moderate level, coded: the step index wanders in the middle of its range and never
// settles, as on the benchmarks' pink noise.
Bytes steadyCodes(size_t bytes)
{
    Bytes samples(2 * bytes);
    std::mt19937 random(9);
    std::normal_distribution<double> noise(128.0, 12.0);
    for (uint8_t& s : samples) s = static_cast<uint8_t>(std::clamp(std::lround(noise(random)), 0L, 255L));
    Bytes codes(bytes);
    AdpcmState state;
    EncodeBlock(samples.data(), codes.data(), state, static_cast<int32_t>(samples.size()));
    return codes;
}

// Long runs of the largest codes pin the predictor at 4095 and at 0, with noise between.
Bytes clamping(size_t bytes)
{
    Bytes v = randomBytes(bytes, 11);
    for (size_t k = 0; k < bytes; ++k) {
        const size_t phase = (k / 5000) % 4;
        if (phase == 1) v[k] = 0x77;
        if (phase == 3) v[k] = 0xFF;
    }
    return v;
}

struct Input {
    const char* what;
    Bytes codes;
};

std::vector<Input> inputs(size_t bytes)
{
    return {{"noise", randomBytes(bytes, 7)},
            {"speech", speechCodes(bytes)},
            {"unsettled", unsettled(bytes)},
            {"clamping", clamping(bytes)},
            {"silence", Bytes(bytes, 0x00)},
            {"steady", steadyCodes(bytes)}};
}

std::vector<AdpcmState> startingStates()
{
    std::vector<AdpcmState> states;
    for (int32_t index = 0; index <= 48; ++index)
        for (int32_t predictor : {0, 1, 2048, 4094, 4095}) states.push_back({predictor, index});
    // Outside 0..4095, as a state kept by an older encoder can be.
    for (int32_t predictor : {-5000, -1, 4096, 9000}) states.push_back({predictor, 17});
    return states;
}

constexpr AdpcmVariant kVariants[] = {AdpcmVariant::Dialogic, AdpcmVariant::Rounded};

std::string name(AdpcmVariant variant)
{
    return variant == AdpcmVariant::Rounded ? "rounded" : "dialogic";
}

// Both ways of finding the predictor's composition: from the settling point, and along the true
// start's step indices (given to the second of the pair even when the stretch settled, where it is
// ignored, and to a stretch that never settled, where it is used).
TEST(AdpcmStretch, GivesTheStateThatDecodingGivesFromEveryStart)
{
    for (const AdpcmVariant variant : kVariants) {
        for (const Input& input : inputs(3000)) {
            for (const int32_t count : {0, 1, 63, 64, 65, 200, 3000}) {
                AdpcmStretch steps;
                SummarizeSteps(input.codes.data(), count, steps);
                for (const AdpcmState& start : startingStates()) {
                    AdpcmState decoded = start;
                    Bytes samples(2 * static_cast<size_t>(count) + 2);
                    reference::DecodeBlock(input.codes.data(), samples.data(), decoded, count, variant);
                    ASSERT_EQ(StepIndexAfter(steps, start.stepIndex), decoded.stepIndex)
                        << name(variant) << " " << input.what << " " << count << " bytes from step index "
                        << start.stepIndex;
                    AdpcmStretch first = steps;
                    AdpcmStretch second = steps;
                    second.settledAt = count + 1; // as if it never settled
                    SummarizeLevels(input.codes.data(), count, start.stepIndex, first, input.codes.data(), count,
                                    start.stepIndex, second, variant);
                    for (const AdpcmStretch& summary : {first, second}) {
                        const AdpcmState joined = AfterStretch(input.codes.data(), count, summary, start, variant);
                        ASSERT_EQ(joined.predictor, decoded.predictor)
                            << name(variant) << " " << input.what << " " << count << " bytes from " << start.predictor
                            << "/" << start.stepIndex << ", levels from " << summary.levelsFrom;
                        ASSERT_EQ(joined.stepIndex, decoded.stepIndex);
                    }
                }
            }
        }
    }
}

TEST(AdpcmStretch, SettlesEarlyOnSoundAndNeverOnTheBouncingPattern)
{
    const auto settledAt = [](const Bytes& codes) {
        AdpcmStretch summary;
        SummarizeSteps(codes.data(), static_cast<int32_t>(codes.size()), summary);
        return summary.settledAt;
    };
    EXPECT_LE(settledAt(randomBytes(4096, 1)), 128);
    EXPECT_LE(settledAt(Bytes(4096, 0)), 64);
    EXPECT_GT(settledAt(unsettled(4096)), 4096);
}

struct Plan {
    int threads;
    int32_t minimumSegment;
};

// Every plan decodes in two calls (the state carried between them) and must give the plain
// decoder's samples and state after each.
TEST(ParallelDecoder, GivesThePlainDecodersSamplesAndStateForEveryCut)
{
    const size_t bytes = 20011; // odd, so no cut falls on a round number
    for (const AdpcmVariant variant : kVariants) {
        for (const Input& input : inputs(bytes)) {
            for (const Plan plan : {Plan{1, 1}, Plan{2, 1}, Plan{3, 777}, Plan{8, 1}, Plan{8, 64}, Plan{5, 4000},
                                    Plan{8, 30000}}) {
                for (const AdpcmState start : {AdpcmState{}, AdpcmState{4095, 48}, AdpcmState{-3, 5}}) {
                    SCOPED_TRACE(name(variant) + " " + input.what + ", " + std::to_string(plan.threads) +
                                 " threads, segments of " + std::to_string(plan.minimumSegment) + ", from " +
                                 std::to_string(start.predictor) + "/" + std::to_string(start.stepIndex));
                    ParallelDecoder decoder({plan.threads, plan.minimumSegment, variant});
                    const int32_t firstPart = 12345;
                    const int32_t parts[2] = {firstPart, static_cast<int32_t>(bytes) - firstPart};

                    Bytes expected8(2 * bytes), got8(2 * bytes, 0x5A);
                    std::vector<int16_t> expected16(2 * bytes), got16(2 * bytes, 0x5A5A);
                    AdpcmState plain8 = start, plain16 = start, parallel8 = start, parallel16 = start;
                    size_t at = 0;
                    for (const int32_t part : parts) {
                        reference::DecodeBlock(input.codes.data() + at, expected8.data() + 2 * at, plain8, part,
                                               variant);
                        reference::DecodeBlock16(input.codes.data() + at, expected16.data() + 2 * at, plain16, part,
                                                 variant);
                        decoder.decode(input.codes.data() + at, got8.data() + 2 * at, parallel8, part);
                        decoder.start16(input.codes.data() + at, got16.data() + 2 * at, parallel16, part);
                        parallel16 = decoder.finish();
                        ASSERT_EQ(parallel8.predictor, plain8.predictor);
                        ASSERT_EQ(parallel8.stepIndex, plain8.stepIndex);
                        ASSERT_EQ(parallel16.predictor, plain16.predictor);
                        ASSERT_EQ(parallel16.stepIndex, plain16.stepIndex);
                        at += static_cast<size_t>(part);
                    }
                    ASSERT_EQ(got8, expected8);
                    ASSERT_EQ(got16, expected16);
                }
            }
        }
    }
}

TEST(ParallelDecoder, DecodesNothingFromAnEmptyRun)
{
    ParallelDecoder decoder({4, 1, AdpcmVariant::Dialogic});
    AdpcmState state{1000, 20};
    uint8_t none = 0x5A;
    decoder.decode(&none, &none, state, 0);
    EXPECT_EQ(none, 0x5A);
    EXPECT_EQ(state.predictor, 1000);
    EXPECT_EQ(state.stepIndex, 20);
}

} // namespace
