/*
 * Handles file names purely as UTF-16 text, without touching the file system.
 */
#include "FileNames.h"

#include <QStringView>

QString ChangeFileExt(const QString& name, const QString& extension)
{
    const qsizetype separator = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // With neither dot nor slash both are -1, so the extension is appended; in "a.b/c" the dot
    // precedes the slash, so it is too.
    if (dot > separator) return name.left(dot) + extension;
    return name + extension;
}

std::string fileNameBytes(const QString& name)
{
    std::string bytes;
    for (qsizetype at = 0; at < name.size(); ++at) {
        const char16_t unit = name[at].unicode();
        // A lone 0xDC80..0xDCFF stands for the byte that was not UTF-8.
        const bool paired = at > 0 && name[at - 1].isHighSurrogate();
        if (unit >= 0xDC80 && unit <= 0xDCFF && !paired) {
            bytes += static_cast<char>(unit - 0xDC00);
            continue;
        }
        qsizetype end = at + 1;
        if (QChar::isHighSurrogate(unit) && end < name.size() && name[end].isLowSurrogate()) ++end;
        bytes += QStringView(name).mid(at, end - at).toUtf8().toStdString();
        // The loop's ++at then lands on end, so a surrogate pair is encoded once.
        at = end - 1;
    }
    return bytes;
}
