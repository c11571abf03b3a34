// The window's places kept between runs: the folder, the play mode, the rate, the filter and the
// window's size and position,
// in the desktop's usual configuration folder (QSettings: ~/.config/grisp/grisp-demo.conf).
//
// Each value is stored when the user changes it and all of them whenever the window closes; a
// value never stored reads as absent, and the window then starts as it always has.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class RememberedPlaces {
public:
    std::optional<QString> folder() const;
    void setFolder(const QString& folder);
    std::optional<int> playMode() const; // the Playmode entry: 0 Adpcm, 1 Pcm, 2 Euristic
    void setPlayMode(int index);
    std::optional<QString> frequency() const; // the Frequency entry's text, "6000" or "8000"
    void setFrequency(const QString& text);
    std::optional<QString> filterMask() const; // the mask of the filter entry picked
    void setFilterMask(const QString& mask);
    std::optional<QByteArray> windowGeometry() const; // as QWidget::saveGeometry gives it
    void setWindowGeometry(const QByteArray& geometry);
    // Whether the waveform is drawn: "waveform=false" in the file switches it off.
    bool waveformShown() const;
};
