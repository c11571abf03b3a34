// Prints what the file-kind guess weighs in each file named, one tab-separated line a file: its
// size, the bytes judged, the GSM mark, the share of text, the bits a byte costs under each
// reading, and the ADPCM readings' share of samples at the predictor's limits (over the windows
// that sound), and the level's spread under each reconstruction as --variant auto weighs it. For
// tuning and for looking into a wrong guess; bench/kind-corpora.py measures the guess itself.
#include "ByteFile.h"
#include "GsmSignature.h"
#include "ReadingCost.h"
#include "TextShare.h"
#include "VariantChoice.h"
#include "VoxExcerpt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using grisp::Reading;

namespace {

bool quietByte(uint8_t b)
{
    switch (b) {
    case 0x00: case 0x80: case 0x08: case 0x88: case 0x7F: case 0x81: case 0xFF: case 0x7E: case 0xFE:
    case 0xD5: case 0x55: case 0xD4: case 0x54:
        return true;
    default:
        return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::printf("file\tsize\tbytes\tgsm\ttext\tPCM\tULAW\tALAW\tSLN\tADPCMD\tADPCMR\tclampD\tclampR\tsounding\tspreadD\tspreadR\n");
    for (int a = 1; a < argc; ++a) {
        ByteFile file = ByteFile::openExisting(argv[a], ByteFile::Access::ReadOnly);
        const int64_t size = file.regularSize();
        const grisp::VoxExcerpt excerpt = grisp::VoxExcerpt::read(file);
        double bits[grisp::ReadingCount] = {};
        double clamps[grisp::ReadingCount] = {};
        size_t bytes = 0, sounding = 0;
        for (int r = 0; r < grisp::ReadingCount; ++r) {
            size_t counted = 0, loud = 0;
            int64_t clamped = 0;
            for (const CodeStretch& s : excerpt.codeStretches()) {
                grisp::ReadingCost cost(static_cast<Reading>(r));
                cost.lead(s.data, s.lead);
                for (size_t at = s.lead; at < s.size; at += 512) {
                    const size_t n = std::min<size_t>(512, s.size - at);
                    const int64_t before = cost.clamps();
                    bits[r] += std::min(cost.window(s.data + at, n), 8.0 * static_cast<double>(n));
                    counted += n;
                    const size_t quiet = static_cast<size_t>(std::count_if(s.data + at, s.data + at + n, quietByte));
                    if (2 * quiet < n) {
                        loud += n;
                        clamped += cost.clamps() - before;
                    }
                }
            }
            bytes = counted;
            sounding = loud;
            clamps[r] = 100.0 * static_cast<double>(clamped) / static_cast<double>(2 * loud + 1);
        }
        const char* base = std::strrchr(argv[a], '/');
        std::printf("%s\t%lld\t%zu\t%d\t%.3f", base ? base + 1 : argv[a], static_cast<long long>(size), bytes,
                    grisp::looksLikeGsm(excerpt.start.data(), excerpt.start.size()) ? 1 : 0,
                    grisp::textShare(excerpt.start.data(), excerpt.start.size()));
        for (const double b : bits) std::printf("\t%.3f", bytes ? b / static_cast<double>(bytes) : 0.0);
        std::printf("\t%.2f\t%.2f\t%zu", clamps[4], clamps[5], sounding);
        // The level's spread under each reconstruction, as --variant auto weighs it.
        const std::vector<CodeStretch> stretches = excerpt.variantStretches();
        size_t held = 0;
        for (const CodeStretch& s : stretches) held += s.size - std::min(s.lead, s.size);
        const size_t window = grisp::LevelWindowFor(held);
        std::printf("\t%.4g\t%.4g\n", grisp::LevelSpread(stretches.data(), stretches.size(), grisp::AdpcmVariant::Dialogic, window),
                    grisp::LevelSpread(stretches.data(), stretches.size(), grisp::AdpcmVariant::Rounded, window));
    }
}
