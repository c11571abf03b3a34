// The choice of reconstruction: codes made for one reconstruction and decoded the other way drift
// at very low frequencies; decoded the right way their level stays steady.
#include "Adpcm.h"
#include "VariantChoice.h"
#include "VoiceLike.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

using testsignals::voiceLike;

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

// Speech whose level is shifted while it sounds, between digital silences: the silent levels sit
// away from the sounding ones by the shift, a step both reconstructions share, which must not
// decide (as it did in these cases when the quiet levels counted).
TEST(VariantChoice, SpeechWithAnOffsetBetweenSilences)
{
    struct Case {
        int offset;    // in 8-bit steps, while the speech sounds
        size_t speech; // samples of each of the two utterances
        size_t lead;   // samples of silence before the first
        uint32_t seed;
    };
    const Case cases[] = {
        {-40, 24000, 0, 2}, {-40, 24000, 8000, 2}, {-40, 40000, 8000, 2},
        {40, 8000, 8000, 3}, {40, 24000, 0, 1},    {40, 16000, 8000, 4},
    };
    for (const Case& c : cases) {
        Bytes samples(c.lead, 128);
        for (uint32_t utterance = 0; utterance < 2; ++utterance) {
            for (const uint8_t v : voiceLike(c.speech, c.seed * 10 + utterance))
                samples.push_back(static_cast<uint8_t>(std::clamp(v + c.offset, 0, 255)));
            samples.insert(samples.end(), 4000, 128);
        }
        for (AdpcmVariant made : {AdpcmVariant::Dialogic, AdpcmVariant::Rounded}) {
            const Bytes codes = encoded(samples, made);
            EXPECT_EQ(ChooseVariant(codes.data(), codes.size()), made)
                << "offset " << c.offset << ", " << c.speech << " samples after " << c.lead << ", seed " << c.seed
                << ", made " << (made == AdpcmVariant::Rounded ? "rounded" : "dialogic");
        }
    }
}

TEST(VariantChoice, EqualEvidenceIsDialogic)
{
    const Bytes silence = encoded(Bytes(50000, 128), AdpcmVariant::Rounded);
    EXPECT_EQ(ChooseVariant(silence.data(), silence.size()), AdpcmVariant::Dialogic);
    EXPECT_EQ(ChooseVariant(static_cast<const uint8_t*>(nullptr), 0), AdpcmVariant::Dialogic);
    // Shorter than two of the shortest windows: nothing to compare.
    const Bytes codes = encoded(voiceLike(20000, 4), AdpcmVariant::Rounded);
    const size_t shortest = LevelWindowFor(0);
    EXPECT_EQ(ChooseVariant(codes.data(), 2 * shortest - 1), AdpcmVariant::Dialogic);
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
