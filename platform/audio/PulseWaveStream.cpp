#include "PulseWaveStream.h"

#include "PulseWaveBackend.h"
#include "SoundTiming.h"

#include <set>

namespace platform {

namespace {

std::string mediaName;
// The streams with a libpulse stream connected (guarded by the connection's lock).
std::set<PulseWaveStream*> liveStreams;

pa_sample_format_t sampleFormat(uint16_t bits)
{
    switch (bits) {
    case 8: return PA_SAMPLE_U8;
    case 16: return PA_SAMPLE_S16LE;
    case 32: return PA_SAMPLE_S32LE;
    default: return PA_SAMPLE_INVALID;
    }
}

uint32_t bytesOf(const SampleLayout& layout, int milliseconds)
{
    const size_t frame = pa_frame_size(&layout);
    const size_t bytes = pa_usec_to_bytes(pa_usec_t(milliseconds) * 1000, &layout);
    return uint32_t(bytes < frame ? frame : bytes / frame * frame);
}

// The format of the server stream. 8-bit output goes out widened to 16 bits: PipeWire's
// PulseAudio service fills an 8-bit stream that runs short with zero bytes, which are full
// scale below silence there (128 is silence), so every start, stop and gap of an 8-bit stream
// would be a loud step. Zero is silence in 16 bits, and the widening is exact.
SampleLayout streamLayout(Direction direction, const WAVEFORMATEX& format)
{
    SampleLayout layout = pulseLayout(format);
    if (direction == Direction::Output && layout.format == PA_SAMPLE_U8)
        layout.format = PA_SAMPLE_S16LE;
    return layout;
}

} // namespace

SampleLayout pulseLayout(const WAVEFORMATEX& format)
{
    SampleLayout layout;
    layout.format = sampleFormat(format.wBitsPerSample);
    layout.rate = format.nSamplesPerSec;
    layout.channels = uint8_t(format.nChannels > 255 ? 0 : format.nChannels);
    return layout;
}

bool layoutValid(const SampleLayout& layout)
{
    return pa_sample_spec_valid(&layout) != 0;
}

PulseWaveStream::PulseWaveStream(Direction direction, const WAVEFORMATEX& format, std::string device,
                                 UtilityWindow* window)
    : WaveStream(direction, window), connection_(PulseConnection::instance()),
      layout_(streamLayout(direction, format)), frame_(pa_frame_size(&layout_)),
      widened_(pulseLayout(format).format != layout_.format), device_(std::move(device))
{
}

PulseWaveStream::~PulseWaveStream()
{
    PulseConnection::Lock lock(connection_);
    dropStream();
}

void PulseWaveStream::setMediaName(const std::string& name)
{
    mediaName = name;
}

void PulseWaveStream::deviceRemoved(Direction direction, uint32_t index)
{
    for (PulseWaveStream* stream : liveStreams)
        if (stream->direction() == direction && !stream->device_.empty() && stream->deviceIndex_ == index)
            stream->reportLost();
}

bool PulseWaveStream::deviceGone(const PulseDeviceList& devices) const
{
    return !device_.empty() && !devices.lists(direction(), device_);
}

bool PulseWaveStream::makeStream(pa_context* context)
{
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, PulseConnection::applicationName().c_str());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, PulseConnection::iconName().c_str());
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, mediaName.empty() ? "VOX" : mediaName.c_str());
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    const char* name = mediaName.empty() ? "VOX" : mediaName.c_str();
    stream_ = pa_stream_new_with_proplist(context, name, &layout_, nullptr, properties);
    pa_proplist_free(properties);
    return stream_ != nullptr;
}

void PulseWaveStream::watchStream()
{
    pa_stream_set_state_callback(
        stream_,
        [](pa_stream* stream, void* data) {
            auto* self = static_cast<PulseWaveStream*>(data);
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
                self->reportLost();
            else if (state == PA_STREAM_READY) {
                self->deviceIndex_ = pa_stream_get_device_index(stream);
                self->onNoDeviceSince_.reset();
                self->unansweredSince_.reset();
                // The first question goes out at the first tick.
                self->askedAt_ = Clock::now() - std::chrono::milliseconds(SoundTiming::AskMilliseconds);
                self->service();
            }
        },
        this);
    // A stream on a named device is killed with it instead of being moved elsewhere; a server
    // that moves it all the same (PipeWire's PulseAudio service does) has lost it too, and
    // nothing from the other device gets in.
    pa_stream_set_moved_callback(
        stream_,
        [](pa_stream* stream, void* data) {
            auto* self = static_cast<PulseWaveStream*>(data);
            if (!self->device_.empty())
                self->reportLost();
            else
                self->deviceIndex_ = pa_stream_get_device_index(stream);
        },
        this);
}

bool PulseWaveStream::connectStream()
{
    pa_context* context = connection_.context();
    if (!context || !connection_.ready() || !makeStream(context))
        return false;
    watchStream();
    // Playback asks for its buffer without latency adjustment (SoundTiming.h says why); a recording
    // lets the server fit the source's latency to its fragments.
    int flags = PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE;
    if (!output())
        flags |= PA_STREAM_ADJUST_LATENCY;
    // A stream on a named device is killed with it instead of being moved elsewhere.
    if (!device_.empty())
        flags |= PA_STREAM_DONT_MOVE;
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    const char* device = device_.empty() ? nullptr : device_.c_str();
    int connected;
    if (output()) {
        attributes.tlength = bytesOf(layout_, SoundTiming::PlaybackBufferMilliseconds);
        attributes.minreq = bytesOf(layout_, SoundTiming::MinRequestMilliseconds);
        // The first sound waits for a full buffer, which the feeder gives at once.
        attributes.prebuf = attributes.tlength;
        pa_stream_set_write_callback(
            stream_, [](pa_stream*, size_t, void* data) { static_cast<PulseWaveStream*>(data)->service(); }, this);
        connected = pa_stream_connect_playback(stream_, device, &attributes, pa_stream_flags_t(flags), nullptr, nullptr);
    } else {
        attributes.fragsize = bytesOf(layout_, SoundTiming::CaptureFragmentMilliseconds);
        pa_stream_set_read_callback(
            stream_, [](pa_stream*, size_t, void* data) { static_cast<PulseWaveStream*>(data)->service(); }, this);
        connected = pa_stream_connect_record(stream_, device, &attributes, pa_stream_flags_t(flags));
    }
    if (connected < 0) {
        dropStream();
        return false;
    }
    liveStreams.insert(this);
    startTick();
    return true;
}

void PulseWaveStream::dropStream()
{
    stopTick();
    stopAsking();
    liveStreams.erase(this);
    if (!stream_)
        return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

bool PulseWaveStream::streamReady() const
{
    return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void PulseWaveStream::reportLost()
{
    if (lostReported_)
        return;
    lostReported_ = true;
    stopTick();
    PulseWaveBackend::reportLost(handle());
}

void PulseWaveStream::fail()
{
    {
        PulseConnection::Lock lock(connection_);
        if (dead_)
            return;
        dead_ = true;
        dropStream();
    }
    // The queues are handed back with the lock taken again inside reset(); the close comes
    // first for output and last for input (WaveStream::lose).
    lose();
}

void PulseWaveStream::startTick()
{
    if (tick_)
        return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(connection_.loop());
    timeval when;
    pa_timeval_add(pa_gettimeofday(&when), SoundTiming::TickMilliseconds * PA_USEC_PER_MSEC);
    tick_ = api->time_new(
        api, &when,
        [](pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* data) {
            timeval next;
            pa_timeval_add(pa_gettimeofday(&next), SoundTiming::TickMilliseconds * PA_USEC_PER_MSEC);
            api->time_restart(event, &next);
            auto* self = static_cast<PulseWaveStream*>(data);
            self->watchServer();
            if (!self->lostOrDead())
                self->service();
        },
        this);
}

void PulseWaveStream::watchServer()
{
    if (!streamReady() || lostOrDead())
        return;
    using std::chrono::milliseconds;
    const Clock::time_point now = Clock::now();
    if (unansweredSince_ && now - *unansweredSince_ > milliseconds(SoundTiming::NoAnswerMilliseconds)) {
        reportLost();
        return;
    }
    if (question_ || now - askedAt_ < milliseconds(SoundTiming::AskMilliseconds))
        return;
    askedAt_ = now;
    if (!unansweredSince_)
        unansweredSince_ = now;
    const uint32_t index = pa_stream_get_index(stream_);
    // The answer comes with the entry, then once more to end the list; an error ends it at once.
    if (output()) {
        question_ = pa_context_get_sink_input_info(
            connection_.context(), index,
            [](pa_context* context, const pa_sink_input_info* info, int last, void* data) {
                auto* self = static_cast<PulseWaveStream*>(data);
                if (info)
                    self->answered(info->sink);
                if (last != 0)
                    self->answeredLast(last > 0 || pa_context_errno(context) != PA_ERR_TIMEOUT);
            },
            this);
    } else {
        question_ = pa_context_get_source_output_info(
            connection_.context(), index,
            [](pa_context* context, const pa_source_output_info* info, int last, void* data) {
                auto* self = static_cast<PulseWaveStream*>(data);
                if (info)
                    self->answered(info->source);
                if (last != 0)
                    self->answeredLast(last > 0 || pa_context_errno(context) != PA_ERR_TIMEOUT);
            },
            this);
    }
}

void PulseWaveStream::answered(uint32_t device)
{
    unansweredSince_.reset();
    if (device != PA_INVALID_INDEX) {
        onNoDeviceSince_.reset();
        deviceIndex_ = device;
        return;
    }
    const Clock::time_point now = Clock::now();
    if (!onNoDeviceSince_)
        onNoDeviceSince_ = now;
    else if (now - *onNoDeviceSince_ >= std::chrono::milliseconds(SoundTiming::NoDeviceMilliseconds))
        reportLost();
}

void PulseWaveStream::answeredLast(bool byTheServer)
{
    if (byTheServer)
        unansweredSince_.reset();
    // libpulse holds the operation until its callback returns: only our reference goes here.
    pa_operation_unref(question_);
    question_ = nullptr;
}

void PulseWaveStream::stopAsking()
{
    if (!question_)
        return;
    // Still unanswered when the stream goes: the answer must not find it.
    if (pa_operation_get_state(question_) == PA_OPERATION_RUNNING)
        pa_operation_cancel(question_);
    pa_operation_unref(question_);
    question_ = nullptr;
}

bool PulseWaveStream::serverAnswering() const
{
    return !unansweredSince_ || Clock::now() - *unansweredSince_ <= std::chrono::milliseconds(SoundTiming::AnswerMilliseconds);
}

void PulseWaveStream::stopTick()
{
    if (!tick_)
        return;
    pa_threaded_mainloop_get_api(connection_.loop())->time_free(tick_);
    tick_ = nullptr;
}

} // namespace platform
