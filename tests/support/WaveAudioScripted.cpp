#include "WaveAudioScripted.h"

#include "UtilityWindow.h"

#include <algorithm>
#include <cstring>

namespace platform {

ScriptedWaveBackend::ScriptedWaveBackend() = default;
ScriptedWaveBackend::~ScriptedWaveBackend() = default;

void ScriptedWaveBackend::setDeviceCount(UINT outputs, UINT inputs)
{
    outputs_ = outputs;
    inputs_ = inputs;
}

void ScriptedWaveBackend::failNext(const std::string& call, MMRESULT result, int times)
{
    failures_[call] = {result, times};
}

std::vector<std::string> ScriptedWaveBackend::callNames() const
{
    std::vector<std::string> names;
    names.reserve(calls_.size());
    for (const Call& call : calls_)
        names.push_back(call.name);
    return names;
}

std::vector<ScriptedWaveBackend::Call> ScriptedWaveBackend::callsNamed(const std::string& name) const
{
    std::vector<Call> named;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(named),
                 [&](const Call& call) { return call.name == name; });
    return named;
}

MMRESULT ScriptedWaveBackend::log(Call call, MMRESULT result)
{
    if (logging_) {
        call.result = result;
        calls_.push_back(std::move(call));
    }
    return result;
}

bool ScriptedWaveBackend::failing(const std::string& name, MMRESULT& result)
{
    auto found = failures_.find(name);
    if (found == failures_.end())
        return false;
    result = found->second.first;
    if (--found->second.second <= 0)
        failures_.erase(found);
    return true;
}

ScriptedWaveBackend::Stream* ScriptedWaveBackend::stream(int32_t handle, bool output)
{
    auto found = streams_.find(handle);
    if (found == streams_.end() || found->second.output != output)
        return nullptr;
    return &found->second;
}

void ScriptedWaveBackend::post(const Stream& stream, int32_t handle, uint32_t message, LPARAM lParam)
{
    if (stream.callback != 0)
        reinterpret_cast<UtilityWindow*>(stream.callback)->post(message, WPARAM(handle), lParam);
}

MMRESULT ScriptedWaveBackend::open(bool output, int32_t* handle, UINT device, const WAVEFORMATEX* format,
                                   DWORD_PTR callback, DWORD_PTR, DWORD flags, const char* name)
{
    Call call{name};
    call.device = device;
    call.callback = callback;
    call.flags = flags;
    if (format)
        call.format = *format;
    MMRESULT result = MMSYSERR_NOERROR;
    if (failing(name, result))
        return log(call, result);
    if (!handle || !format)
        return log(call, MMSYSERR_INVALPARAM);
    if (device != WAVE_MAPPER && device >= (output ? outputs_ : inputs_))
        return log(call, MMSYSERR_BADDEVICEID);
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels == 0 || format->nBlockAlign == 0)
        return log(call, WAVERR_BADFORMAT);

    Stream stream;
    stream.output = output;
    stream.callback = (flags & CALLBACK_WINDOW) ? callback : 0;
    *handle = nextHandle_++;
    auto& added = streams_[*handle] = stream;
    (output ? currentOut_ : currentIn_) = *handle;
    call.handle = *handle;
    post(added, *handle, output ? MM_WOM_OPEN : MM_WIM_OPEN, 0);
    return log(call, MMSYSERR_NOERROR);
}

MMRESULT ScriptedWaveBackend::outOpen(HWAVEOUT* phwo, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                                      DWORD_PTR instance, DWORD flags)
{
    return open(true, phwo, device, format, callback, instance, flags, "waveOutOpen");
}

MMRESULT ScriptedWaveBackend::inOpen(HWAVEIN* phwi, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                                     DWORD_PTR instance, DWORD flags)
{
    return open(false, phwi, device, format, callback, instance, flags, "waveInOpen");
}

namespace {

ScriptedWaveBackend::Call headerCall(const char* name, int32_t handle, WAVEHDR* header)
{
    ScriptedWaveBackend::Call call{name};
    call.handle = handle;
    call.header = header;
    call.length = header ? header->dwBufferLength : 0;
    return call;
}

} // namespace

// Preparing and unpreparing behave alike for both directions.
#define SCRIPTED_HEADER_CALL(NAME, OUTPUT)                                        \
    Call call = headerCall(NAME, handle, header);                                 \
    MMRESULT result = MMSYSERR_NOERROR;                                           \
    if (failing(NAME, result))                                                    \
        return log(call, result);                                                 \
    Stream* s = stream(handle, OUTPUT);                                           \
    if (!s)                                                                       \
        return log(call, MMSYSERR_INVALHANDLE);                                   \
    if (!header || size != WAVEHDR_SIZE)                                          \
        return log(call, MMSYSERR_INVALPARAM);

MMRESULT ScriptedWaveBackend::outPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT size)
{
    SCRIPTED_HEADER_CALL("waveOutPrepareHeader", true)
    header->dwFlags |= WHDR_PREPARED;
    return log(call, MMSYSERR_NOERROR);
}

MMRESULT ScriptedWaveBackend::inPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size)
{
    SCRIPTED_HEADER_CALL("waveInPrepareHeader", false)
    header->dwFlags |= WHDR_PREPARED;
    return log(call, MMSYSERR_NOERROR);
}

MMRESULT ScriptedWaveBackend::outUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT size)
{
    SCRIPTED_HEADER_CALL("waveOutUnprepareHeader", true)
    if (header->dwFlags & WHDR_INQUEUE)
        return log(call, WAVERR_STILLPLAYING);
    header->dwFlags &= ~WHDR_PREPARED;
    return log(call, MMSYSERR_NOERROR);
}

MMRESULT ScriptedWaveBackend::inUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size)
{
    SCRIPTED_HEADER_CALL("waveInUnprepareHeader", false)
    if (header->dwFlags & WHDR_INQUEUE)
        return log(call, WAVERR_STILLPLAYING);
    header->dwFlags &= ~WHDR_PREPARED;
    return log(call, MMSYSERR_NOERROR);
}

MMRESULT ScriptedWaveBackend::outWrite(HWAVEOUT handle, WAVEHDR* header, UINT size)
{
    SCRIPTED_HEADER_CALL("waveOutWrite", true)
    if (!(header->dwFlags & WHDR_PREPARED))
        return log(call, WAVERR_UNPREPARED);
    if (header->dwFlags & WHDR_INQUEUE)
        return log(call, WAVERR_STILLPLAYING);
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    s->queue.push_back(header);
    return log(call, MMSYSERR_NOERROR);
}

MMRESULT ScriptedWaveBackend::inAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size)
{
    SCRIPTED_HEADER_CALL("waveInAddBuffer", false)
    if (!(header->dwFlags & WHDR_PREPARED))
        return log(call, WAVERR_UNPREPARED);
    if (header->dwFlags & WHDR_INQUEUE)
        return log(call, WAVERR_STILLPLAYING);
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    s->queue.push_back(header);
    return log(call, MMSYSERR_NOERROR);
}

#undef SCRIPTED_HEADER_CALL

// Hands back every queued buffer in order, as a reset does.
void ScriptedWaveBackend::handBack(Stream& s, int32_t handle)
{
    while (!s.queue.empty()) {
        WAVEHDR* header = s.queue.front();
        s.queue.pop_front();
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        post(s, handle, s.output ? MM_WOM_DONE : MM_WIM_DATA, LPARAM(header));
    }
}

#define SCRIPTED_HANDLE_CALL(NAME, OUTPUT)       \
    Call call{NAME};                             \
    call.handle = handle;                        \
    MMRESULT result = MMSYSERR_NOERROR;          \
    if (failing(NAME, result))                   \
        return log(call, result);                \
    Stream* s = stream(handle, OUTPUT);          \
    if (!s)                                      \
        return log(call, MMSYSERR_INVALHANDLE);

MMRESULT ScriptedWaveBackend::outReset(HWAVEOUT handle)
{
    SCRIPTED_HANDLE_CALL("waveOutReset", true)
    handBack(*s, handle);
    return log(call, MMSYSERR_NOERROR);
}

MMRESULT ScriptedWaveBackend::inStart(HWAVEIN handle)
{
    SCRIPTED_HANDLE_CALL("waveInStart", false)
    s->started = true;
    return log(call, MMSYSERR_NOERROR);
}

MMRESULT ScriptedWaveBackend::inStop(HWAVEIN handle)
{
    SCRIPTED_HANDLE_CALL("waveInStop", false)
    // The buffer being filled comes back with what it holds; empty ones stay queued.
    if (s->started && !s->queue.empty() && s->queue.front()->dwBytesRecorded > 0) {
        WAVEHDR* header = s->queue.front();
        s->queue.pop_front();
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        post(*s, handle, MM_WIM_DATA, LPARAM(header));
    }
    s->started = false;
    return log(call, MMSYSERR_NOERROR);
}

MMRESULT ScriptedWaveBackend::inReset(HWAVEIN handle)
{
    SCRIPTED_HANDLE_CALL("waveInReset", false)
    s->started = false;
    handBack(*s, handle);
    return log(call, MMSYSERR_NOERROR);
}

MMRESULT ScriptedWaveBackend::outClose(HWAVEOUT handle)
{
    SCRIPTED_HANDLE_CALL("waveOutClose", true)
    if (!s->queue.empty())
        return log(call, WAVERR_STILLPLAYING);
    post(*s, handle, MM_WOM_CLOSE, 0);
    streams_.erase(handle);
    if (currentOut_ == handle)
        currentOut_ = 0;
    return log(call, MMSYSERR_NOERROR);
}

MMRESULT ScriptedWaveBackend::inClose(HWAVEIN handle)
{
    SCRIPTED_HANDLE_CALL("waveInClose", false)
    if (!s->queue.empty())
        return log(call, WAVERR_STILLPLAYING);
    post(*s, handle, MM_WIM_CLOSE, 0);
    streams_.erase(handle);
    if (currentIn_ == handle)
        currentIn_ = 0;
    return log(call, MMSYSERR_NOERROR);
}

#undef SCRIPTED_HANDLE_CALL

QString ScriptedWaveBackend::outDeviceName(UINT device)
{
    return device < outputs_ ? QStringLiteral("Scripted output %1").arg(device) : QString();
}

QString ScriptedWaveBackend::inDeviceName(UINT device)
{
    return device < inputs_ ? QStringLiteral("Scripted input %1").arg(device) : QString();
}

std::vector<WAVEHDR*> ScriptedWaveBackend::queuedOutput() const
{
    auto found = streams_.find(currentOut_);
    if (found == streams_.end())
        return {};
    return {found->second.queue.begin(), found->second.queue.end()};
}

int ScriptedWaveBackend::completeOutput(int count)
{
    Stream* s = stream(currentOut_, true);
    int done = 0;
    while (s && done < count && !s->queue.empty()) {
        WAVEHDR* header = s->queue.front();
        s->queue.pop_front();
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        post(*s, currentOut_, MM_WOM_DONE, LPARAM(header));
        ++done;
    }
    return done;
}

int ScriptedWaveBackend::completeAllOutput()
{
    Stream* s = stream(currentOut_, true);
    return s ? completeOutput(int(s->queue.size())) : 0;
}

bool ScriptedWaveBackend::inputStarted() const
{
    auto found = streams_.find(currentIn_);
    return found != streams_.end() && found->second.started;
}

std::vector<WAVEHDR*> ScriptedWaveBackend::queuedInput() const
{
    auto found = streams_.find(currentIn_);
    if (found == streams_.end())
        return {};
    return {found->second.queue.begin(), found->second.queue.end()};
}

bool ScriptedWaveBackend::partialInput(const void* bytes, DWORD size)
{
    Stream* s = stream(currentIn_, false);
    if (!s || s->queue.empty())
        return false;
    WAVEHDR* header = s->queue.front();
    const DWORD room = header->dwBufferLength - header->dwBytesRecorded;
    const DWORD taken = std::min(size, room);
    if (taken > 0)
        std::memcpy(header->lpData + header->dwBytesRecorded, bytes, taken);
    header->dwBytesRecorded += taken;
    return true;
}

bool ScriptedWaveBackend::fillInput(const void* bytes, DWORD size)
{
    Stream* s = stream(currentIn_, false);
    if (!s || s->queue.empty())
        return false;
    WAVEHDR* header = s->queue.front();
    header->dwBytesRecorded = 0;
    partialInput(bytes, size);
    s->queue.pop_front();
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    post(*s, currentIn_, MM_WIM_DATA, LPARAM(header));
    return true;
}

void ScriptedWaveBackend::postOutput(uint32_t message, LPARAM lParam)
{
    if (Stream* s = stream(currentOut_, true))
        post(*s, currentOut_, message, lParam);
}

void ScriptedWaveBackend::postInput(uint32_t message, LPARAM lParam)
{
    if (Stream* s = stream(currentIn_, false))
        post(*s, currentIn_, message, lParam);
}

} // namespace platform
