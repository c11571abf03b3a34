// The plain message box and the default beep, through replaceable sinks.
//
// The window program routes them to QMessageBox and QApplication::beep, the command line to
// standard error, and tests to a recorder. Every message a component shows goes through here,
// so there is one path from a component to the user.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

using MessageSink = std::function<void(const QString& text)>;
using BeepSink = std::function<void(unsigned type)>;

// Replaces the sink; returns the one that was installed, so a test can put it back.
MessageSink setMessageSink(MessageSink sink);
BeepSink setBeepSink(BeepSink sink);

// Notes the texts shown with ShowMessage while it lives and passes each on to the sink that was
// installed before, so the user still sees the message box; the window echoes a command's
// message in its status line this way. That sink comes back when it goes.
class MessageTap {
public:
    MessageTap() : MessageTap(true) {}
    ~MessageTap() { setMessageSink(previous_); }
    MessageTap(const MessageTap&) = delete;
    MessageTap& operator=(const MessageTap&) = delete;

    QStringList messages;

protected:
    explicit MessageTap(bool passOn)
        : previous_(setMessageSink([this, passOn](const QString& text) {
              messages << text;
              if (passOn && previous_) previous_(text);
          }))
    {
    }

private:
    MessageSink previous_;
};

// Collects the texts shown with ShowMessage while it lives, in place of message boxes. Tests use
// it to answer every message.
class MessageRecorder : public MessageTap {
public:
    MessageRecorder() : MessageTap(false) {}
};

} // namespace platform

// Shows text in a plain message box (or wherever the message sink sends it).
void ShowMessage(const QString& text);
// Sounds the default alert of the given type (0 = the default beep).
void MessageBeep(unsigned type);
