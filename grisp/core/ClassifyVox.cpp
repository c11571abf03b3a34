#include "ClassifyVox.h"

#include "ByteFile.h"
#include "ErrorSite.h"
#include "UnitState.h"

#include <cstring>

namespace grisp {

namespace {

VoxGuess guessFile(const std::string& path)
{
    uint8_t* const block = unitState().BlockBuffer;
    constexpr int blockSize = static_cast<int>(sizeof UnitState::BlockBuffer);
    ByteFile file = ByteFile::openExisting(path, ByteFile::Access::ReadOnly);
    const int n = file.read(block, blockSize);
    // Only bytes really read take part: a short file never tests as RIFF on stale contents.
    if (n >= 4 && std::memcmp(block, "RIFF", 4) == 0) {
        file.close();
        return VoxGuess::Riff;
    }
    // Neighbouring PCM samples differ little; ADPCM codes jump about.
    int32_t sum = 2147483647;
    if (n == blockSize) {
        sum = 0;
        for (int i = 0; i + 1 < n; ++i) {
            const int d = block[i] - block[i + 1];
            sum += d < 0 ? -d : d;
        }
    }
    file.close();
    return sum <= 40000 ? VoxGuess::Pcm : VoxGuess::Adpcm;
}

} // namespace

Result classifyVox(const std::string& path, VoxGuess& guess)
{
    try {
        guess = guessFile(path);
    } catch (const EInOutError& error) {
        return ErrorSite(path).failure(error);
    }
    return Result::success();
}

} // namespace grisp
