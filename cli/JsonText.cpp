/*
 * Builds a JSON string in one pass over the bytes. jsonString() escapes or copies ASCII itself and
 * asks sequenceAt() about bytes from 0x80 up: a valid UTF-8 sequence is copied whole, otherwise
 * one byte is escaped and the scan resumes at the next.
 */
#include "JsonText.h"

#include <cstdio>

namespace cli {

namespace {

// The length of the valid UTF-8 sequence at text[at], or 0 when there is none.
size_t sequenceAt(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length;
    unsigned least;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, least = 0x10000;
    else return 0;
    if (at + length > text.size()) return 0;
    // The mask drops the lead byte's length bits. C3 A9 has length 2, so the mask is 0x1F and the
    // value becomes 3 << 6 | 0x29 = 0xE9.
    unsigned value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        value = value << 6 | (byte(at + i) & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
    return length;
}

} // namespace

std::string jsonString(const std::string& bytes)
{
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        char escaped[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const size_t length = sequenceAt(bytes, i)) {
            out.append(bytes, i, length);
            i += length;
            continue;
        } else {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        ++i;
    }
    return out + "\"";
}

} // namespace cli
