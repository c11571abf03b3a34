// A module loaded into the private sound server for one test (pactl load-module), so a test can
// take away a device of its own without disturbing the server's standing devices.
#pragma once

#include <QString>
#include <QStringList>

namespace faults {

class PulseModule {
public:
    PulseModule(const QString& name, const QStringList& arguments);
    ~PulseModule(); // unloads it if it is still loaded
    PulseModule(const PulseModule&) = delete;
    PulseModule& operator=(const PulseModule&) = delete;

    bool loaded() const { return index_ >= 0; }
    // pactl unload-module; true when pactl succeeded.
    bool unload();

private:
    int index_ = -1;
};

// The wave-audio device number of the output (or input) device with this name, once the device
// list shows it (waiting with the event loop running, up to timeoutMs); -1 if it never does.
int waitForOutputDevice(const QString& name, int timeoutMs = 10000);
int waitForInputDevice(const QString& name, int timeoutMs = 10000);

} // namespace faults
