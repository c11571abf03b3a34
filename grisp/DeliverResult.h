// Where a result of the conversion core meets TGrisper's callers: they see its failures as the
// component always showed them.
#pragma once

#include "Result.h"

namespace grisp {

// True for a success. An input problem is shown with ShowMessage (false); a file error is thrown
// as the EInOutError it was, for the caller's handler.
bool deliver(const Result& result);

} // namespace grisp
