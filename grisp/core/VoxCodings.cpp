/*
 * Holds the constant table of codings and the searches over it, by kind, by exact name or by
 * extension, together with the arithmetic between bytes and samples. The spans and pointers handed
 * out refer to static data, so they stay valid and nobody frees them.
 */
#include "VoxCodings.h"

#include "Gsm.h"

#include <array>

namespace grisp {

namespace {

// The table's spans point into these arrays, so they must outlive it. ADPCM and PCM share one, so
// an extension alone need not settle the coding.
constexpr std::string_view kVox[] = {"vox"};
constexpr std::string_view kUlaw[] = {"ul", "ulaw"};
constexpr std::string_view kAlaw[] = {"al", "alaw"};
constexpr std::string_view kSln[] = {"sln", "raw"};
constexpr std::string_view kGsm[] = {"gsm"};

// An 8-bit sample s counts as (s - 128) * 256 here, so 255 gives 127 * 256 = 32512.
constexpr std::array<VoxCoding, 6> kCodings{{
    // 8-bit samples 0 and 255; G.711's outermost codes; the 16-bit range.
    {VoxKind::Adpcm, "adpcm", "Adpcm", "ADPCM", kVox, 8, -32768, 32512},
    {VoxKind::Pcm, "pcm", "Pcm", "PCM", kVox, 8, -32768, 32512},
    {VoxKind::Ulaw, "ulaw", "Mulaw", "mu-law", kUlaw, 16, -32124, 32124},
    {VoxKind::Alaw, "alaw", "Alaw", "A-law", kAlaw, 16, -32256, 32256},
    {VoxKind::Sln, "sln", "Linear16", "16-bit linear", kSln, 16, -32768, 32767},
    {VoxKind::Gsm, "gsm", "Gsm", "GSM 06.10", kGsm, 16, -32768, 32767},
}};

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only a is lowered; b must already be lower case, as the table's extensions are.
bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != b[i]) return false;
    return true;
}

} // namespace

std::span<const VoxCoding> voxCodings()
{
    return kCodings;
}

const VoxCoding* codingOf(VoxKind kind)
{
    for (const VoxCoding& coding : kCodings)
        if (coding.kind == kind) return &coding;
    return nullptr;
}

const VoxCoding* codingNamed(std::string_view name)
{
    for (const VoxCoding& coding : kCodings)
        if (coding.name == name) return &coding;
    return nullptr;
}

bool hasExtension(const VoxCoding& coding, std::string_view extension)
{
    for (std::string_view own : coding.extensions)
        if (equalIgnoringCase(extension, own)) return true;
    return false;
}

// An ADPCM byte holds two 4-bit samples. For GSM the division comes first to drop a partial frame:
// 100 bytes are 3 frames of 33, so 480 samples.
uint64_t samplesIn(uint64_t bytes, VoxKind kind)
{
    switch (kind) {
    case VoxKind::Adpcm: return 2 * bytes;
    case VoxKind::Sln: return bytes / 2;
    case VoxKind::Gsm: return bytes / GsmFrameBytes * GsmFrameSamples;
    default: return bytes;
    }
}

uint64_t wholeBytes(uint64_t bytes, VoxKind kind)
{
    switch (kind) {
    case VoxKind::Sln: return bytes - bytes % 2;
    case VoxKind::Gsm: return bytes - bytes % GsmFrameBytes;
    default: return bytes;
    }
}

} // namespace grisp
