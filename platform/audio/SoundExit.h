// Ending a program that used the sound server.
//
// Qt Multimedia 6.4 drops its connection to the sound server in a global destructor at exit that
// races its own mainloop thread, and inside the PulseAudio client library that can abort the
// process ("Assertion '!e->dead' failed") after all the work is done: a finished recording or a
// closed window would end in a crash status. A program that used sound therefore leaves without
// running the exit-time destructors, once everything it wrote is closed and its output streams
// are flushed.
#pragma once

namespace platform {

// Notes that this run reached the sound server; the Qt audio backend calls it when it is made.
void noteSoundUsed();
// Returns status when no sound was used; otherwise (after the leak check of a sanitizer build)
// flushes the output streams and ends the process with status at once.
int leaveAfterSound(int status);

} // namespace platform
