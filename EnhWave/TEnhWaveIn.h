// TEnhWaveIn: records linear PCM from a waveform-audio input device.
//
// Open opens and starts the device; its open notification queues MaxBuffers buffers of
// BufferSize bytes, and each buffer the device fills comes back through OnData and is queued
// again. Stop hands every returned buffer that holds recorded bytes to OnData exactly once
// (inside Stop, in the order the device returned them, whatever the handler does, even run the
// event loop), then releases the buffers and closes the device; OnClose follows from the event
// loop. A device that goes away by itself delivers what it held and is closed by the component.
// Notifications arrive through a hidden utility window, so every event runs in the UI thread
// from the event loop. Property setters take effect at the next Open.
#pragma once

#include "EnhWaveTypes.h"

#include <QObject>

#include <array>
#include <memory>
#include <vector>

namespace platform {
class UtilityWindow;
struct WAVEHDR;
}

class TEnhWaveIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(int32_t channels READ channels WRITE setChannels)
    Q_PROPERTY(int32_t samples READ samples WRITE setSamples)
    Q_PROPERTY(int32_t SampleBits READ SampleBits WRITE setSampleBits)
    Q_PROPERTY(TEWIBuffers MaxBuffers READ MaxBuffers WRITE setMaxBuffers)
    Q_PROPERTY(TEWIBufferSize BufferSize READ BufferSize WRITE setBufferSize)
    Q_PROPERTY(TEWDev device READ device WRITE setDevice)
    Q_PROPERTY(int32_t DeviceID READ DeviceID)

public:
    static constexpr int SlotCount = 9;
    static constexpr TEWIBufferSize MinBufferSize = 16;

    explicit TEnhWaveIn(QObject* owner = nullptr);
    ~TEnhWaveIn() override;  // stops the device

    int32_t channels() const { return channels_; }
    void setChannels(int32_t value);
    int32_t samples() const { return samples_; }
    void setSamples(int32_t value);
    int32_t SampleBits() const { return sampleBits_; }
    void setSampleBits(int32_t value);
    TEWIBuffers MaxBuffers() const { return maxBuffers_; }
    void setMaxBuffers(TEWIBuffers value);  // clamped to 1...9
    TEWIBufferSize BufferSize() const { return bufferSize_; }
    void setBufferSize(TEWIBufferSize value);  // at least 16
    TEWDev device() const { return device_; }
    void setDevice(TEWDev value);
    // The handle of the device: 0 until the first open, then the last one opened.
    int32_t DeviceID() const { return handle_; }

    TNotifyEvent OnOpen;   // the device confirmed the open and the buffers are queued
    TEWDataEvent OnData;   // a buffer with recorded bytes came back
    TNotifyEvent OnClose;  // the device confirmed the close

    // Opens and starts the device (stopping it first if it is open); returns whether it started.
    bool Open();
    // Stops and closes the device and releases the buffers, after handing their recorded bytes
    // to OnData. Does nothing on a component that is not open.
    void Stop();
    bool Active() const { return opened_; }
    // The device went away by itself: the buffers it held were delivered, then the component
    // closed it and fired OnClose. False again after Open.
    bool Lost() const { return lost_; }

private:
    intptr_t windowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void queueBuffers();
    void deliverAndRequeue(platform::WAVEHDR* header);
    bool requeue(platform::WAVEHDR* header);
    void deliverReturned();
    void releaseBuffers();

    int32_t channels_ = 1;
    int32_t samples_ = 8000;
    int32_t sampleBits_ = 8;
    TEWIBuffers maxBuffers_ = 2;
    TEWIBufferSize bufferSize_ = 2048;
    TEWDev device_ = wvMapper;
    int32_t handle_ = 0;
    bool opened_ = false;
    bool started_ = false;
    bool stopping_ = false;
    bool lost_ = false;
    TEWIBuffers openBuffers_ = 2;
    TEWIBufferSize openBufferSize_ = 2048;
    int preparedCount_ = 0;
    // Slot k describes buffer k; the device sees these addresses, so they never move.
    std::unique_ptr<std::array<platform::WAVEHDR, SlotCount>> slots_;
    // The slots on the device's queue, in the order they were added (the order it fills them).
    std::vector<int> queued_;
    std::unique_ptr<platform::UtilityWindow> window_;
};
