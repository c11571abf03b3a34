// The hidden utility window of a non-visual component.
//
// A device reports to a component by posting messages (message, wParam, lParam) to the window it
// was given at open. The window is a QObject: a posted message is a QEvent delivered through
// QCoreApplication::notify (so the application's guard sees any exception a handler throws), and
// the window passes it to its owner's window procedure. Messages still queued when the window is
// destroyed are dropped with it.
#pragma once

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>

namespace platform {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// A window procedure: returns the message's result.
using WindowProc = std::function<LRESULT(uint32_t message, WPARAM wParam, LPARAM lParam)>;

// What a window procedure returns for a message it does not handle.
LRESULT DefWindowProc(uint32_t message, WPARAM wParam, LPARAM lParam);

// The event a posted message travels in.
class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(uint32_t message, WPARAM wParam, LPARAM lParam);
    static QEvent::Type eventType();

    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

class UtilityWindow : public QObject {
    Q_OBJECT

public:
    explicit UtilityWindow(WindowProc proc, QObject* parent = nullptr);

    // Queues a message; it reaches the window procedure from the event loop, after the messages
    // posted before it. Thread-safe as long as the window lives.
    void post(uint32_t message, WPARAM wParam, LPARAM lParam);
    // Calls the window procedure at once and returns its result.
    LRESULT send(uint32_t message, WPARAM wParam, LPARAM lParam);

    // The result of the last message the window procedure handled.
    LRESULT lastResult() const { return lastResult_; }

protected:
    bool event(QEvent* event) override;

private:
    WindowProc proc_;
    LRESULT lastResult_ = 0;
};

} // namespace platform
