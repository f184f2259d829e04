// Access to the module object and to the host services the module looks up at call time.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

// The `deskwand` module. Behaviour that the module's own globals decide (key tables,
// `CheckElementPosition`, `SetClipboardText`, the imported `time`, `os`, `random`) is read
// through it at every call so that a caller's replacement takes effect.
nb::module_ module_object();
void set_module_object(nb::module_ m);

// module.<name>, read now.
nb::object module_attr(const char *name);
nb::object module_attr(nb::handle name);

// The host's sleep, looked up at call time as module.time.sleep, so tests can record pauses.
void host_sleep(nb::handle seconds);
void host_sleep(double seconds);

// os.environ.get(name), read at call time; nullopt-like None when unset.
nb::object host_environ_get(const char *name);

// Prints one line to standard output with the builtin print.
void host_print(nb::handle text);

}  // namespace deskwand
