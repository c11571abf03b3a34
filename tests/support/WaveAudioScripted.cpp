/*
 * Plays the part of a wave device whose blocks move only when a test says so. Opening adds a
 * Stream to the shared stream table and makes its handle the current one for its direction; the
 * driving calls look that handle up again each time. Queued headers wait in the stream's deque and
 * leave from the front, through a completion, a fill, a stop or a reset. Scripted failures are
 * kept by call name and used up as calls are answered, while the log is kept separately.
 */
#include "WaveAudioScripted.h"

#include "WaveStream.h"

#include <algorithm>
#include <cstring>
#include <deque>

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
    // A second failNext for the same name replaces the first rather than adding to it.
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

// A device that never plays or records on its own: the test hands its blocks back.
class ScriptedWaveBackend::Stream : public WaveStream {
public:
    using WaveStream::WaveStream;

    MMRESULT queue(WAVEHDR& header) override
    {
        // Once the device is lost the header is refused before it is marked, so it never counts as
        // queued.
        if (lost_)
            return MMSYSERR_NODRIVER;
        markQueued(header);
        queue_.push_back(&header);
        return MMSYSERR_NOERROR;
    }

    void reset() override
    {
        started_ = false;
        // Empties the queue oldest first, so blocks come back in the order they were queued.
        while (handBackOldest()) {
        }
    }

    bool holds() const override { return !queue_.empty(); }

    MMRESULT start() override
    {
        started_ = true;
        return MMSYSERR_NOERROR;
    }

    // The buffer being filled comes back with what it holds; empty ones stay queued.
    void stop() override
    {
        // Only the front buffer can hold recorded bytes, since partialInput writes nowhere else.
        // Without a start beforehand nothing comes back, even if bytes were written.
        if (started_ && !queue_.empty() && queue_.front()->dwBytesRecorded > 0)
            handBackOldest();
        started_ = false;
    }

    bool started() const { return started_; }
    void goAway()
    {
        if (lost_)
            return;
        // Set before lose() runs, so a header queued from then on is refused; the check above
        // makes a second loss do nothing.
        lost_ = true;
        lose();
    }
    const std::deque<WAVEHDR*>& queued() const { return queue_; }

    bool handBackOldest()
    {
        if (queue_.empty())
            return false;
        WAVEHDR* header = queue_.front();
        // Popped before it is handed back, so holds() and queued() no longer count it by then.
        queue_.pop_front();
        handBack(*header);
        return true;
    }

private:
    std::deque<WAVEHDR*> queue_;
    bool started_ = false;
    bool lost_ = false;
};

ScriptedWaveBackend::Stream* ScriptedWaveBackend::stream(int32_t handle, Direction direction) const
{
    // Only this backend's own streams are in its table.
    return static_cast<Stream*>(streams().find(handle, direction));
}

bool ScriptedWaveBackend::answer(const WaveCall& call, MMRESULT& result)
{
    auto found = failures_.find(call.name);
    if (found == failures_.end())
        return false;
    result = found->second.first;
    // The count drops with each failed call and the entry goes at zero: with times 2, the first
    // call leaves 1, the second erases it and the third goes through. A times of 0 still fails one
    // call.
    if (--found->second.second <= 0)
        failures_.erase(found);
    return true;
}

void ScriptedWaveBackend::called(const WaveCall& asked, MMRESULT result)
{
    if (!logging_)
        return;
    Call call{asked.name};
    call.handle = asked.handle;
    call.header = asked.header;
    // Length and format are copied now, because the log keeps only a pointer to the header, whose
    // fields may change later.
    call.length = asked.header ? asked.header->dwBufferLength : 0;
    call.device = asked.device;
    if (asked.format)
        call.format = *asked.format;
    call.callback = asked.callback;
    call.flags = asked.flags;
    call.result = result;
    calls_.push_back(std::move(call));
}

bool ScriptedWaveBackend::hasDevice(Direction direction, UINT device)
{
    // With a count of 2, devices 0 and 1 exist; WAVE_MAPPER is accepted even with a count of 0.
    return device == WAVE_MAPPER || device < deviceCount(direction);
}

MMRESULT ScriptedWaveBackend::open(Direction direction, UINT, const WAVEFORMATEX&, UtilityWindow* window, int32_t& handle)
{
    handle = streams().add(std::make_unique<Stream>(direction, window));
    (direction == Direction::Output ? currentOut_ : currentIn_) = handle;
    return MMSYSERR_NOERROR;
}

HWAVEOUT ScriptedWaveBackend::outputHandle() const
{
    return stream(currentOut_, Direction::Output) ? currentOut_ : 0;
}

HWAVEIN ScriptedWaveBackend::inputHandle() const
{
    return stream(currentIn_, Direction::Input) ? currentIn_ : 0;
}

QString ScriptedWaveBackend::deviceName(Direction direction, UINT device)
{
    // WAVE_MAPPER lies above the count too, so it gets an empty name.
    if (device >= deviceCount(direction))
        return QString();
    return (direction == Direction::Output ? QStringLiteral("Scripted output %1") : QStringLiteral("Scripted input %1")).arg(device);
}

std::vector<WAVEHDR*> ScriptedWaveBackend::queuedOutput() const
{
    const Stream* s = stream(currentOut_, Direction::Output);
    return s ? std::vector<WAVEHDR*>(s->queued().begin(), s->queued().end()) : std::vector<WAVEHDR*>();
}

int ScriptedWaveBackend::completeOutput(int count)
{
    Stream* s = stream(currentOut_, Direction::Output);
    int done = 0;
    while (s && done < count && s->handBackOldest())
        ++done;
    return done;
}

int ScriptedWaveBackend::completeAllOutput()
{
    Stream* s = stream(currentOut_, Direction::Output);
    // The count is fixed before the first block goes back.
    return s ? completeOutput(int(s->queued().size())) : 0;
}

bool ScriptedWaveBackend::inputStarted() const
{
    const Stream* s = stream(currentIn_, Direction::Input);
    return s && s->started();
}

std::vector<WAVEHDR*> ScriptedWaveBackend::queuedInput() const
{
    const Stream* s = stream(currentIn_, Direction::Input);
    return s ? std::vector<WAVEHDR*>(s->queued().begin(), s->queued().end()) : std::vector<WAVEHDR*>();
}

bool ScriptedWaveBackend::partialInput(const void* bytes, DWORD size)
{
    Stream* s = stream(currentIn_, Direction::Input);
    if (!s || s->queued().empty())
        return false;
    WAVEHDR* header = s->queued().front();
    // Bytes add up over several calls and the excess is dropped: with 1000 of 1024 bytes recorded,
    // offering 100 copies 24 and still returns true.
    const DWORD room = header->dwBufferLength - header->dwBytesRecorded;
    const DWORD taken = std::min(size, room);
    if (taken > 0)
        std::memcpy(header->lpData + header->dwBytesRecorded, bytes, taken);
    header->dwBytesRecorded += taken;
    return true;
}

bool ScriptedWaveBackend::fillInput(const void* bytes, DWORD size)
{
    Stream* s = stream(currentIn_, Direction::Input);
    if (!s || s->queued().empty())
        return false;
    // Starts the buffer afresh, so earlier partialInput bytes are overwritten, not kept in front.
    // It goes back even when short or empty.
    s->queued().front()->dwBytesRecorded = 0;
    partialInput(bytes, size);
    s->handBackOldest();
    return true;
}

void ScriptedWaveBackend::loseOutput()
{
    if (Stream* s = stream(currentOut_, Direction::Output))
        s->goAway();
}

void ScriptedWaveBackend::loseInput()
{
    if (Stream* s = stream(currentIn_, Direction::Input))
        s->goAway();
}

void ScriptedWaveBackend::postOutput(uint32_t message, LPARAM lParam)
{
    // Posts the message alone: no block leaves the queue, and without a current stream nothing
    // happens.
    if (Stream* s = stream(currentOut_, Direction::Output))
        s->post(message, lParam);
}

void ScriptedWaveBackend::postInput(uint32_t message, LPARAM lParam)
{
    if (Stream* s = stream(currentIn_, Direction::Input))
        s->post(message, lParam);
}

} // namespace platform
