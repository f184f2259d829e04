// A callable that answers introspection (__doc__, __signature__, names) exactly as declared.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

// How a public callable presents itself to Python. `signature` is the parameter list as it
// would be written after the name in a `def`, e.g. "(self, x: int, y: int = 0)"; annotation
// and default expressions may use the names of the `typing` module that the surface uses
// (Literal, Optional, Tuple, Callable). `doc` is the exact docstring, or nullptr for none.
struct Described {
    const char *name;
    const char *qualname;
    const char *signature;
    const char *doc;
    const char *module = "deskwand";  // __module__, e.g. "deskwand.win32api"
};

// Wraps `target` (normally an nb::cpp_function) in a callable that forwards every call
// unchanged, binds as a method when stored in a class, and reports the declared name,
// qualified name, module, docstring and signature. The signature object is built on first
// access only, so importing stays cheap.
nb::object describe(nb::object target, const Described &how);

// Registers the callable type; called once from module initialisation.
void register_described_function_type(nb::module_ &m);

}  // namespace deskwand
