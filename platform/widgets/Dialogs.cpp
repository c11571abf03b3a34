#include "Dialogs.h"

#include <cstdio>
#include <utility>

namespace platform {
namespace {

// Until a program installs its own sinks, messages go to standard error so nothing is lost.
MessageSink& messageSink()
{
    static MessageSink sink = [](const QString& text) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    };
    return sink;
}

BeepSink& beepSink()
{
    static BeepSink sink = [](unsigned) {};
    return sink;
}

} // namespace

MessageSink setMessageSink(MessageSink sink)
{
    return std::exchange(messageSink(), std::move(sink));
}

BeepSink setBeepSink(BeepSink sink)
{
    return std::exchange(beepSink(), std::move(sink));
}

} // namespace platform

void ShowMessage(const QString& text)
{
    if (platform::messageSink()) platform::messageSink()(text);
}

void MessageBeep(unsigned type)
{
    if (platform::beepSink()) platform::beepSink()(type);
}
