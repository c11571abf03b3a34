// Ending a program that used the sound server.
//
// The connection to the sound server lives as long as the process, and libpulse's main-loop
// thread keeps running until the end: exit-time destructors would pull state from under it (a
// crash status after all the work is done). A program that used sound therefore leaves without
// running them, once everything it wrote is closed and its output streams are flushed.
#pragma once

namespace platform {

// Notes that this run reached the sound server; the connection calls it when it is made.
void noteSoundUsed();
// Returns status when no sound was used; otherwise (after the leak check of a sanitizer build)
// flushes the output streams and ends the process with status at once.
int leaveAfterSound(int status);

} // namespace platform
