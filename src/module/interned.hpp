// Attribute and method names as interned Python strings, each made once: "_q"_name.
#pragma once

#include <algorithm>
#include <cstddef>

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

template <std::size_t N>
struct NameText {
    char text[N];
    constexpr NameText(const char (&s)[N]) { std::copy_n(s, N, text); }
};

// A name given as a C string is turned into a new Python string (and hashed) at every
// attribute look-up; hot paths look up by an interned string instead. Each one is made on
// first use, with the GIL held, and kept for the life of the process, as the interpreter keeps
// its own interned names.
template <NameText S>
nb::handle interned_name() {
    static PyObject *const name = [] {
        PyObject *made = PyUnicode_InternFromString(S.text);
        if (made == nullptr)
            throw nb::python_error();
        return made;
    }();
    return name;
}

namespace names {
template <NameText S>
nb::handle operator""_name() {
    return interned_name<S>();
}
}  // namespace names

// obj.<name>, or an invalid object when it has no such attribute; unlike getattr with a default,
// a missing attribute costs no AttributeError to make and discard.
inline nb::object optional_attr(nb::handle obj, nb::handle name) {
    PyObject *found = nullptr;
#if PY_VERSION_HEX >= 0x030D0000
    int got = PyObject_GetOptionalAttr(obj.ptr(), name.ptr(), &found);
#else
    int got = _PyObject_LookupAttr(obj.ptr(), name.ptr(), &found);
#endif
    if (got < 0)
        throw nb::python_error();
    return nb::steal(found);
}

// Calls obj.<name>(*args) without making a bound method, as the interpreter does for a call
// written obj.name(...).
template <typename... Args>
nb::object call_method(nb::handle obj, nb::handle name, Args &&...args) {
    nb::object held[] = {nb::borrow(obj), nb::cast(std::forward<Args>(args))...};
    PyObject *argv[sizeof...(Args) + 1];
    for (std::size_t i = 0; i < std::size(held); ++i)
        argv[i] = held[i].ptr();
    PyObject *result = PyObject_VectorcallMethod(name.ptr(), argv, sizeof...(Args) + 1, nullptr);
    if (result == nullptr)
        throw nb::python_error();
    return nb::steal(result);
}

}  // namespace deskwand
