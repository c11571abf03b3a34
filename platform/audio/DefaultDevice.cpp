/*
 * Finds the QAudioDevice that matches the sound server's own default for one direction.
 * defaultDevice takes Qt's device list, askServer opens a short-lived connection on a main loop of
 * its own and brings back both default names, and pickDefault matches the name for the wanted
 * direction against the list. Nothing is kept between calls, and the calling thread blocks while
 * the server is asked.
 */
#include "DefaultDevice.h"

#include <QElapsedTimer>
#include <QMediaDevices>
#include <QThread>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

namespace platform {

namespace {

struct ServerDefaults {
    QByteArray sink;
    QByteArray source;
    // Set even when the reply carries no information, so the wait ends at once with both names
    // empty.
    bool answered = false;
};

// Asks the server (the one PULSE_SERVER or the session names) for its default sink and source.
// Bounded: a server that does not answer within a second leaves both empty.
ServerDefaults askServer()
{
    ServerDefaults defaults;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return defaults;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "grisp");
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        QElapsedTimer clock;
        clock.start();
        pa_operation* asked = nullptr;
        // The request can go out only once the context is ready, so the state is read on each
        // pass; asked keeps it from being sent twice.
        while (!defaults.answered && clock.elapsed() < 1000) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && !asked) {
                asked = pa_context_get_server_info(
                    context,
                    [](pa_context*, const pa_server_info* info, void* data) {
                        auto* found = static_cast<ServerDefaults*>(data);
                        if (info) {
                            found->sink = info->default_sink_name ? info->default_sink_name : "";
                            found->source = info->default_source_name ? info->default_source_name : "";
                        }
                        found->answered = true;
                    },
                    &defaults);
                if (!asked) break;
            }
            // The call does not block (0), so the clock is checked on each pass; when nothing was
            // dispatched the thread rests for half a millisecond.
            if (pa_mainloop_iterate(loop, 0, nullptr) == 0) QThread::usleep(500);
        }
        if (asked) {
            // The callback writes into this function's defaults; cancelling keeps it from running
            // during the disconnect.
            if (!defaults.answered) pa_operation_cancel(asked);
            pa_operation_unref(asked);
        }
        pa_context_disconnect(context);
    }
    if (context) pa_context_unref(context);
    pa_mainloop_free(loop);
    return defaults;
}

} // namespace

QAudioDevice pickDefault(const QList<QAudioDevice>& list, const QByteArray& serverDefault,
                         const QAudioDevice& fallback)
{
    if (!serverDefault.isEmpty())
        for (const QAudioDevice& device : list)
            if (device.id() == serverDefault) return device;
    for (const QAudioDevice& device : list)
        if (device.isDefault()) return device;
    return fallback;
}

QAudioDevice defaultDevice(bool output)
{
    const QList<QAudioDevice> list = output ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs();
    const QAudioDevice qtDefault = output ? QMediaDevices::defaultAudioOutput() : QMediaDevices::defaultAudioInput();
    // With no devices there is nothing to match, so the server is not asked.
    if (list.isEmpty()) return qtDefault;
    const ServerDefaults defaults = askServer();
    return pickDefault(list, output ? defaults.sink : defaults.source, qtDefault);
}

} // namespace platform
