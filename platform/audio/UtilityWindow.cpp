/*
 * Turns a posted message into a Qt event and back: post wraps it, event unwraps it on delivery and
 * hands it to send, which runs the window procedure and keeps its result.
 */
#include "UtilityWindow.h"

#include <QCoreApplication>

namespace platform {

LRESULT DefWindowProc(uint32_t, WPARAM, LPARAM)
{
    return 0;
}

WindowMessageEvent::WindowMessageEvent(uint32_t message, WPARAM wParam, LPARAM lParam)
    : QEvent(eventType()), message(message), wParam(wParam), lParam(lParam)
{
}

QEvent::Type WindowMessageEvent::eventType()
{
    // Registered once, on first use; initialising a static is thread-safe, so threads posting at
    // the same time agree on one type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

UtilityWindow::UtilityWindow(WindowProc proc, QObject* parent) : QObject(parent), proc_(std::move(proc))
{
}

void UtilityWindow::post(uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // postEvent keeps the order of events posted to one receiver, and delivers them through
    // QCoreApplication::notify.
    QCoreApplication::postEvent(this, new WindowMessageEvent(message, wParam, lParam));
}

LRESULT UtilityWindow::send(uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // With no procedure set, the message counts as unhandled and gives 0.
    lastResult_ = proc_ ? proc_(message, wParam, lParam) : DefWindowProc(message, wParam, lParam);
    return lastResult_;
}

bool UtilityWindow::event(QEvent* event)
{
    // Other events, such as a deferred delete, still need QObject's own handling.
    if (event->type() != WindowMessageEvent::eventType())
        return QObject::event(event);
    const auto* message = static_cast<WindowMessageEvent*>(event);
    send(message->message, message->wParam, message->lParam);
    return true;
}

} // namespace platform
