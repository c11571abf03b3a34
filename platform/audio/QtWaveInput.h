// Input on a QAudioSource, pulled as it reports data: added buffers fill in queue order and come
// back full; stop first takes what the server still holds for the stream (up to half a second),
// then hands back the partly filled one with what it holds; reset hands back all others empty.
// A source that delivers nothing for 5 s is taken as lost.
#pragma once

#include "QtWaveDevice.h"

#include <QPointer>

#include <memory>

class QAudioSource;
class QIODevice;

namespace platform {

class QtWaveInput : public QtWaveDevice {
public:
    QtWaveInput(bool mapper, const QAudioDevice& device, const WAVEFORMATEX& format, UtilityWindow* window);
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
    void drain();
    void handBackOldest();

    const QAudioFormat format_;
    std::unique_ptr<QAudioSource> source_;
    // The device Qt gives to read from; Qt destroys it when the stream fails.
    QPointer<QIODevice> capture_;
    bool capturing_ = false;
    qint64 captured_ = 0;
    QElapsedTimer sinceStart_;
    QElapsedTimer sinceData_;
};

} // namespace platform
