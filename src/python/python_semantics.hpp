// Python expression semantics (comparison, arithmetic, truth, `and`/`or`/`not`) on arbitrary objects.
#pragma once

#include <nanobind/nanobind.h>

#include "python/truth.hpp"

namespace deskwand {

namespace nb = nanobind;

// Element rectangles come from the caller: their coordinates may be ints, floats or any
// object with rich comparisons and arithmetic, so every step defers to the host's protocols
// and hands back whatever object the host would, exactly as the equivalent Python expression.

inline nb::object checked(PyObject *result) {
    if (result == nullptr)
        throw nb::python_error();
    return nb::steal(result);
}

inline nb::object compare(nb::handle a, nb::handle b, int op) {
    return checked(PyObject_RichCompare(a.ptr(), b.ptr(), op));
}
inline nb::object lt(nb::handle a, nb::handle b) { return compare(a, b, Py_LT); }
inline nb::object le(nb::handle a, nb::handle b) { return compare(a, b, Py_LE); }
inline nb::object gt(nb::handle a, nb::handle b) { return compare(a, b, Py_GT); }
inline nb::object ge(nb::handle a, nb::handle b) { return compare(a, b, Py_GE); }
inline nb::object eq(nb::handle a, nb::handle b) { return compare(a, b, Py_EQ); }

inline nb::object add(nb::handle a, nb::handle b) { return checked(PyNumber_Add(a.ptr(), b.ptr())); }
inline nb::object sub(nb::handle a, nb::handle b) { return checked(PyNumber_Subtract(a.ptr(), b.ptr())); }
inline nb::object absolute(nb::handle a) { return checked(PyNumber_Absolute(a.ptr())); }

inline nb::object not_(nb::handle x) { return nb::bool_(!truth(x)); }

// `a and <second>`: the second operand is evaluated only when `a` is truthy, as in Python.
template <typename Second>
nb::object and_(nb::object a, Second &&second) {
    if (!truth(a))
        return a;
    return second();
}

// `a or <second>`, lazily in the same way.
template <typename Second>
nb::object or_(nb::object a, Second &&second) {
    if (truth(a))
        return a;
    return second();
}

}  // namespace deskwand
