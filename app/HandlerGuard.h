// Runs a window handler so that an exception out of it (an I/O error, say) abandons the handler
// and its text is shown in a message box, and the window goes on.
//
// This is what the application's top-level handler does, done at the handler's edge: an
// exception that unwinds from a slot back through Qt's widget code to QApplication::notify
// passes frames built without unwind tables, which skips their clean-up (each such error from a
// click leaked the copied mouse event). The top-level handler still catches everything else.
#pragma once

#include "Application.h"

using platform::runGuarded;
