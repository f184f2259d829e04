// The module's own exception types: made once at import, with their docstring.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

// A new exception type `qualified_name` ("deskwand.WindowNotFoundError") deriving from `base`,
// its __doc__ set to `doc`. The caller keeps the returned strong reference for the life of the
// process, as the module's error types live as long as the interpreter.
PyObject *make_error_type(const char *qualified_name, PyObject *base, const char *doc);

}  // namespace deskwand
