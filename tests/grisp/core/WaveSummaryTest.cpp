// The waveform's summary: the columns of a file as it plays, computed without Qt, kept for a new
// width, and dropped when the request is cancelled.
#include "CoreFixture.h"
#include "WaveSummary.h"

#include <algorithm>

namespace {

using namespace coretest;
using grisp::VoxKind;
using grisp::WaveColumn;
using grisp::WaveSummary;

const auto never = [] { return false; };

// The columns a view of width pixels draws for these 8-bit levels, worked out by hand.
std::vector<WaveColumn> expected(const std::vector<uint8_t>& levels, int width)
{
    std::vector<WaveColumn> columns(static_cast<size_t>(width));
    const auto n = int64_t(levels.size());
    for (int c = 0; c < width; ++c) {
        const int64_t from = int64_t(c) * n / width;
        const int64_t to = std::min(std::max(int64_t(c + 1) * n / width, from + 1), n);
        for (int64_t i = from; i < to; ++i) columns[size_t(c)].add(levels[size_t(i)]);
    }
    return columns;
}

void expectSame(const std::vector<WaveColumn>& got, const std::vector<WaveColumn>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t c = 0; c < got.size(); ++c) {
        EXPECT_EQ(got[c].empty, want[c].empty) << "column " << c;
        if (want[c].empty) continue;
        EXPECT_EQ(got[c].low, want[c].low) << "column " << c;
        EXPECT_EQ(got[c].high, want[c].high) << "column " << c;
        EXPECT_EQ(got[c].clipped, want[c].clipped) << "column " << c;
    }
}

class WaveSummaryTest : public CoreTest {};

// PCM and ADPCM as they play, at widths wider and narrower than the file; the second width comes
// from the samples kept, the same as from the file; both reconstructions of ADPCM.
TEST_F(WaveSummaryTest, ColumnsAreTheDecodedSamplesSharedOutAcrossTheWidth)
{
    Bytes data = pattern(5000);
    data[100] = char(0);   // a clipped PCM sample
    data[4000] = char(255);
    writeFile(path("f.vox"), data);
    const std::vector<uint8_t> pcm(data.begin(), data.end());
    const Bytes adpcmBytes = decoded(data);
    const std::vector<uint8_t> adpcm(adpcmBytes.begin(), adpcmBytes.end());
    const Samples16 rounded16 = decoded16(data, AdpcmVariant::Rounded);
    std::vector<uint8_t> rounded(rounded16.size());
    for (size_t i = 0; i < rounded.size(); ++i) rounded[i] = uint8_t((rounded16[i] + 32768) >> 8);
    struct Case {
        VoxKind kind;
        AdpcmVariant variant;
        const std::vector<uint8_t>& levels;
    };
    for (const Case& c : {Case{VoxKind::Pcm, AdpcmVariant::Dialogic, pcm}, Case{VoxKind::Adpcm, AdpcmVariant::Dialogic, adpcm},
                          Case{VoxKind::Adpcm, AdpcmVariant::Rounded, rounded}}) {
        WaveSummary summary;
        for (int width : {270, 12000, 33}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << ", width " << width);
            const auto columns = summary.summarize(path("f.vox"), c.kind, c.variant, width, never);
            ASSERT_TRUE(columns);
            EXPECT_EQ(columns->samples, int64_t(c.levels.size()));
            expectSame(columns->columns, expected(c.levels, width));
        }
    }
}

// A request cancelled while it decodes gives nothing, and leaves nothing half kept: the next
// request for the same file decodes it whole.
TEST_F(WaveSummaryTest, ACancelledRequestGivesNothingAndTheNextOneIsWhole)
{
    const Bytes data = pattern(300000);
    writeFile(path("long.vox"), data);
    WaveSummary summary;
    int asked = 0;
    EXPECT_FALSE(summary.summarize(path("long.vox"), VoxKind::Pcm, AdpcmVariant::Dialogic, 100,
                                   [&] { return ++asked > 3; }));
    EXPECT_GT(asked, 3);
    const auto columns = summary.summarize(path("long.vox"), VoxKind::Pcm, AdpcmVariant::Dialogic, 100, never);
    ASSERT_TRUE(columns);
    EXPECT_EQ(columns->samples, int64_t(data.size()));
    expectSame(columns->columns, expected(std::vector<uint8_t>(data.begin(), data.end()), 100));
}

// A file that cannot be read draws as empty; a file changed since it was kept is read again.
TEST_F(WaveSummaryTest, AMissingFileIsEmptyAndAChangedOneIsReadAgain)
{
    WaveSummary summary;
    const auto missing = summary.summarize(path("none.vox"), VoxKind::Pcm, AdpcmVariant::Dialogic, 10, never);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->samples, 0);
    EXPECT_TRUE(std::all_of(missing->columns.begin(), missing->columns.end(), [](const WaveColumn& c) { return c.empty; }));

    writeFile(path("f.vox"), Bytes(1000, char(128)));
    ASSERT_EQ(summary.summarize(path("f.vox"), VoxKind::Pcm, AdpcmVariant::Dialogic, 10, never)->samples, 1000);
    writeFile(path("f.vox"), Bytes(1500, char(128)));
    EXPECT_EQ(summary.summarize(path("f.vox"), VoxKind::Pcm, AdpcmVariant::Dialogic, 10, never)->samples, 1500);
}

} // namespace
