// Raising a Python exception from C++: the one way, so every handler of ordinary errors sees it.
#pragma once

#include <nanobind/nanobind.h>

#include <string>

// The compiler checks a format against its arguments. MinGW names the printf its C runtime
// headers select (the C99 one that std::vsnprintf is under libstdc++, or Microsoft's).
#if defined(__MINGW_PRINTF_FORMAT)
#define DESKWAND_PRINTF(format_index, first_arg) __attribute__((format(__MINGW_PRINTF_FORMAT, format_index, first_arg)))
#elif defined(__GNUC__) || defined(__clang__)
#define DESKWAND_PRINTF(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define DESKWAND_PRINTF(format_index, first_arg)
#endif

namespace deskwand {

namespace nb = nanobind;

// Sets `type` with `message` as the pending exception and throws nb::python_error. Code that
// raises goes through here rather than throwing nanobind's own exceptions (nb::type_error,
// nb::value_error): those become Python exceptions only at the binding's boundary, so a
// handler on the way (on_ordinary_error, ordinary_errors.hpp) would let them pass.
// The message is taken as it stands: a '%' in it is just a character.
[[noreturn]] inline void raise(PyObject *type, const char *message) {
    PyErr_SetString(type, message);
    throw nb::python_error();
}

[[noreturn]] inline void raise(PyObject *type, const std::string &message) { raise(type, message.c_str()); }

// The same with a message built printf-style, its arguments checked against the format by the
// compiler: raise(PyExc_ValueError, "expected %d, got %zu", n, size). The type is taken as an
// nb::handle so that a call with a message alone still picks the overload above (a C variadic
// twin taking PyObject * would make that call ambiguous).
[[noreturn]] void raise(nb::handle type, const char *format, ...) DESKWAND_PRINTF(2, 3);

// Raises the exception instance `exception` as it stands, for an exception that carries more than
// a message (deskwand.error's winerror and funcname).
[[noreturn]] inline void raise_exception(nb::handle exception) {
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(exception.ptr())), exception.ptr());
    throw nb::python_error();
}

// The messages the module raises in many places, each written once.

// TypeError "<what> must be <expected>, not '<type of value>'", as in
// "title must be a str or None, not 'int'".
[[noreturn]] void raise_wrong_type(const char *what, const char *expected, nb::handle value);

// ValueError "<what> must be <expected>, not <repr of value>", as in
// "timeout must be a finite number of seconds >= 0, not -1".
[[noreturn]] void raise_wrong_value(const char *what, const char *expected, nb::handle value);

}  // namespace deskwand
