#include "TEnhWaveIn.h"

#include "DeviceNumber.h"
#include "UtilityWindow.h"
#include "WaveAudio.h"

#include "Application.h"

#include <algorithm>
#include <exception>

using namespace platform;

TEnhWaveIn::TEnhWaveIn(QObject* owner)
    : QObject(owner), slots_(std::make_unique<std::array<WAVEHDR, SlotCount>>())
{
    window_ = std::make_unique<UtilityWindow>(
        [this](uint32_t message, WPARAM wParam, LPARAM lParam) { return windowProc(message, wParam, lParam); });
}

TEnhWaveIn::~TEnhWaveIn()
{
    // A data handler that throws here has nowhere to throw to: its error is shown instead.
    platform::runGuarded([this] { Stop(); });
    window_.reset();  // notifications still queued die with the window
}

void TEnhWaveIn::setChannels(int32_t value)
{
    if (value != channels_)
        channels_ = value;
}

void TEnhWaveIn::setSamples(int32_t value)
{
    if (value != samples_)
        samples_ = value;
}

void TEnhWaveIn::setSampleBits(int32_t value)
{
    if (value != sampleBits_)
        sampleBits_ = value;
}

void TEnhWaveIn::setMaxBuffers(TEWIBuffers value)
{
    // The header array has SlotCount slots: never more buffers than that, never none.
    value = std::clamp<TEWIBuffers>(value, 1, SlotCount);
    if (value != maxBuffers_)
        maxBuffers_ = value;
}

void TEnhWaveIn::setBufferSize(TEWIBufferSize value)
{
    // A buffer holds at least a few frames; none or a negative size could never be allocated.
    value = std::max<TEWIBufferSize>(value, MinBufferSize);
    if (value != bufferSize_)
        bufferSize_ = value;
}

void TEnhWaveIn::setDevice(TEWDev value)
{
    if (value != device_)
        device_ = value;
}

bool TEnhWaveIn::Open()
{
    if (opened_)
        Stop();
    lost_ = false;
    const WAVEFORMATEX format = enhwave::pcmFormat(channels_, samples_, sampleBits_);
    HWAVEIN handle = 0;
    const MMRESULT result = waveInOpen(&handle, enhwave::deviceNumber(device_), &format,
                                       DWORD_PTR(window_.get()), 0, CALLBACK_WINDOW);
    opened_ = result == MMSYSERR_NOERROR;
    handle_ = opened_ ? handle : 0;
    // The buffers are made when the open is confirmed, with the values of this open.
    openBuffers_ = maxBuffers_;
    openBufferSize_ = bufferSize_;
    // Input starts with an empty queue; the buffers go in when the open is confirmed.
    started_ = waveInStart(handle_) == MMSYSERR_NOERROR;
    return started_;
}

void TEnhWaveIn::Stop()
{
    if (stopping_)
        return;  // a data handler called Stop while Stop delivers
    stopping_ = true;
    if (started_) {
        started_ = waveInStop(handle_) != MMSYSERR_NOERROR;
        waveInReset(handle_);
    }
    if (opened_) {
        // The device has handed every buffer back. Their data notifications are still queued,
        // so the recorded bytes are delivered here, before the buffers go; the notifications
        // find the device closed and are ignored.
        std::exception_ptr failure;
        try {
            deliverReturned();
        } catch (...) {
            failure = std::current_exception();
        }
        releaseBuffers();
        opened_ = waveInClose(handle_) != MMSYSERR_NOERROR;
        stopping_ = false;
        if (failure)
            std::rethrow_exception(failure);
    }
    stopping_ = false;
}

// Hands the returned buffers with recorded bytes to OnData in the order the device filled them:
// the ones it returned before the stop (their notifications not yet handled), then the partly
// filled one. A handler that throws does not keep the others from theirs; the first error is
// passed on once all are delivered.
void TEnhWaveIn::deliverReturned()
{
    std::exception_ptr failure;
    const std::vector<int> order = queued_;
    for (int index : order) {
        WAVEHDR& slot = (*slots_)[size_t(index)];
        if (!(slot.dwFlags & WHDR_DONE) || slot.dwBytesRecorded == 0 || !OnData)
            continue;
        try {
            OnData(this, reinterpret_cast<const uint8_t*>(slot.lpData), int32_t(slot.dwBytesRecorded));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TEnhWaveIn::releaseBuffers()
{
    queued_.clear();
    while (preparedCount_ > 0) {
        WAVEHDR& slot = (*slots_)[size_t(preparedCount_ - 1)];
        waveInUnprepareHeader(handle_, &slot, WAVEHDR_SIZE);
        delete[] slot.lpData;
        slot = WAVEHDR{};
        --preparedCount_;
    }
}

void TEnhWaveIn::queueBuffers()
{
    preparedCount_ = 0;
    queued_.clear();
    bool failed = false;
    while (preparedCount_ < openBuffers_ && !failed) {
        WAVEHDR& slot = (*slots_)[size_t(preparedCount_)];
        slot = WAVEHDR{};
        slot.lpData = new char[size_t(openBufferSize_)];
        slot.dwBufferLength = DWORD(openBufferSize_);
        failed = waveInPrepareHeader(handle_, &slot, WAVEHDR_SIZE) != MMSYSERR_NOERROR;
        if (failed) {
            // Not counted, so never released later: free it now.
            delete[] slot.lpData;
            slot = WAVEHDR{};
        } else {
            ++preparedCount_;
            failed = !requeue(&slot);
        }
    }
}

// Adds a prepared slot to the device's queue and notes its place in the filling order.
bool TEnhWaveIn::requeue(WAVEHDR* header)
{
    if (waveInAddBuffer(handle_, header, WAVEHDR_SIZE) != MMSYSERR_NOERROR)
        return false;
    queued_.push_back(int(header - slots_->data()));
    return true;
}

void TEnhWaveIn::deliverAndRequeue(WAVEHDR* header)
{
    const auto place = std::find_if(queued_.begin(), queued_.end(),
                                    [&](int index) { return &(*slots_)[size_t(index)] == header; });
    if (place == queued_.end())
        return;  // not a buffer of ours on the device
    queued_.erase(place);
    const HWAVEIN handle = handle_;
    // The buffer goes back into circulation even when the handler throws, so that one failing
    // delivery does not starve the recording; the error then travels on to the application.
    std::exception_ptr failure;
    if (header->dwBytesRecorded > 0 && OnData) {
        try {
            OnData(this, reinterpret_cast<const uint8_t*>(header->lpData), int32_t(header->dwBytesRecorded));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The handler may have stopped (or reopened) the device: then the buffer is no longer ours
    // to queue.
    if (opened_ && handle_ == handle && waveInPrepareHeader(handle_, header, WAVEHDR_SIZE) == MMSYSERR_NOERROR)
        requeue(header);
    if (failure)
        std::rethrow_exception(failure);
}

intptr_t TEnhWaveIn::windowProc(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Notifications of a device that has been stopped since (or of an earlier one) are stale:
    // the buffers they name were delivered and released by Stop.
    const bool current = opened_ && HWAVEIN(wParam) == handle_;
    switch (message) {
    case MM_WIM_OPEN:
        if (current && preparedCount_ == 0)
            queueBuffers();
        if (OnOpen)
            OnOpen(this);
        return 0;
    case MM_WIM_DATA:
        // While Stop delivers, a handler that runs the event loop brings the notifications Stop
        // itself caused: Stop delivers those buffers, once.
        if (current && !stopping_)
            deliverAndRequeue(reinterpret_cast<WAVEHDR*>(lParam));
        return 0;
    case MM_WIM_CLOSE:
        // A close of the open device that nobody asked for: the device went away after handing
        // back (and so delivering) what it held. The buffers go and the handle is given up.
        if (current && !stopping_) {
            lost_ = true;
            started_ = false;
            releaseBuffers();
            opened_ = false;
            stopping_ = true; // the close may run the event loop
            waveInClose(handle_);
            stopping_ = false;
        }
        if (OnClose)
            OnClose(this);
        return 0;
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}
