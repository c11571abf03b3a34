/*
 * Keeps a few user settings in one QSettings store, which is opened anew for each call, so the
 * class holds no state of its own. Setters write through setValue(). Most getters go through
 * text(), which turns a missing key into nullopt so callers can tell "never stored" from a stored
 * empty string.
 */
#include "RememberedPlaces.h"

#include <QSettings>

namespace {

// Returned as a temporary; its destructor writes pending changes out, so no setter needs a sync().
QSettings store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("grisp"),
                     QStringLiteral("grisp-demo"));
}

std::optional<QString> text(const char* key)
{
    const QVariant value = store().value(QString::fromLatin1(key));
    if (!value.isValid()) return std::nullopt;
    return value.toString();
}

void setValue(const char* key, const QVariant& value)
{
    store().setValue(QString::fromLatin1(key), value);
}

} // namespace

std::optional<QString> RememberedPlaces::folder() const { return text("folder"); }
void RememberedPlaces::setFolder(const QString& folder) { setValue("folder", folder); }

std::optional<int> RememberedPlaces::playMode() const
{
    const std::optional<QString> value = text("playmode");
    bool ok = false;
    // A missing key and text that is no integer both leave ok false and read as absent; "2" gives
    // 2.
    const int index = value ? value->toInt(&ok) : -1;
    if (!ok) return std::nullopt;
    return index;
}
void RememberedPlaces::setPlayMode(int index) { setValue("playmode", index); }

std::optional<QString> RememberedPlaces::frequency() const { return text("frequency"); }
void RememberedPlaces::setFrequency(const QString& text) { setValue("frequency", text); }

std::optional<QString> RememberedPlaces::filterMask() const { return text("filter"); }
void RememberedPlaces::setFilterMask(const QString& mask) { setValue("filter", mask); }

std::optional<QByteArray> RememberedPlaces::windowGeometry() const
{
    // Bypasses text(), because a conversion to QString could corrupt the binary geometry.
    const QVariant value = store().value(QStringLiteral("geometry"));
    if (!value.isValid()) return std::nullopt;
    return value.toByteArray();
}
void RememberedPlaces::setWindowGeometry(const QByteArray& geometry) { setValue("geometry", geometry); }

bool RememberedPlaces::waveformShown() const
{
    // A missing key counts as true; stored text reads as false only when it is "false", "0" or
    // empty.
    return store().value(QStringLiteral("waveform"), true).toBool();
}
