/*
 * Keeps one PulseAudio context alive on a threaded main loop, with a current copy of the server's
 * device lists. startContext begins an attempt, stateChanged subscribes to changes once the
 * context is ready and calls refresh, and roundAnswered collects the three replies of a round
 * before listed marks the connection ready. A failure leads to scheduleRetry, which runs
 * startContext again. The caller's thread and the server's thread share the context, the flags and
 * the lists under the main loop's lock, and connect() polls those flags.
 */
#include "PulseConnection.h"

#include "SoundExit.h"
#include "SoundTiming.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {

PulseConnection* connection = nullptr;
std::string identityName = "grisp";
std::string identityIcon = "grisp";

// One round of asking the server for its sinks, sources and defaults. Rounds may overlap when
// change events come quickly; only the newest one that completes is kept.
struct ListRound {
    PulseConnection* owner;
    PulseDeviceList list;
    // One count for each of the sink, source and server requests; the round is freed when it
    // reaches zero.
    int pending = 3;
    uint64_t number = 0;
};

// Both counters run on across reconnects, so a later round has a higher number whichever context
// asked for it.
uint64_t roundsStarted = 0;
uint64_t roundsKept = 0;

PulseDevice deviceOf(const char* name, const char* description, uint32_t index)
{
    // A device without a description, or with an empty one, is shown by its name; a null name
    // becomes an empty string.
    return {name ? name : "", description && *description ? description : (name ? name : ""), index};
}

} // namespace

PulseConnection& PulseConnection::instance()
{
    if (!connection)
        connection = new PulseConnection;
    return *connection;
}

bool PulseConnection::made()
{
    return connection != nullptr;
}

void PulseConnection::setIdentity(const std::string& applicationName, const std::string& iconName)
{
    // The names are read in startContext, so a reconnect after this call also takes them up.
    identityName = applicationName;
    identityIcon = iconName;
}

const std::string& PulseConnection::applicationName()
{
    return identityName;
}

const std::string& PulseConnection::iconName()
{
    return identityIcon;
}

PulseConnection::Lock::Lock(PulseConnection& connection) : loop_(connection.loop_)
{
    pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(loop_);
}

PulseConnection::PulseConnection()
{
    noteSoundUsed();
    loop_ = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(loop_, "grisp-sound");
    pa_threaded_mainloop_start(loop_);
    // The loop's thread is already running here, so the context may be set up only under the lock.
    Lock lock(*this);
    startContext();
}

void PulseConnection::startContext()
{
    dropContext();
    // Cleared for the whole attempt, including the time between the ready state and the first full
    // lists, so connect() waits for this attempt instead of starting another.
    attemptDone_ = false;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, identityName.c_str());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, identityIcon.c_str());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "grisp");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), identityName.c_str(), properties);
    // The context holds its own copy of the properties.
    pa_proplist_free(properties);
    if (!context_) {
        // Lets a waiting connect() return false now rather than sleep until its deadline.
        attemptDone_ = true;
        scheduleRetry(SoundTiming::ReconnectMilliseconds);
        return;
    }
    pa_context_set_state_callback(
        context_, [](pa_context*, void* self) { static_cast<PulseConnection*>(self)->stateChanged(); }, this);
    // The server PULSE_SERVER or the session names; none is started for us.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        attemptDone_ = true;
        scheduleRetry(SoundTiming::ReconnectMilliseconds);
    }
}

void PulseConnection::dropContext()
{
    if (!context_)
        return;
    // Disconnecting moves the context to the terminated state; with the callback still set, that
    // would enter stateChanged and schedule a retry for a context being dropped on purpose.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void PulseConnection::scheduleRetry(int milliseconds)
{
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    // One failed attempt can get here twice, from the state callback and from startContext;
    // replacing the pending timer leaves a single retry.
    if (retry_) {
        api->time_free(retry_);
        retry_ = nullptr;
    }
    timeval when;
    // The timer takes an absolute time: now plus the delay in microseconds, so 250 ms adds 250000.
    pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(milliseconds) * PA_USEC_PER_MSEC);
    retry_ = api->time_new(
        api, &when,
        [](pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* data) {
            auto* self = static_cast<PulseConnection*>(data);
            api->time_free(event);
            // Cleared before startContext, which may schedule a new retry and would otherwise free
            // this event a second time.
            self->retry_ = nullptr;
            self->startContext();
        },
        this);
}

void PulseConnection::stateChanged()
{
    switch (pa_context_get_state(context_)) {
    case PA_CONTEXT_READY:
        pa_context_set_subscribe_callback(
            context_,
            [](pa_context*, pa_subscription_event_type_t type, uint32_t index, void* data) {
                auto* self = static_cast<PulseConnection*>(data);
                const auto facility = pa_subscription_event_type_t(type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK);
                // The type packs two values: 0x21 splits into 0x20, a removal, and 0x01, a source.
                // The removal is passed on before the refresh, whose new lists arrive only later.
                if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE && self->deviceRemoved
                    && (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE))
                    self->deviceRemoved(facility == PA_SUBSCRIPTION_EVENT_SINK ? Direction::Output : Direction::Input, index);
                self->refresh(facility);
            },
            this);
        // Subscribing before the first listing means a change made in between still brings an
        // event. Releasing the operation gives up only our reference; the request goes on.
        if (pa_operation* subscribed = pa_context_subscribe(
                context_, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
                nullptr, nullptr))
            pa_operation_unref(subscribed);
        // Any of the three accepted facilities would do: a round asks for sinks, sources and
        // defaults together.
        refresh(PA_SUBSCRIPTION_EVENT_SERVER);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        // Failed retries also end here, but with ready_ already false, so lostHandler is called
        // only for a connection that had been in use.
        const bool wasReady = ready_;
        ready_ = false;
        attemptDone_ = true;
        devices_ = PulseDeviceList();
        // The context is let go in the retry, outside its own callback.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        scheduleRetry(SoundTiming::ReconnectMilliseconds);
        if (wasReady && lostHandler)
            lostHandler();
        break;
    }
    default:
        break;
    }
}

void PulseConnection::refresh(pa_subscription_event_type_t facility)
{
    if (facility != PA_SUBSCRIPTION_EVENT_SINK && facility != PA_SUBSCRIPTION_EVENT_SOURCE
        && facility != PA_SUBSCRIPTION_EVENT_SERVER)
        return;
    auto* round = new ListRound{this, {}, 3, ++roundsStarted};
    pa_operation* sinks = pa_context_get_sink_info_list(
        context_,
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* round = static_cast<ListRound*>(data);
            // The callback runs once per entry with eol at 0, then a last time with a non-zero eol
            // at the end of the list or on an error; that last call counts as the answer.
            if (eol == 0 && info)
                round->list.sinks.push_back(deviceOf(info->name, info->description, info->index));
            else
                roundAnswered(round);
        },
        round);
    pa_operation* sources = pa_context_get_source_info_list(
        context_,
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* round = static_cast<ListRound*>(data);
            if (eol == 0 && info)
                round->list.sources.push_back(deviceOf(info->name, info->description, info->index));
            else
                roundAnswered(round);
        },
        round);
    pa_operation* server = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* round = static_cast<ListRound*>(data);
            if (info) {
                round->list.defaultSink = info->default_sink_name ? info->default_sink_name : "";
                round->list.defaultSource = info->default_source_name ? info->default_source_name : "";
            }
            roundAnswered(round);
        },
        round);
    // An operation that could not be sent never calls back: count it as answered. (A round
    // whose connection dies before it completes is left behind with the context.)
    for (pa_operation* operation : {sinks, sources, server}) {
        if (operation)
            pa_operation_unref(operation);
        else
            roundAnswered(round);
    }
}

// Takes void* because ListRound is known only in this source file. The last of the three answers
// keeps or discards the round, then frees it.
void PulseConnection::roundAnswered(void* data)
{
    auto* round = static_cast<ListRound*>(data);
    if (--round->pending > 0)
        return;
    PulseConnection* self = round->owner;
    // If round 5 completes before round 4, 5 is kept and 4 is discarded, so older lists do not
    // replace newer ones.
    if (round->number > roundsKept && self->context_ && pa_context_get_state(self->context_) == PA_CONTEXT_READY) {
        roundsKept = round->number;
        self->devices_ = std::move(round->list);
        self->listed();
    }
    delete round;
}

void PulseConnection::listed()
{
    // Set only here, so ready_ means that full lists are in hand and not merely that the context
    // is connected.
    ready_ = true;
    attemptDone_ = true;
    if (devicesChanged)
        devicesChanged();
}

bool PulseConnection::connect()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SoundTiming::ConnectWaitMilliseconds);
    {
        Lock lock(*this);
        if (ready_)
            return true;
        // Away (or never reached): try now rather than at the next retry.
        if (attemptDone_) {
            // A retry left pending would fire later and drop the context started here.
            if (retry_) {
                pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
                retry_ = nullptr;
            }
            startContext();
        }
    }
    for (;;) {
        {
            // Held only for the check: the server's thread needs the lock to run the callbacks
            // that set these flags, so it must be free during the sleep. On a timeout the attempt
            // goes on in the background.
            Lock lock(*this);
            if (ready_ || attemptDone_ || std::chrono::steady_clock::now() >= deadline)
                return ready_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace platform
