// The choice of reconstruction from a file's start: codes made for one reconstruction and decoded
// the other way drift away from the middle, and on long loud sound into the predictor's limits.
#include "Adpcm.h"
#include "VariantChoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Speech-like 8-bit sound: a drifting pitch with harmonics under a syllable envelope, some noise.
Bytes voiceLike(size_t n, uint32_t seed)
{
    Bytes v(n);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.5);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        phase += 2 * M_PI * (120.0 + 40.0 * std::sin(2 * M_PI * 0.7 * t)) / 8000.0;
        const double envelope = std::fmax(0.0, std::sin(2 * M_PI * 3.1 * t));
        const double voice = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase + 1);
        v[i] = static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, 128.0 + 60.0 * envelope * voice + noise(random)))));
    }
    return v;
}

Bytes encoded(const Bytes& samples, AdpcmVariant variant)
{
    Bytes codes(samples.size() / 2);
    AdpcmState state;
    EncodeBlock(samples.data(), codes.data(), state, static_cast<int32_t>(samples.size()), variant);
    return codes;
}

TEST(VariantChoice, TakesTheReconstructionTheCodesWereMadeFor)
{
    for (AdpcmVariant made : {AdpcmVariant::Dialogic, AdpcmVariant::Rounded}) {
        const Bytes codes = encoded(voiceLike(2 * VariantChoiceBytes, 4), made);
        const AdpcmVariant other = made == AdpcmVariant::Rounded ? AdpcmVariant::Dialogic : AdpcmVariant::Rounded;
        EXPECT_LT(MeasureDecoding(codes.data(), codes.size(), made).clampEvents,
                  MeasureDecoding(codes.data(), codes.size(), other).clampEvents);
        EXPECT_EQ(ChooseVariant(codes.data(), codes.size()), made);
        // A second of it reaches the limits neither way: the drift decides.
        ASSERT_EQ(MeasureDecoding(codes.data(), 4000, made).clampEvents, 0);
        ASSERT_EQ(MeasureDecoding(codes.data(), 4000, other).clampEvents, 0);
        EXPECT_EQ(ChooseVariant(codes.data(), 4000), made);
    }
}

TEST(VariantChoice, TieIsDialogic)
{
    const Bytes silence = encoded(Bytes(50000, 128), AdpcmVariant::Rounded);
    EXPECT_EQ(MeasureDecoding(silence.data(), silence.size(), AdpcmVariant::Rounded).clampEvents, 0);
    EXPECT_EQ(ChooseVariant(silence.data(), silence.size()), AdpcmVariant::Dialogic);
    EXPECT_EQ(ChooseVariant(nullptr, 0), AdpcmVariant::Dialogic);
    // Codes that pin the predictor at the top either way.
    const Bytes top(5000, 0x77);
    EXPECT_EQ(ChooseVariant(top.data(), top.size()), AdpcmVariant::Dialogic);
}

// Only the first 64 KiB count: Dialogic codes there, rounded ones after them.
TEST(VariantChoice, LooksOnlyAtTheStart)
{
    Bytes codes = encoded(voiceLike(2 * VariantChoiceBytes, 4), AdpcmVariant::Dialogic);
    const Bytes tail = encoded(voiceLike(16 * VariantChoiceBytes, 9), AdpcmVariant::Rounded);
    codes.insert(codes.end(), tail.begin(), tail.end());
    ASSERT_GT(MeasureDecoding(codes.data(), codes.size(), AdpcmVariant::Dialogic).clampEvents,
              MeasureDecoding(codes.data(), codes.size(), AdpcmVariant::Rounded).clampEvents);
    EXPECT_EQ(ChooseVariant(codes.data(), codes.size()), AdpcmVariant::Dialogic);
}

} // namespace
