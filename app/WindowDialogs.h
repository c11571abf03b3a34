// Sends the components' messages to plain message boxes and the default beep to the desktop's
// alert, for the window program.
#pragma once

void installWindowDialogs();
