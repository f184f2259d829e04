// Raising a Python exception from C++: the one way, so every handler of ordinary errors sees it.
#pragma once

#include <nanobind/nanobind.h>

#include <string>

namespace deskwand {

namespace nb = nanobind;

// Sets `type` with `message` as the pending exception and throws nb::python_error. Code that
// raises goes through here rather than throwing nanobind's own exceptions (nb::type_error,
// nb::value_error): those become Python exceptions only at the binding's boundary, so a
// handler on the way (on_ordinary_error, ordinary_errors.hpp) would let them pass.
[[noreturn]] inline void raise(PyObject *type, const char *message) {
    PyErr_SetString(type, message);
    throw nb::python_error();
}

[[noreturn]] inline void raise(PyObject *type, const std::string &message) { raise(type, message.c_str()); }

}  // namespace deskwand
