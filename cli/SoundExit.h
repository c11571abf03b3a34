// Ending the program after a command that used the sound server.
//
// Qt Multimedia drops its connection to the sound server in a static destructor at exit, and
// inside the PulseAudio client library that can abort the process ("Assertion '!e->dead'
// failed") after all the work is done, which turns a finished recording into a crash status.
// A sound command therefore leaves without running the exit-time destructors, once everything it
// wrote is closed and the output streams are flushed.
#pragma once

namespace cli {

// Notes that this run opened or listed audio devices.
void soundUsed();
// Returns status when no sound was used; otherwise (after the leak check of a sanitizer build)
// flushes the output streams and ends the process with status at once.
int leaveAfterSound(int status);

} // namespace cli
