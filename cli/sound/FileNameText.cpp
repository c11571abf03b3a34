/*
 * Converts a name in one walk over its bytes: a helper measures the sequence at the current
 * position, and the loop converts that many bytes or, on 0, escapes a single byte and tries again
 * at the next.
 */
#include "FileNameText.h"

namespace cli {

namespace {

// The length of the valid UTF-8 sequence at text (of left bytes), or 0 when it is not one.
int utf8Sequence(const unsigned char* text, size_t left)
{
    const unsigned char lead = text[0];
    int length;
    char32_t least;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, least = 0x10000;
    else return 0;
    if (left < static_cast<size_t>(length)) return 0;
    // Keeps the lead's payload bits: for length 3 the mask is 0x0F, so 0xE2 leaves 2.
    char32_t code = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (text[i] & 0x3F);
    }
    // Refuses overlong forms: E0 80 80 decodes to 0, below the 0x800 that three bytes need.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

} // namespace

QString fileNameText(const std::string& bytes)
{
    const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    QString name;
    for (size_t at = 0; at < size;) {
        const int length = utf8Sequence(text + at, size - at);
        if (length == 0) {
            // ASCII never gets here, so the unit lies in 0xDC80 to 0xDCFF.
            name += QChar(static_cast<char16_t>(0xDC00 + text[at]));
            ++at;
            continue;
        }
        name += QString::fromUtf8(reinterpret_cast<const char*>(text + at), length);
        at += static_cast<size_t>(length);
    }
    return name;
}

} // namespace cli
