// Small helpers shared by the tests on real files: reading and writing whole files, counting open
// descriptors, recording messages, and building WAV files byte by byte.
#pragma once

#include "Dialogs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>

namespace testfiles {

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

inline int openDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

inline QByteArray le16(unsigned v)
{
    return bytes({int(v & 0xFF), int((v >> 8) & 0xFF)});
}

inline QByteArray le32(uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

inline QByteArray chunk(const char* id, const QByteArray& data)
{
    QByteArray out = QByteArray(id, 4) + le32(static_cast<uint32_t>(data.size())) + data;
    if (data.size() & 1) out.append('\0');
    return out;
}

// The 16 bytes of a plain format chunk, followed by extra.
inline QByteArray format(unsigned tag, unsigned channels, unsigned bits, const QByteArray& extra = {})
{
    const unsigned align = channels * ((bits + 7) / 8);
    return le16(tag) + le16(channels) + le32(8000) + le32(8000 * align) + le16(align) + le16(bits) + extra;
}

// The extra part of an extensible format chunk whose subformat begins with subtag.
inline QByteArray extensible(unsigned subtag, unsigned validBits)
{
    return le16(22) + le16(validBits) + le32(0) + le16(subtag)
        + bytes({0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
}

inline QByteArray riff(const QByteArray& chunks, const char* form = "WAVE")
{
    return QByteArray("RIFF", 4) + le32(static_cast<uint32_t>(chunks.size() + 4)) + QByteArray(form, 4) + chunks;
}

inline QByteArray wav(const QByteArray& fmt, const QByteArray& data)
{
    return riff(chunk("fmt ", fmt) + chunk("data", data));
}

// An 8-bit mono PCM WAV file at 8000 per second with these samples.
inline QByteArray wav8(const QByteArray& samples)
{
    return wav(format(1, 1, 8), samples);
}

inline uint32_t field32(const QByteArray& file, int offset)
{
    const auto* p = reinterpret_cast<const uint8_t*>(file.constData() + offset);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline unsigned field16(const QByteArray& file, int offset)
{
    const auto* p = reinterpret_cast<const uint8_t*>(file.constData() + offset);
    return p[0] | p[1] << 8;
}

using platform::MessageRecorder;

} // namespace testfiles
