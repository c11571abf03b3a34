/*
 * Diverts messages into texts_ through a sink that captures this; nested recorders must be
 * destroyed in reverse order.
 */
#include "MessageRecorder.h"

#include <utility>

MessageRecorder::MessageRecorder()
{
    previous_ = platform::setMessageSink([this](const QString& text) { texts_.append(text); });
}

MessageRecorder::~MessageRecorder()
{
    platform::setMessageSink(std::move(previous_));
}

QStringList MessageRecorder::take()
{
    return std::exchange(texts_, {});
}
