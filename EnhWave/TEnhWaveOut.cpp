#include "TEnhWaveOut.h"

#include "DeviceNumber.h"
#include "UtilityWindow.h"
#include "WaveAudio.h"

#include <cstring>
#include <new>

using namespace platform;

namespace {

WAVEHDR* nextOf(const WAVEHDR* header)
{
    return reinterpret_cast<WAVEHDR*>(header->dwUser);
}

// A header followed by room for length bytes of data, which lpData points at (null when empty).
WAVEHDR* newBlock(size_t length)
{
    void* storage = ::operator new(sizeof(WAVEHDR) + length);
    auto* header = new (storage) WAVEHDR;
    if (length > 0)
        header->lpData = reinterpret_cast<char*>(header + 1);
    header->dwBufferLength = DWORD(length);
    return header;
}

void deleteBlock(WAVEHDR* header)
{
    header->~WAVEHDR();
    ::operator delete(header);
}

} // namespace

TEnhWaveOut::TEnhWaveOut(QObject* owner) : QObject(owner)
{
    window_ = std::make_unique<UtilityWindow>(
        [this](uint32_t message, WPARAM wParam, LPARAM lParam) { return windowProc(message, wParam, lParam); });
}

TEnhWaveOut::~TEnhWaveOut()
{
    Close();
    window_.reset();  // notifications still queued die with the window
}

void TEnhWaveOut::setChannels(int32_t value)
{
    if (value != channels_)
        channels_ = value;
}

void TEnhWaveOut::setSamples(int32_t value)
{
    if (value != samples_)
        samples_ = value;
}

void TEnhWaveOut::setSampleBits(int32_t value)
{
    if (value != sampleBits_)
        sampleBits_ = value;
}

void TEnhWaveOut::setDevice(TEWDev value)
{
    if (value != device_)
        device_ = value;
}

bool TEnhWaveOut::Open()
{
    if (opened_)
        Close();
    lost_ = false;
    const WAVEFORMATEX format = enhwave::pcmFormat(channels_, samples_, sampleBits_);
    HWAVEOUT handle = 0;
    const MMRESULT result = waveOutOpen(&handle, enhwave::deviceNumber(device_), &format,
                                        DWORD_PTR(window_.get()), 0, CALLBACK_WINDOW);
    opened_ = result == MMSYSERR_NOERROR;
    handle_ = opened_ ? handle : 0;
    return opened_;
}

bool TEnhWaveOut::Write(const void* source, int32_t length)
{
    if (length < 0)
        length = 0;
    // The header and its copy of the data share one allocation: queueing an hour is one
    // allocation per block rather than two.
    WAVEHDR* header = newBlock(size_t(length));
    if (length > 0)
        std::memcpy(header->lpData, source, size_t(length));

    if (tail_)
        tail_->dwUser = DWORD_PTR(header);
    else
        head_ = header;
    tail_ = header;

    // A device that opened takes the block and hands it back with a done notification. One that
    // refuses it never will, so the block is released now rather than kept listed for good.
    waveOutPrepareHeader(handle_, header, WAVEHDR_SIZE);
    if (waveOutWrite(handle_, header, WAVEHDR_SIZE) != MMSYSERR_NOERROR)
        release(header);
    playing_ = head_ != nullptr;
    return playing_;
}

void TEnhWaveOut::Reset()
{
    if (playing_) {
        waveOutReset(handle_);
        playing_ = false;
    }
}

void TEnhWaveOut::Close()
{
    if (playing_) {
        waveOutReset(handle_);
        playing_ = false;
    }
    releaseAll();
    if (opened_) {
        // Closing a Qt stream may run the event loop: its own close notification must not be
        // taken for the device going away meanwhile.
        closing_ = true;
        opened_ = waveOutClose(handle_) != MMSYSERR_NOERROR;
        closing_ = false;
    }
}

// Every listed block is released, whether or not the device opened, without OnDone.
void TEnhWaveOut::releaseAll()
{
    while (head_)
        release(head_);
}

void TEnhWaveOut::unlink(WAVEHDR* header, WAVEHDR* previous)
{
    WAVEHDR* next = nextOf(header);
    if (previous)
        previous->dwUser = DWORD_PTR(next);
    else
        head_ = next;
    if (tail_ == header)
        tail_ = previous;
}

// Releases a listed block: unprepares, unlinks and frees it. A header that is not listed is left
// alone.
void TEnhWaveOut::release(WAVEHDR* header)
{
    if (!header || !head_)
        return;
    WAVEHDR* previous = nullptr;
    WAVEHDR* current = head_;
    while (current && current != header) {
        previous = current;
        current = nextOf(current);
    }
    if (!current)
        return;
    waveOutUnprepareHeader(handle_, header, WAVEHDR_SIZE);
    unlink(header, previous);
    deleteBlock(header);
}

intptr_t TEnhWaveOut::windowProc(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case MM_WOM_OPEN:
        if (OnOpen)
            OnOpen(this);
        return 0;
    case MM_WOM_DONE:
        // Only a notification of the device that is open now can name a listed block: a late one
        // from a device closed since may carry the address of a freed header that a new block
        // now reuses.
        if (opened_ && HWAVEOUT(wParam) == handle_)
            release(reinterpret_cast<WAVEHDR*>(lParam));
        playing_ = head_ != nullptr;
        if (OnDone)
            OnDone(this);
        return 0;
    case MM_WOM_CLOSE:
        // A close of the open device that nobody asked for: the device went away. Its blocks
        // are dropped as in Close and the handle is given up.
        if (opened_ && !closing_ && HWAVEOUT(wParam) == handle_) {
            lost_ = true;
            playing_ = false;
            releaseAll();
            opened_ = false;
            waveOutClose(handle_);
        }
        if (OnClose)
            OnClose(this);
        return 0;
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}
