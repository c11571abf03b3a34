/*
 * Walks the bytes once, counting those that are printable ASCII, common white space or part of a
 * UTF-8 sequence, and divides by the size; empty input gives 0.
 */
#include "TextShare.h"

namespace grisp {

namespace {

// The length of the UTF-8 sequence that starts at bytes, or 0.
size_t sequenceAt(const uint8_t* bytes, size_t left)
{
    const uint8_t b = bytes[0];
    const size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || b == 0xC0 || b == 0xC1 || length > left) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((bytes[k] & 0xC0) != 0x80) return 0;
    return length;
}

} // namespace

double textShare(const uint8_t* bytes, size_t size)
{
    if (size == 0) return 0;
    size_t text = 0;
    for (size_t at = 0; at < size;) {
        const uint8_t b = bytes[at];
        if ((b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r' || b == '\f') {
            ++text;
            ++at;
        } else if (const size_t n = sequenceAt(bytes + at, size - at)) {
            text += n;
            at += n;
        } else {
            // Skips only one byte, so the next is judged afresh: C3 41 counts the 41 and gives
            // 0.5.
            ++at;
        }
    }
    return static_cast<double>(text) / static_cast<double>(size);
}

} // namespace grisp
