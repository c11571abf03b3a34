// The application object and its top-level error handler.
//
// Qt does not let an exception cross its event loop, so notify() is the one place where an
// exception thrown by a handler stops: its text is shown through ShowMessage and the loop goes
// on with the next event. Posted device notifications pass through here too, so a failing
// write inside a recording's data handler is reported the same way as a failing button click.
#pragma once

#include "Dialogs.h"

#include <QCoreApplication>
#include <exception>

namespace platform {

// Shows the text of the exception being handled; call it only inside a catch block. This is the
// one place that turns an exception into a message for the user.
inline void showCurrentException()
{
    try {
        throw;
    } catch (const std::exception& error) {
        ShowMessage(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowMessage(QStringLiteral("Unknown error"));
    }
}

// Runs handler; an exception out of it is shown and goes no further.
template <class Handler>
void runGuarded(Handler&& handler)
{
    try {
        handler();
    } catch (...) {
        showCurrentException();
    }
}

template <class Base>
class GuardedApplication : public Base {
public:
    GuardedApplication(int& argc, char** argv) : Base(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return Base::notify(receiver, event);
        } catch (...) {
            showCurrentException();
        }
        return true;
    }
};

// The console flavour, for the command line and non-visual tests.
using ConsoleApplication = GuardedApplication<QCoreApplication>;

} // namespace platform
