// The module's own exception types, made with their docstring.
#include "python/error_type.hpp"

namespace deskwand {

PyObject *make_error_type(const char *qualified_name, PyObject *base, const char *doc) {
    nb::dict ns;
    ns["__doc__"] = doc;
    PyObject *type = PyErr_NewException(qualified_name, base, ns.ptr());
    if (type == nullptr)
        throw nb::python_error();
    return type;
}

}  // namespace deskwand
