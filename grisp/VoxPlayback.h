// Playback of a VOX file through a wave-out component.
//
// The whole file is decoded and queued on the device inside play(); the device then plays it in
// the background and the wave-out component releases each block as it is reported done.
#pragma once

#include "playmodes.h"

#include <QString>
#include <functional>

class TEnhWaveOut;

namespace grisp {

class VoxPlayback {
public:
    // The file-kind guess used in guessing mode: false for a RIFF file, otherwise the kind.
    using Classifier = std::function<bool(const QString& name, playmodes& kind)>;

    explicit VoxPlayback(Classifier classify) : classify_(std::move(classify)) {}

    // Opens the device if it is closed and cuts off what it still plays, then queues the file
    // taken as voxType (or as guessed). False without a device, for a missing file, or for a
    // RIFF file in guessing mode; read errors throw EInOutError after closing the file.
    bool play(TEnhWaveOut* waveOut, const QString& name, playmodes voxType) const;

private:
    Classifier classify_;
};

} // namespace grisp
