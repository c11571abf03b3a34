// Helpers for tests on real files in plain C++, without Qt: a private temporary folder, whole-file
// reads and writes, the count of open descriptors, and WAV files built byte by byte. Bytes are
// held in std::string.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace plainfiles {

using Bytes = std::string;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "grisp-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        folder_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// The file's bytes, or nothing when it cannot be read.
inline std::optional<Bytes> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) std::abort();
}

inline bool exists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

inline int openDescriptors()
{
    int count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return count;
}

inline Bytes bytes(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

inline Bytes le16(unsigned v)
{
    return bytes({int(v & 0xFF), int((v >> 8) & 0xFF)});
}

inline Bytes le32(uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

inline Bytes chunk(const char* id, const Bytes& data)
{
    Bytes out = Bytes(id, 4) + le32(static_cast<uint32_t>(data.size())) + data;
    if (data.size() & 1) out.push_back('\0');
    return out;
}

// The 16 bytes of a plain format chunk, followed by extra.
inline Bytes format(unsigned tag, unsigned channels, unsigned bits, const Bytes& extra = {}, uint32_t rate = 8000)
{
    const unsigned align = channels * ((bits + 7) / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits) + extra;
}

// The extra part of an extensible format chunk whose subformat begins with subtag.
inline Bytes extensible(unsigned subtag, unsigned validBits)
{
    return le16(22) + le16(validBits) + le32(0) + le16(subtag)
        + bytes({0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
}

inline Bytes riff(const Bytes& chunks, const char* form = "WAVE")
{
    return Bytes("RIFF", 4) + le32(static_cast<uint32_t>(chunks.size() + 4)) + Bytes(form, 4) + chunks;
}

inline Bytes wav(const Bytes& fmt, const Bytes& data)
{
    return riff(chunk("fmt ", fmt) + chunk("data", data));
}

// An 8-bit mono PCM WAV file at 8000 per second with these samples.
inline Bytes wav8(const Bytes& samples)
{
    return wav(format(1, 1, 8), samples);
}

inline uint32_t field32(const Bytes& file, size_t offset)
{
    const auto* p = reinterpret_cast<const uint8_t*>(file.data() + offset);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline unsigned field16(const Bytes& file, size_t offset)
{
    const auto* p = reinterpret_cast<const uint8_t*>(file.data() + offset);
    return p[0] | p[1] << 8;
}

} // namespace plainfiles
