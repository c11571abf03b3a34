// The choice of reconstruction: codes made for one reconstruction and decoded the other way drift
// at very low frequencies; decoded the right way their level stays steady.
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

AdpcmVariant otherThan(AdpcmVariant v)
{
    return v == AdpcmVariant::Rounded ? AdpcmVariant::Dialogic : AdpcmVariant::Rounded;
}

TEST(VariantChoice, TakesTheReconstructionTheCodesWereMadeFor)
{
    for (AdpcmVariant made : {AdpcmVariant::Dialogic, AdpcmVariant::Rounded}) {
        const Bytes codes = encoded(voiceLike(160000, 4), made);
        const CodeStretch whole{codes.data(), codes.size(), 0};
        EXPECT_LT(LevelSpread(&whole, 1, made), LevelSpread(&whole, 1, otherThan(made)));
        EXPECT_EQ(ChooseVariant(codes.data(), codes.size()), made);
        // Half a second is enough.
        EXPECT_EQ(ChooseVariant(codes.data(), 2000), made);
        // So are stretches from the middle, decoded from the silent state after their lead: the
        // level they start from is not the file's, which the spread does not depend on.
        std::vector<CodeStretch> middle;
        for (size_t at = 9000; at + 5120 <= codes.size(); at += 17000) middle.push_back({codes.data() + at, 5120, 1024});
        EXPECT_EQ(ChooseVariant(middle.data(), middle.size()), made);
    }
}

TEST(VariantChoice, EqualEvidenceIsDialogic)
{
    const Bytes silence = encoded(Bytes(50000, 128), AdpcmVariant::Rounded);
    EXPECT_EQ(ChooseVariant(silence.data(), silence.size()), AdpcmVariant::Dialogic);
    EXPECT_EQ(ChooseVariant(static_cast<const uint8_t*>(nullptr), 0), AdpcmVariant::Dialogic);
    // Shorter than two windows: nothing to compare.
    const Bytes codes = encoded(voiceLike(20000, 4), AdpcmVariant::Rounded);
    EXPECT_EQ(ChooseVariant(codes.data(), 2 * LevelWindow - 1), AdpcmVariant::Dialogic);
}

TEST(VariantChoice, WindowsCountClampsAndLevelsAfterTheLead)
{
    // 0x77 climbs to the top at once and stays there.
    const Bytes top(3 * MeasureWindow + 100, 0x77);
    std::vector<WindowLevels> levels(3);
    MeasureWindows(top.data(), top.size(), 100, AdpcmVariant::Dialogic, MeasureWindow, levels.data());
    for (const WindowLevels& w : levels) {
        EXPECT_EQ(w.clamps, 2 * static_cast<int>(MeasureWindow));
        EXPECT_EQ(w.sum, 2047 * 2 * static_cast<int>(MeasureWindow));
    }
    // Silence: the level stays within a step of the middle and never reaches a limit.
    const Bytes silence(2 * LevelWindow, 0x08);
    MeasureWindows(silence.data(), silence.size(), 0, AdpcmVariant::Rounded, LevelWindow, levels.data());
    EXPECT_EQ(levels[0].clamps, 0);
    EXPECT_EQ(levels[1].clamps, 0);
    EXPECT_LE(std::abs(levels[1].sum), 2 * static_cast<int>(LevelWindow) * 2);
}

} // namespace
