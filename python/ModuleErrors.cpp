/*
 * Turns the core's Result into Python exceptions and warnings. addErrorTypes has to run first,
 * since raise and notice read the shared types it fills in. raise always throws; notice hands a
 * failure to raise, and otherwise warns if there is a text and returns the message or None. All of
 * this needs the GIL.
 */
#include "ModuleErrors.h"

#include <string>

namespace py = pybind11;

namespace grisp::python {

namespace {

// Made when the module is first imported, and kept for the process as a module's types are.
struct ErrorTypes {
    PyObject* error = nullptr;
    PyObject* input = nullptr;
    PyObject* file = nullptr;
    PyObject* warning = nullptr;
};
// Plain pointers rather than py::object, so no destructor tries to drop a reference at process
// exit, when the interpreter may already be gone.
ErrorTypes types;

// Bytes as the system gave them, as Python's str (undecodable bytes as os.fsdecode's surrogates).
py::object systemText(const std::string& bytes)
{
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(text);
}

// The command line's message for a result, without its "grisp: " at the front.
std::string messageOf(const Result& result)
{
    // For file out.wav, text T and detail D the message is "out.wav: T (D)"; an empty file or
    // detail drops out together with its punctuation.
    const std::string text = result.detail().empty() ? result.text() : result.text() + " (" + result.detail() + ")";
    return result.file().empty() ? text : result.file() + ": " + text;
}

// Returns a new reference, which the caller keeps in types. On failure Python's error is already
// set, and error_already_set carries it on.
PyObject* newType(const char* name, const char* doc, PyObject* base)
{
    PyObject* type = PyErr_NewExceptionWithDoc(name, doc, base, nullptr);
    if (!type) throw py::error_already_set();
    return type;
}

} // namespace

void addErrorTypes(py::module_& module)
{
    types.error = newType("grisp.Error",
                          "A conversion or guess that failed. str() is the command line's message without\n"
                          "'grisp: ' ('FILE: TEXT'); .text is the text alone, .file the file it is about\n"
                          "(None for data given in memory), .detail the system's reason where there is one\n"
                          "(else None), .code the I/O error's number (else 0).",
                          PyExc_Exception);
    types.input = newType("grisp.InputError",
                          "The input was refused: not a file of the kind asked for, a WAV format not taken\n"
                          "or a WAV file that could not be opened, an output that is the input ...",
                          types.error);
    types.file = newType("grisp.FileError",
                         "A file could not be opened, read or written: 'File not found', 'Disk full' ...",
                         types.error);
    types.warning = newType("grisp.Warning",
                            "A conversion that succeeded with something to say, as the command line prints\n"
                            "it: a WAV resampled, data that end early.",
                            PyExc_UserWarning);
    // Borrowing makes the module take a reference of its own, so the one held in types stays valid
    // even if a caller deletes or replaces the module's attribute.
    module.attr("Error") = py::reinterpret_borrow<py::object>(types.error);
    module.attr("InputError") = py::reinterpret_borrow<py::object>(types.input);
    module.attr("FileError") = py::reinterpret_borrow<py::object>(types.file);
    module.attr("Warning") = py::reinterpret_borrow<py::object>(types.warning);
}

void raise(const Result& result)
{
    // I/O failures become FileError and every other failure InputError. Both derive from Error, so
    // catching grisp.Error covers either.
    PyObject* type = result.kind() == Result::Kind::InOut ? types.file : types.input;
    // The exception object is built by hand, not just thrown with a message, so that its
    // attributes can be filled in before Python code sees it.
    py::object error = py::reinterpret_borrow<py::object>(type)(systemText(messageOf(result)));
    error.attr("text") = systemText(result.text());
    error.attr("file") = result.file().empty() ? py::none() : systemText(result.file());
    error.attr("detail") = result.detail().empty() ? py::none() : systemText(result.detail());
    error.attr("code") = result.code();
    // The order matters: error_already_set picks up the pending Python error, so the error has to
    // be set before it is constructed.
    PyErr_SetObject(type, error.ptr());
    throw py::error_already_set();
}

// Nothing after the first line runs for a failure, since raise does not return. If the warning
// filters turn grisp.Warning into an exception, the warn call throws it and the text is not
// returned.
py::object notice(const Result& result)
{
    if (!result) raise(result);
    if (result.text().empty()) return py::none();
    py::object text = systemText(messageOf(result));
    // Level 1: the caller of the module's function, which has no Python frame of its own.
    py::module_::import("warnings").attr("warn")(text, py::reinterpret_borrow<py::object>(types.warning), 1);
    return text;
}

} // namespace grisp::python
