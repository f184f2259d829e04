// Attribute and method names as interned Python strings, each made once: "_q"_name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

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

// The object's own __dict__, borrowed (null when it has none), without making a new reference:
// hot paths read shared objects, and every reference count written is a cache line that the
// next thread to run must fetch back.
inline PyObject *instance_dict(nb::handle obj) {
    PyObject **slot = _PyObject_GetDictPtr(obj.ptr());
    return slot != nullptr ? *slot : nullptr;
}

// obj.__dict__[name], borrowed; null when the instance has no such entry (or no __dict__).
inline PyObject *instance_entry(nb::handle obj, nb::handle name) {
    PyObject *dict = instance_dict(obj);
    PyObject *found = dict != nullptr ? PyDict_GetItemWithError(dict, name.ptr()) : nullptr;
    if (found == nullptr && PyErr_Occurred())
        throw nb::python_error();
    return found;
}

// What plain attribute look-up would give, read without new references.
struct Peeked {
    bool known = false;  // false: look the attribute up the usual way
    nb::handle value;    // borrowed; invalid when known and missing. Valid until Python code runs
};

// obj.<name> from the instance's __dict__ when the class has no __getattribute__/__getattr__
// and no attribute of that name, so that plain look-up would end there.
inline Peeked peek_attr(nb::handle obj, nb::handle name) {
    PyTypeObject *type = Py_TYPE(obj.ptr());
    if (type->tp_getattro != PyObject_GenericGetAttr || _PyType_Lookup(type, name.ptr()) != nullptr)
        return {};
    return {true, instance_entry(obj, name)};
}

// obj.<name>, borrowed when it can be read so; else an owned reference kept in `holder`.
inline nb::handle attr_ref(nb::handle obj, nb::handle name, nb::object &holder) {
    Peeked seen = peek_attr(obj, name);
    if (seen.known && seen.value.is_valid())
        return seen.value;
    holder = obj.attr(name);  // raises AttributeError as look-up would
    return holder;
}

// obj.<name>(*args) as the interpreter calls obj.name(...): no bound method is made, and the
// arguments are passed as they are (borrowed: the caller keeps them alive for the call; a
// Python method's frame holds its own references). The last len(kwnames) go by keyword.
inline nb::object invoke_method(nb::handle obj, nb::handle name, std::initializer_list<nb::handle> args,
                                PyObject *kwnames = nullptr) {
    PyObject *argv[8];
    if (args.size() >= std::size(argv))
        throw std::length_error("invoke_method: too many arguments");
    argv[0] = obj.ptr();
    std::size_t n = 1;
    for (nb::handle a : args)
        argv[n++] = a.ptr();
    std::size_t keywords = kwnames != nullptr ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
    PyObject *result = PyObject_VectorcallMethod(name.ptr(), argv, n - keywords, kwnames);
    if (result == nullptr)
        throw nb::python_error();
    return nb::steal(result);
}

}  // namespace deskwand
