// The run cut across threads against the plain encoder on the whole run, of 8-bit and of 12-bit
// samples (given, or made inside the threads): same bytes and same final state whatever the cut, the run-in, the checkpoints and the starting state. Plans with no run-in
// or with tiny segments make the guessed starting states wrong, so segments are coded again.
#include "AdpcmReference.h"
#include "ParallelEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <memory>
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

// A wandering tone whose loudness swells and falls, with pauses of digital silence between the
// swells: the step index climbs and falls as on speech, and in the pauses two encoders started
// apart may never meet.
Bytes voiceLike(size_t n)
{
    Bytes v(n);
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 2.0);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        phase += 2 * M_PI * (150.0 + 60.0 * std::sin(2 * M_PI * 0.5 * t)) / 8000.0;
        const double swell = std::sin(2 * M_PI * 1.3 * t);
        const double x = swell > 0.2 ? 128.0 + 90.0 * swell * std::sin(phase) + noise(random) : 128.0;
        v[i] = static_cast<uint8_t>(std::lround(std::clamp(x, 0.0, 255.0)));
    }
    return v;
}

Bytes extremeRuns()
{
    Bytes v;
    for (uint8_t value : {0x00, 0xFF, 0x77, 0x88, 0x00, 0x80, 0x08, 0xFF, 0x00, 0x77, 0xF7, 0x7F})
        v.insert(v.end(), 3001, value);
    return v;
}

struct Input {
    const char* what;
    Bytes samples;
};

struct Plan {
    const char* what;
    ParallelPlan plan;
};

// Under the given reconstruction: the plain encoder of that reconstruction is the yardstick.
void expectPlainEncodersBytesAndState(AdpcmVariant variant)
{
    const Input inputs[] = {
        {"random", randomBytes(300001, 1)},
        {"voice-like", voiceLike(400000)},
        {"silence", Bytes(200000, 128)},
        {"extreme runs", extremeRuns()},
    };
    const Plan plans[] = {
        {"this machine's", ParallelPlan::forThisMachine()},
        {"two threads", {2, 1000, 4096, 4096}},
        {"no run-in", {3, 1000, 0, 4096}},
        {"tiny segments", {8, 2, 0, 1}},
        {"odd sizes", {5, 999, 101, 333}},
        {"no checkpoints", {5, 1000, 100, 0}},
        {"fewer segments than threads", {8, 100000, 4096, 4096}},
        {"one thread", {1, 2, 4096, 4096}},
        {"segments longer than the run", {8, 1 << 30, 4096, 4096}},
    };
    const AdpcmState starts[] = {{2048, 0}, {4000, 40}, {-300, 48}, {129, 7}};
    // Each encoder keeps its threads for all the runs it is given.
    std::vector<std::unique_ptr<ParallelEncoder>> encoders;
    for (const Plan& plan : plans) {
        ParallelPlan p = plan.plan;
        p.variant = variant;
        encoders.push_back(std::make_unique<ParallelEncoder>(p));
    }

    for (const Input& input : inputs) {
        for (const AdpcmState& start : starts) {
            const int32_t count = static_cast<int32_t>(input.samples.size());
            // One byte beyond the output shows that an odd last sample writes nothing.
            Bytes expected(count / 2 + 1, 0x5A);
            AdpcmState plain = start;
            reference::EncodeBlock(input.samples.data(), expected.data(), plain, count, variant);
            // The same samples at 12 bits, their low bits filled in, coded sample by sample.
            std::vector<uint16_t> wide(input.samples.size());
            for (size_t i = 0; i < wide.size(); ++i)
                wide[i] = static_cast<uint16_t>(input.samples[i] * 16 + (i * 7 + (i >> 5)) % 16);
            Bytes expected12(count / 2 + 1, 0x5A);
            AdpcmState plain12 = start;
            for (int32_t k = 0; k + 1 < count; k += 2) {
                const int high = reference::EncodeSample(wide[k], plain12, variant);
                expected12[k / 2] = static_cast<uint8_t>(high << 4 | reference::EncodeSample(wide[k + 1], plain12, variant));
            }
            for (size_t p = 0; p < std::size(plans); ++p) {
                SCOPED_TRACE(std::string(input.what) + ", " + plans[p].what + " plan, from predictor " +
                             std::to_string(start.predictor) + ", step index " + std::to_string(start.stepIndex));
                Bytes output(count / 2 + 1, 0x5A);
                AdpcmState state = start;
                encoders[p]->encode(input.samples.data(), output.data(), state, count);
                ASSERT_EQ(output, expected);
                EXPECT_EQ(state.predictor, plain.predictor);
                EXPECT_EQ(state.stepIndex, plain.stepIndex);
                Bytes output12(count / 2 + 1, 0x5A);
                AdpcmState state12 = start;
                encoders[p]->encode12(wide.data(), output12.data(), state12, count);
                ASSERT_EQ(output12, expected12) << "12-bit";
                EXPECT_EQ(state12.predictor, plain12.predictor);
                EXPECT_EQ(state12.stepIndex, plain12.stepIndex);
                // The 12-bit samples made inside the threads, into room that holds none before.
                std::vector<uint16_t> room(wide.size(), 0xFFFF);
                std::atomic<bool> outside{false};
                const ParallelEncoder::SampleMaker make = [&](int32_t first, int32_t n, uint16_t* out) {
                    if (first < 0 || n < 0 || first + n > count) {
                        outside = true;
                        return;
                    }
                    std::copy_n(wide.data() + first, n, out);
                };
                Bytes made(count / 2 + 1, 0x5A);
                AdpcmState madeState = start;
                encoders[p]->encode12(make, room.data(), made.data(), madeState, count);
                EXPECT_FALSE(outside) << "samples asked for beyond the run";
                ASSERT_EQ(made, expected12) << "12-bit, made in the threads";
                EXPECT_EQ(madeState.predictor, plain12.predictor);
                EXPECT_EQ(madeState.stepIndex, plain12.stepIndex);
            }
        }
    }
}

TEST(ParallelEncoder, GivesThePlainEncodersBytesAndState)
{
    expectPlainEncodersBytesAndState(AdpcmVariant::Dialogic);
}

TEST(ParallelEncoder, GivesThePlainRoundedEncodersBytesAndState)
{
    expectPlainEncodersBytesAndState(AdpcmVariant::Rounded);
}

// Samples that are the full-resolution decoding of codes under the encoder's own reconstruction
// (a 16-bit WAV of vox2wav coded back): an encoder from any state but the decoder's never meets
// it, so a run-in's starting states would make every segment be coded again on one thread.
TEST(ParallelEncoder, StartsSegmentsOfAnExactDecodingFromTheStateTheyShow)
{
    const Bytes sound = voiceLike(400000);
    for (AdpcmVariant variant : {AdpcmVariant::Dialogic, AdpcmVariant::Rounded}) {
        SCOPED_TRACE(variant == AdpcmVariant::Dialogic ? "dialogic" : "rounded");
        Bytes codes(sound.size() / 2);
        AdpcmState coder;
        reference::EncodeBlock(sound.data(), codes.data(), coder, static_cast<int32_t>(sound.size()), variant);
        std::vector<int16_t> decoded(sound.size());
        AdpcmState decoder;
        reference::DecodeBlock16(codes.data(), decoded.data(), decoder, static_cast<int32_t>(codes.size()), variant);
        std::vector<uint16_t> wide(decoded.size());
        for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint16_t>(decoded[i] / 16 + 2048);

        const int32_t count = static_cast<int32_t>(wide.size());
        Bytes expected(count / 2);
        AdpcmState plain;
        for (int32_t k = 0; k + 1 < count; k += 2) {
            const int high = reference::EncodeSample(wide[k], plain, variant);
            expected[k / 2] = static_cast<uint8_t>(high << 4 | reference::EncodeSample(wide[k + 1], plain, variant));
        }
        EXPECT_EQ(expected, codes) << "the plain encoder reproduces the codes it decodes";
        ParallelPlan plan{4, 1000, 4096, 4096};
        plan.variant = variant;
        ParallelEncoder encoder(plan);
        Bytes output(count / 2);
        AdpcmState state;
        encoder.encode12(wide.data(), output.data(), state, count);
        ASSERT_EQ(output, expected);
        EXPECT_EQ(state.predictor, plain.predictor);
        EXPECT_EQ(state.stepIndex, plain.stepIndex);
        // Where two step sizes rebuild the same differences (in digital silence) the state shown
        // may be the other one; the two meet within the stretch before the next noted state.
        EXPECT_LE(encoder.recodedSamples(), 8 * plan.checkpointSpacing);
    }
}

TEST(ParallelEncoder, ShortAndEmptyRunsTouchNothingTheyShouldNot)
{
    ParallelEncoder encoder({4, 2, 0, 2});
    for (int32_t count : {-5, 0, 1}) {
        uint8_t sample = 200, output = 0x5A;
        AdpcmState state{1000, 20};
        encoder.encode(&sample, &output, state, count);
        EXPECT_EQ(output, 0x5A) << count;
        EXPECT_EQ(state.predictor, 1000) << count;
        EXPECT_EQ(state.stepIndex, 20) << count;
    }
}

} // namespace
