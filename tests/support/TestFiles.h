// Small helpers shared by the tests on real files, on Qt types: reading and writing whole files,
// counting open descriptors, recording messages, and building WAV files byte by byte.
#pragma once

#include "Dialogs.h"
#include "PlainFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The file a recording into target is writing now: its hidden file beside the target
// (".NAME.grisp-..."), or the target itself once the recording has put it in place.
inline QString recordingFile(const QString& target)
{
    const QFileInfo info(target);
    const QStringList hidden = info.dir().entryList({QStringLiteral(".") + info.fileName() + QStringLiteral(".grisp-*")},
                                                    QDir::Files | QDir::Hidden, QDir::Time);
    return hidden.isEmpty() ? target : info.dir().filePath(hidden.first());
}

inline QByteArray readRecording(const QString& target)
{
    return readAll(recordingFile(target));
}

inline int openDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// The WAV builders of PlainFiles.h, on QByteArray.
inline QByteArray toQt(const plainfiles::Bytes& b) { return QByteArray::fromStdString(b); }

inline QByteArray bytes(std::initializer_list<int> values) { return toQt(plainfiles::bytes(values)); }
inline QByteArray le16(unsigned v) { return toQt(plainfiles::le16(v)); }
inline QByteArray le32(uint32_t v) { return toQt(plainfiles::le32(v)); }
inline QByteArray chunk(const char* id, const QByteArray& data) { return toQt(plainfiles::chunk(id, data.toStdString())); }

inline QByteArray format(unsigned tag, unsigned channels, unsigned bits, const QByteArray& extra = {},
                         uint32_t rate = 8000)
{
    return toQt(plainfiles::format(tag, channels, bits, extra.toStdString(), rate));
}

inline QByteArray extensible(unsigned subtag, unsigned validBits) { return toQt(plainfiles::extensible(subtag, validBits)); }
inline QByteArray riff(const QByteArray& chunks, const char* form = "WAVE")
{
    return toQt(plainfiles::riff(chunks.toStdString(), form));
}
inline QByteArray wav(const QByteArray& fmt, const QByteArray& data) { return toQt(plainfiles::wav(fmt.toStdString(), data.toStdString())); }
inline QByteArray wav8(const QByteArray& samples) { return toQt(plainfiles::wav8(samples.toStdString())); }
inline uint32_t field32(const QByteArray& file, int offset) { return plainfiles::field32(file.toStdString(), offset); }
inline unsigned field16(const QByteArray& file, int offset) { return plainfiles::field16(file.toStdString(), offset); }

using platform::MessageRecorder;

} // namespace testfiles
