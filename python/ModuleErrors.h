// The module's exceptions and warning: the one place where a Result becomes what a Python caller
// sees. A failed Result is raised as grisp.InputError (the input refused) or grisp.FileError (an
// I/O error), carrying the command line's message without its "grisp: "; a success with a notice
// gives a grisp.Warning.
#pragma once

#include "Result.h"

#include <pybind11/pybind11.h>

namespace grisp::python {

// Makes the types Error, InputError, FileError and Warning and adds them to module.
void addErrorTypes(pybind11::module_& module);

// Raises a failed result.
[[noreturn]] void raise(const Result& result);

// Raises a failed result; for a success, its notice as a grisp.Warning and as a str, or None.
pybind11::object notice(const Result& result);

} // namespace grisp::python
