#include "FileNames.h"

QString ChangeFileExt(const QString& name, const QString& extension)
{
    const qsizetype separator = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > separator) return name.left(dot) + extension;
    return name + extension;
}
