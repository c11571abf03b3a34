// Collects the texts a component shows with ShowMessage, in place of a message box, for as long
// as it lives.
#pragma once

#include <QString>
#include <QStringList>

#include "Dialogs.h"

class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // The texts shown since the last take, which forgets them.
    QStringList take();

private:
    QStringList texts_;
    platform::MessageSink previous_;
};
