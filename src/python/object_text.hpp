// How a Python object is named in a message: its repr, or the name of its type.
#pragma once

#include <nanobind/nanobind.h>

#include <string>

namespace deskwand {

namespace nb = nanobind;

// repr(value), as a message quotes a value the caller gave.
inline std::string repr_text(nb::handle value) { return nb::repr(value).c_str(); }

// The name of value's type, as a message names what was given instead of what was wanted.
inline std::string type_text(nb::handle value) { return nb::type_name(value.type()).c_str(); }

}  // namespace deskwand
