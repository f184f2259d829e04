// The module's Windows error type and the messages of the codes its backends report.
#include "platform/win_error.hpp"

#include <string>

#include <nanobind/stl/string.h>

#include "platform/win_api.hpp"

namespace deskwand::platform {

namespace {
PyObject *error_type = nullptr;  // created once at import, lives for the process
}

// Made on first use: the Windows modules bound early in the import already carry it as
// their `error`, while the module binds it as `deskwand.error` at the end of its import.
nb::handle win_error_type() {
    if (error_type == nullptr) {
        nb::dict ns;
        ns["__doc__"] = "A Windows function failed; winerror holds its error code and funcname its name.";
        error_type = PyErr_NewException("deskwand.error", PyExc_OSError, ns.ptr());
        if (error_type == nullptr)
            throw nb::python_error();
    }
    return error_type;
}

void register_win_error(nb::module_ &m) { m.attr("error") = win_error_type(); }

const char *win_error_text(unsigned long code) {
    switch (code) {
    case 0: return "The operation completed successfully.";
    case winerror::access_denied: return "Access is denied.";
    case winerror::invalid_handle: return "The handle is invalid.";
    case winerror::not_enough_memory: return "Not enough memory resources are available to process this command.";
    case winerror::invalid_parameter: return "The parameter is incorrect.";
    case winerror::invalid_window_handle: return "Invalid window handle.";
    case winerror::clipboard_not_open: return "Thread does not have a clipboard open.";
    case winerror::timeout: return "This operation returned because the timeout period expired.";
    case 1159: return "The message can be used only with synchronous operations.";
    case 1413: return "Invalid index.";
    default: return "Unknown error.";
    }
}

void raise_win_error(const char *funcname, unsigned long code) {
    std::string message = std::string(funcname) + " failed: " + win_error_text(code);
    nb::object exc = nb::borrow(win_error_type())(code, message);
    exc.attr("winerror") = code;
    exc.attr("funcname") = funcname;
    PyErr_SetObject(error_type, exc.ptr());
    throw nb::python_error();
}

void raise_last_error(const char *funcname) { raise_win_error(funcname, api().last_error()); }

}  // namespace deskwand::platform
