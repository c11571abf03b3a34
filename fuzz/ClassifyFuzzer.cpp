// Fuzz target for the core's file-kind guess and VOX to WAV: the input is written to a real file,
// guessed, and converted to WAV in guessing mode and as each kind.
//
// Checked for every input, besides the sanitizers' own checks:
// - the guess says RIFF exactly for a file that begins with "RIFF", and ADPCM for any other file
//   shorter than 64 bytes; a file of ADPCM's smallest steps alone (0x08, 0x88) is ADPCM, one of
//   PCM's silence 0x80 alone is PCM;
// - a file up to what a pipe's guess holds is guessed as its bytes are judged in memory;
// - in guessing mode a RIFF file gives the input result "Input file is not a dialogic kind VOX",
//   bytes of no known kind "Input file is not a voice file of a known kind", and either creates
//   nothing; an ADPCM or PCM guess converts as that kind;
// - a WAV file written holds the 44-byte header with the rate and the sizes of what follows it, and
//   after it the input itself (PCM) or the reference decoding of the whole input (ADPCM);
// - forced as mu-law, A-law or 16-bit linear, the WAV holds 16-bit samples, one per byte (the
//   G.711 tables' values) or per whole pair of bytes, and a linear file of an odd length warns;
//   forced as GSM, it holds 160 samples for each whole 33-byte frame before the first that lacks
//   the signature nibble 0xD, warns when anything was left out, and a file whose first frame
//   lacks it gives the input result "Input file is not GSM 06.10" and creates nothing;
// - every file the guess or the conversion opened is closed again.
#include "Adpcm.h"
#include "AdpcmReference.h"
#include "ClassifyVox.h"
#include "Conversions.h"
#include "FuzzCheck.h"
#include "FuzzWorkspace.h"
#include "LittleEndian.h"
#include "ALaw.h"
#include "Gsm.h"
#include "MuLaw.h"
#include "VoxExcerpt.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

ConversionFiles& targetFiles()
{
    return conversionFiles("grisp-fuzz-vox", "in.vox", "out.wav");
}

namespace {

using Bytes = std::vector<uint8_t>;
using grisp::Result;
using grisp::VoxGuess;
using grisp::VoxKind;
using platform::get16;
using platform::get32;

// What the guess must say whatever else it weighs; nullopt where only the guess itself knows.
std::optional<VoxGuess> knownGuess(const uint8_t* data, size_t size)
{
    if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0) return VoxGuess::Riff;
    if (size < 64) return VoxGuess::Adpcm;
    if (std::all_of(data, data + size, [](uint8_t b) { return b == 0x08 || b == 0x88; })) return VoxGuess::Adpcm;
    if (std::all_of(data, data + size, [](uint8_t b) { return b == 0x80; })) return VoxGuess::Pcm;
    return std::nullopt;
}

// Any 32-bit rate is stored as it is; the input picks one so that odd values get written too.
int32_t rateFor(const uint8_t* data, size_t size)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size && i < 16; ++i) hash = (hash ^ data[i]) * 16777619u;
    static const int32_t common[] = {8000, 6000, 11025, 0, -1};
    return hash % 2 ? common[hash / 2 % 5] : static_cast<int32_t>(hash);
}

void checkWav(const Bytes& wav, const uint8_t* data, size_t size, VoxKind kind, int32_t rate)
{
    FUZZ_CHECK(wav.size() >= 44);
    const uint8_t* h = wav.data();
    const size_t total = wav.size() - 44;
    FUZZ_CHECK(std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVEfmt ", 8) == 0 &&
               std::memcmp(h + 36, "data", 4) == 0);
    FUZZ_CHECK(get32(h + 4) == total + 36 && get32(h + 40) == total);
    FUZZ_CHECK(get32(h + 16) == 16 && get16(h + 20) == 1 && get16(h + 22) == 1);
    FUZZ_CHECK(get32(h + 24) == static_cast<uint32_t>(rate) && get32(h + 28) == static_cast<uint32_t>(rate));
    FUZZ_CHECK(get16(h + 32) == 1 && get16(h + 34) == 8);
    if (kind == VoxKind::Pcm) {
        FUZZ_CHECK(total == size && std::equal(wav.begin() + 44, wav.end(), data));
    } else {
        Bytes decoded(2 * size);
        AdpcmState state;
        reference::DecodeBlock(data, decoded.data(), state, static_cast<int32_t>(size));
        FUZZ_CHECK(total == 2 * size && std::equal(wav.begin() + 44, wav.end(), decoded.begin()));
    }
}

struct Outcome {
    Result result;
    std::optional<Bytes> wav;
};

// The 16-bit WAV of a telephony coding: its header and, where the samples follow from the bytes
// alone (G.711, linear), the samples; GSM's frames are counted.
void checkWideWav(const Outcome& outcome, const uint8_t* data, size_t size, VoxKind kind, int32_t rate)
{
    size_t frames = 0;
    if (kind == VoxKind::Gsm)
        while (frames < size / GsmFrameBytes && data[frames * GsmFrameBytes] >> 4 == 0xD) ++frames;
    if (kind == VoxKind::Gsm && size >= GsmFrameBytes && frames == 0) {
        FUZZ_CHECK(outcome.result.kind() == Result::Kind::Input && !outcome.wav);
        FUZZ_CHECK(outcome.result.text() == "Input file is not GSM 06.10");
        return;
    }
    FUZZ_CHECK(outcome.result.ok() && outcome.wav);
    const Bytes& wav = *outcome.wav;
    FUZZ_CHECK(wav.size() >= 44);
    const uint8_t* h = wav.data();
    const size_t total = wav.size() - 44;
    FUZZ_CHECK(get32(h + 4) == total + 36 && get32(h + 40) == total);
    FUZZ_CHECK(get32(h + 24) == static_cast<uint32_t>(rate) && get16(h + 32) == 2 && get16(h + 34) == 16);
    const size_t samples = kind == VoxKind::Gsm ? frames * GsmFrameSamples : kind == VoxKind::Sln ? size / 2 : size;
    FUZZ_CHECK(total == 2 * samples);
    const bool leftOut = kind == VoxKind::Gsm ? frames * GsmFrameBytes != size : kind == VoxKind::Sln && size % 2;
    FUZZ_CHECK(outcome.result.text().empty() != leftOut);
    if (kind == VoxKind::Gsm) return;
    for (size_t i = 0; i < samples; ++i) {
        const int16_t expected = kind == VoxKind::Ulaw   ? MuLawToLinear[data[i]]
                                 : kind == VoxKind::Alaw ? ALawToLinear[data[i]]
                                                         : static_cast<int16_t>(get16(data + 2 * i));
        FUZZ_CHECK(static_cast<int16_t>(get16(h + 44 + 2 * i)) == expected);
    }
}

Outcome convert(VoxKind kind, int32_t rate)
{
    ConversionFiles& f = targetFiles();
    f.workspace.remove("out.wav");
    Result result = grisp::convertVoxToWav(f.input, f.output, {rate, kind});
    return {std::move(result), f.workspace.read("out.wav")};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConversionFiles& f = targetFiles();
    f.workspace.write("in.vox", data, size);
    const int32_t rate = rateFor(data, size);

    auto guess = static_cast<VoxGuess>(0xEE);
    FUZZ_CHECK(grisp::classifyVox(f.input, guess).ok());
    FUZZ_CHECK(static_cast<uint8_t>(guess) <= static_cast<uint8_t>(VoxGuess::Unknown));
    if (const std::optional<VoxGuess> known = knownGuess(data, size)) FUZZ_CHECK(guess == *known);
    if (size <= grisp::VoxExcerpt::PipeHold)
        FUZZ_CHECK(grisp::judgeVox(grisp::VoxExcerpt::of(Bytes(data, data + size))) == guess);
    const bool riff = guess == VoxGuess::Riff;
    const VoxKind kind = guess == VoxGuess::Pcm ? VoxKind::Pcm : VoxKind::Adpcm;

    const Outcome guessed = convert(VoxKind::Guess, rate);
    if (riff || guess == VoxGuess::Unknown) {
        FUZZ_CHECK(guessed.result.kind() == Result::Kind::Input && !guessed.wav);
        FUZZ_CHECK(guessed.result.text()
                   == (riff ? "Input file is not a dialogic kind VOX" : "Input file is not a voice file of a known kind"));
    } else if (guess == VoxGuess::Adpcm || guess == VoxGuess::Pcm) {
        FUZZ_CHECK(guessed.result.ok() && guessed.wav);
        checkWav(*guessed.wav, data, size, kind, rate);
    }
    // The other kind (both kinds for a RIFF file), forced.
    for (VoxKind forced : {VoxKind::Adpcm, VoxKind::Pcm}) {
        if ((guess == VoxGuess::Adpcm || guess == VoxGuess::Pcm) && forced == kind) continue;
        const Outcome outcome = convert(forced, rate);
        FUZZ_CHECK(outcome.result.ok() && outcome.wav);
        checkWav(*outcome.wav, data, size, forced, rate);
    }
    for (VoxKind forced : {VoxKind::Ulaw, VoxKind::Alaw, VoxKind::Sln, VoxKind::Gsm})
        checkWideWav(convert(forced, rate), data, size, forced, rate);
    f.workspace.checkNothingOpenNowAndThen();
    return 0;
}
