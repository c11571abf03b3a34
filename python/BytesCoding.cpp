#include "BytesCoding.h"

#include "ByteFile.h"
#include "Conversions.h"
#include "ScratchFolder.h"
#include "WavReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace grisp::python {

namespace {

constexpr const char* VoxName = "data.vox";
constexpr const char* WavName = "samples.wav";
// The most data a WAV file's sizes can count: the RIFF size counts them and 36 header bytes.
constexpr uint64_t MostWavData = 0xFFFFFFFFu - wav::RiffSizeOverData;

// The result with the scratch file's name taken out: it is the caller's data, not a file of theirs.
Result aboutData(const Result& result, const ScratchFolder& scratch)
{
    const bool scratchFile = result.file().rfind(scratch.path(""), 0) == 0;
    const std::string file = scratchFile ? std::string() : result.file();
    switch (result.kind()) {
    case Result::Kind::Ok:
        return result.text().empty() ? Result::success() : Result::warning(result.text(), file);
    case Result::Kind::Input:
        return Result::input(result.text(), file).withDetail(result.detail());
    case Result::Kind::InOut:
        return Result::inOut(result.code(), result.text(), file).withDetail(result.detail());
    }
    return result;
}

// Where the samples start in the WAV file a conversion wrote: after its 44-byte RIFF header, or
// the longer RF64 one it writes for data past RIFF's 4 GiB.
size_t samplesAt(const ScratchFolder& scratch)
{
    std::vector<uint8_t> head;
    scratch.read(WavName, 0, head, 4);
    return head.size() == 4 && std::equal(head.begin(), head.end(), "RF64") ? wav::Rf64HeaderSize : wav::HeaderSize;
}

// Runs step with a scratch folder, turning a failure of the folder's own files into a Result
// that names the folder they are made in (TMPDIR, say, full or missing).
template <class Step>
Result withScratch(Step&& step)
{
    try {
        const ScratchFolder scratch;
        return aboutData(step(scratch), scratch);
    } catch (const EInOutError& error) {
        return Result::inOut(error.ErrorCode(), error.what(), ScratchFolder::parent());
    }
}

} // namespace

Result guessBytes(const uint8_t* data, size_t size, VoxGuess& guess)
{
    return withScratch([&](const ScratchFolder& scratch) {
        return classifyVox(scratch.write(VoxName, {{data, size}}), guess);
    });
}

Result decodeBytes(const uint8_t* data, size_t size, VoxToWavOptions options, std::vector<int16_t>& samples)
{
    options.bits = 16;
    return withScratch([&](const ScratchFolder& scratch) {
        const Result result = convertVoxToWav(scratch.write(VoxName, {{data, size}}), scratch.path(WavName), options);
        if (!result) return result;
        std::vector<uint8_t> bytes;
        scratch.read(WavName, samplesAt(scratch), bytes);
        samples.resize(bytes.size() / 2);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
        } else {
            for (size_t k = 0; k < samples.size(); ++k)
                samples[k] = static_cast<int16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
        }
        return result;
    });
}

Result encodeSamples(const int16_t* samples, size_t count, const WavToVoxOptions& options, std::vector<uint8_t>& bytes)
{
    return withScratch([&](const ScratchFolder& scratch) {
        // Sizes past a WAV file's 32-bit fields are left to the streaming placeholders, which the
        // reader takes as "to the end of the file".
        const uint64_t dataBytes = 2 * static_cast<uint64_t>(count);
        uint8_t header[wav::HeaderSize];
        wav::makeHeader(header, 8000,
                        dataBytes <= MostWavData ? std::optional<uint64_t>(dataBytes) : std::nullopt, 16);
        std::vector<uint8_t> swapped; // the samples little-endian, where the machine is not
        const void* data = samples;
        if constexpr (std::endian::native != std::endian::little) {
            swapped.resize(dataBytes);
            for (size_t k = 0; k < count; ++k) {
                const auto value = static_cast<uint16_t>(samples[k]);
                swapped[2 * k] = static_cast<uint8_t>(value);
                swapped[2 * k + 1] = static_cast<uint8_t>(value >> 8);
            }
            data = swapped.data();
        }
        const std::string wavFile = scratch.write(WavName, {{header, sizeof header}, {data, dataBytes}});
        const Result result = convertWavToVox(wavFile, scratch.path(VoxName), options);
        if (result) scratch.read(VoxName, 0, bytes);
        return result;
    });
}

} // namespace grisp::python
