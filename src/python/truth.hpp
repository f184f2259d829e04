// bool(x) as the host computes it, raising what __bool__ or __len__ raise.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

inline bool truth(nb::handle x) {
    const int result = PyObject_IsTrue(x.ptr());
    if (result < 0)
        throw nb::python_error();
    return result == 1;
}

}  // namespace deskwand
