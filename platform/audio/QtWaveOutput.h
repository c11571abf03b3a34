// Output on a QAudioSink, pushed: blocks are written into the sink as it has room, and each comes
// back once the sink has played its last byte (timed by the sink's processed time).
//
// Each run of sound starts the sink with its buffer size set afresh: a Qt sink stopped and
// started again otherwise keeps a shrinking buffer (100 ms, then 14 ... 1 ms over eight runs)
// and plays stutter from then on. A sink is not destroyed while the stream lives (Qt 6.4's
// PulseAudio thread may still report to one just stopped); a new one is made only when the
// default device has changed.
#pragma once

#include "QtWaveDevice.h"

#include <QPointer>

#include <memory>
#include <vector>

class QAudioSink;
class QIODevice;

namespace platform {

class QtWaveOutput : public QtWaveDevice {
public:
    QtWaveOutput(bool mapper, const QAudioDevice& device, const WAVEFORMATEX& format, UtilityWindow* window);
    ~QtWaveOutput() override;

    MMRESULT queue(WAVEHDR& header) override;
    // Everything fed or queued comes back at once, in order; the sink drops what it holds.
    void reset() override;
    bool holds() const override { return !queue_.empty() || !fed_.empty(); }

private:
    struct Fed {
        WAVEHDR* header;
        qint64 end;  // stream position (bytes) just after its last byte
    };

    void step() override;
    void startSink();
    void stopSink();

    const QAudioFormat format_;
    // The sink, the device it plays on, the device Qt gives to push into while it runs (which
    // Qt may destroy when the stream fails), and the sinks of earlier default devices.
    std::unique_ptr<QAudioSink> sink_;
    QByteArray sinkDevice_;
    QPointer<QIODevice> pushed_;
    bool running_ = false;
    std::vector<std::unique_ptr<QAudioSink>> retired_;
    std::deque<Fed> fed_;
    qint64 offset_ = 0;
    qint64 position_ = 0;
    qint64 lastPlayed_ = 0;
    QElapsedTimer sinceProgress_;
};

} // namespace platform
