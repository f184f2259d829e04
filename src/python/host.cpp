// Host lookups made at call time through the module's own globals.
#include "python/host.hpp"

#include "python/gil.hpp"

namespace deskwand {

namespace {
// Borrowed: the module object outlives every call into it.
PyObject *the_module = nullptr;
}  // namespace

nb::module_ module_object() {
    if (the_module == nullptr)
        throw std::runtime_error("deskwand is not initialised");
    return nb::borrow<nb::module_>(the_module);
}

void set_module_object(nb::module_ m) { the_module = m.ptr(); }

nb::object module_attr(const char *name) { return module_object().attr(name); }

nb::object module_attr(nb::handle name) { return module_object().attr(name); }

// The sleep gives the GIL up and asks for it again: at interpreter exit that is where a daemon
// thread typing text or pressing keys is ended, so it must not unwind this module's frames.
void host_sleep(nb::handle seconds) {
    nb::object sleep = module_attr("time").attr("sleep");
    exit_safe([&] { sleep(seconds); });
}

void host_sleep(double seconds) { host_sleep(nb::float_(seconds)); }

nb::object host_environ_get(const char *name) { return module_attr("os").attr("environ").attr("get")(name); }

void host_print(nb::handle text) { nb::module_::import_("builtins").attr("print")(text); }

}  // namespace deskwand
