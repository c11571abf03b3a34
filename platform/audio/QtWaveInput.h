// Input on a QAudioSource, pulled as it reports data: added buffers fill in queue order and come
// back full; stop hands back the partly filled one with what it holds, reset all others empty.
#pragma once

#include "QtWaveDevice.h"

class QAudioSource;
class QIODevice;

namespace platform {

class QtWaveInput : public QtWaveDevice {
public:
    QtWaveInput(const QAudioDevice& device, const WAVEFORMATEX& format, UtilityWindow* window);
    ~QtWaveInput() override;

    MMRESULT queue(WAVEHDR& header) override { return enqueue(header); }
    void reset() override;
    bool holds() const override { return !queue_.empty(); }
    MMRESULT start() override;
    void stop() override;

private:
    // Moves captured bytes into the queued buffers, handing back each one that is full.
    void step() override;
    void stopSource();
    void handBackOldest();

    QAudioSource* source_;
    QIODevice* capture_ = nullptr;
};

} // namespace platform
