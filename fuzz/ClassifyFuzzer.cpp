// Fuzz target for the file-kind guess and VoxToWav: the input is written to a real file, guessed
// with Classify and converted to WAV in guessing mode and as each kind.
//
// Checked for every input, besides the sanitizers' own checks:
// - Classify says RIFF exactly for a file that begins with "RIFF"; otherwise the kind follows the
//   sum of neighbour differences over the first 1024 bytes (PCM up to 40000; ADPCM for a shorter
//   file);
// - in guessing mode a RIFF file shows "Input file is not a dialogic kind VOX" and creates
//   nothing; any other file converts as the kind the guess gave;
// - a WAV file written holds the 44-byte header with the rate and the sizes of what follows it, and
//   after it the input itself (PCM) or the reference decoding of the whole input (ADPCM);
// - every file the guess or the conversion opened is closed again.
#include "Adpcm.h"
#include "AdpcmReference.h"
#include "Dialogs.h"
#include "FuzzCheck.h"
#include "FuzzWorkspace.h"
#include "TGrisper.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Context {
    FuzzWorkspace workspace{"grisp-fuzz-vox"};
    platform::MessageRecorder messages;
    TGrisper grisper;
    QString input = QString::fromStdString(workspace.path("in.vox").string());
    QString output = QString::fromStdString(workspace.path("out.wav").string());
    long runs = 0;
};

Context& context()
{
    static Context c;
    return c;
}

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

playmodes expectedKind(const uint8_t* data, size_t size)
{
    if (size < 1024) return VT_ADPCM;
    int64_t sum = 0;
    for (size_t i = 0; i + 1 < 1024; ++i) sum += data[i] > data[i + 1] ? data[i] - data[i + 1] : data[i + 1] - data[i];
    return sum <= 40000 ? VT_PCM : VT_ADPCM;
}

// Any 32-bit rate is stored as it is; the input picks one so that odd values get written too.
int32_t rateFor(const uint8_t* data, size_t size)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size && i < 16; ++i) hash = (hash ^ data[i]) * 16777619u;
    static const int32_t common[] = {8000, 6000, 11025, 0, -1};
    return hash % 2 ? common[hash / 2 % 5] : static_cast<int32_t>(hash);
}

void checkWav(const Bytes& wav, const uint8_t* data, size_t size, playmodes kind, int32_t rate)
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
    if (kind == VT_PCM) {
        FUZZ_CHECK(total == size && std::equal(wav.begin() + 44, wav.end(), data));
    } else {
        Bytes decoded(2 * size);
        AdpcmState state;
        reference::DecodeBlock(data, decoded.data(), state, static_cast<int32_t>(size));
        FUZZ_CHECK(total == 2 * size && std::equal(wav.begin() + 44, wav.end(), decoded.begin()));
    }
}

std::optional<Bytes> convert(Context& c, playmodes mode, int32_t rate)
{
    c.workspace.remove("out.wav");
    c.grisper.setVoxType(mode);
    c.grisper.VoxToWav(c.input, c.output, rate);
    return c.workspace.read("out.wav");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    context();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Context& c = context();
    c.workspace.write("in.vox", data, size);
    const bool riff = size >= 4 && std::memcmp(data, "RIFF", 4) == 0;
    const int32_t rate = rateFor(data, size);

    playmodes kind = static_cast<playmodes>(0xEE);
    FUZZ_CHECK(c.grisper.Classify(c.input, kind) == !riff);
    FUZZ_CHECK(riff ? kind == static_cast<playmodes>(0xEE) : kind == expectedKind(data, size));

    const std::optional<Bytes> guessed = convert(c, VT_EURISTIC, rate);
    const QStringList shown = std::exchange(c.messages.messages, {});
    if (riff) {
        FUZZ_CHECK(shown == QStringList{"Input file is not a dialogic kind VOX"} && !guessed);
    } else {
        FUZZ_CHECK(shown.isEmpty() && guessed);
        checkWav(*guessed, data, size, kind, rate);
    }
    // The other kind (both kinds for a RIFF file), forced.
    for (playmodes forced : {VT_ADPCM, VT_PCM}) {
        if (!riff && forced == kind) continue;
        const std::optional<Bytes> wav = convert(c, forced, rate);
        FUZZ_CHECK(std::exchange(c.messages.messages, {}).isEmpty() && wav);
        checkWav(*wav, data, size, forced, rate);
    }

    // Looking at the open descriptors costs a directory read, so only now and then; a file left
    // open by one conversion shows whenever it is looked for.
    if (++c.runs % 64 == 0) FUZZ_CHECK(c.workspace.openFiles() == 0);
    return 0;
}
