// TEnhWaveOut: plays blocks of linear PCM on a waveform-audio output device.
//
// Write copies a block and queues it on the device at once; the block stays listed until the
// device reports it played (MM_WOM_DONE), which releases it and fires OnDone. Notifications
// arrive through a hidden utility window, so every event runs in the UI thread from the event
// loop. Property setters take effect at the next Open. A device that goes away by itself is
// closed by the component (Lost() then reads true), so the next Open makes a new one.
#pragma once

#include "EnhWaveTypes.h"

#include <QObject>

#include <memory>

namespace platform {
class UtilityWindow;
struct WAVEHDR;
}

class TEnhWaveOut : public QObject {
    Q_OBJECT
    Q_PROPERTY(int32_t channels READ channels WRITE setChannels)
    Q_PROPERTY(int32_t samples READ samples WRITE setSamples)
    Q_PROPERTY(int32_t SampleBits READ SampleBits WRITE setSampleBits)
    Q_PROPERTY(TEWDev device READ device WRITE setDevice)
    Q_PROPERTY(int32_t DeviceID READ DeviceID)

public:
    explicit TEnhWaveOut(QObject* owner = nullptr);
    ~TEnhWaveOut() override;  // closes the device

    int32_t channels() const { return channels_; }
    void setChannels(int32_t value);
    int32_t samples() const { return samples_; }
    void setSamples(int32_t value);
    int32_t SampleBits() const { return sampleBits_; }
    void setSampleBits(int32_t value);
    TEWDev device() const { return device_; }
    void setDevice(TEWDev value);
    // The handle of the device: 0 until the first open, then the last one opened.
    int32_t DeviceID() const { return handle_; }

    TNotifyEvent OnOpen;   // the device confirmed the open
    TNotifyEvent OnDone;   // the device reported a block played
    TNotifyEvent OnClose;  // the device confirmed the close

    // Opens the device (closing it first if it is open); returns whether it opened.
    bool Open();
    // Queues a copy of length bytes (the caller may reuse source at once); returns Playing().
    // A block the device refuses is released at once.
    bool Write(const void* source, int32_t length);
    // Abandons what is playing: the device hands every block back, and their done
    // notifications release them (each firing OnDone).
    void Reset();
    // Abandons what is playing, releases every block without OnDone and closes the device.
    void Close();

    bool Active() const { return opened_; }
    bool Playing() const { return playing_; }
    // The device went away by itself (its server died, its stream failed, a numbered device
    // left the list): the component has closed it and fired OnClose. False again after Open.
    bool Lost() const { return lost_; }

private:
    intptr_t windowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void release(platform::WAVEHDR* header);
    void unlink(platform::WAVEHDR* header, platform::WAVEHDR* previous);
    void releaseAll();

    int32_t channels_ = 1;
    int32_t samples_ = 8000;
    int32_t sampleBits_ = 8;
    TEWDev device_ = wvMapper;
    int32_t handle_ = 0;
    bool opened_ = false;
    bool playing_ = false;
    bool lost_ = false;
    bool closing_ = false;
    // Submitted blocks in submission order, linked through dwUser; the tail is kept so that
    // queueing a long file does not walk the list for every block.
    platform::WAVEHDR* head_ = nullptr;
    platform::WAVEHDR* tail_ = nullptr;
    std::unique_ptr<platform::UtilityWindow> window_;
};
