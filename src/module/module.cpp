// Module initialisation: imports, constants and public names bound in their fixed order.
#include <nanobind/nanobind.h>

#include "elements/definitions.hpp"
#include "finding/definitions.hpp"
#include "geometry/definitions.hpp"
#include "keyboard/definitions.hpp"
#include "overlay/definitions.hpp"
#include "platform/python/definitions.hpp"
#include "platform/python/win_error.hpp"
#include "platform/win_constants.hpp"
#include "python/described_function.hpp"
#include "python/host.hpp"
#include "spy/definitions.hpp"
#include "window/definitions.hpp"

namespace nb = nanobind;

namespace deskwand {
namespace {

nb::object import(const char *name) { return nb::module_::import_(name); }

void initialise(nb::module_ m) {
    set_module_object(m);
    register_described_function_type(m);

    // Host packages first: a missing dependency must fail the import before anything else.
    for (const char *name : {"time", "re", "os", "random"})
        m.attr(name) = import(name);
    m.attr("ctypes") = import("ctypes");
    import("ctypes.wintypes");

    // The Windows modules are the module's own platform layer, on every OS.
    m.attr("win32gui") = make_win32gui();
    m.attr("win32api") = make_win32api();
    m.attr("win32con") = make_win32con();
    m.attr("win32ui") = make_win32ui();

    m.attr("Image") = import("PIL.Image");

    nb::object typing = import("typing");
    for (const char *name : {"Literal", "Optional", "Tuple", "Callable"})
        m.attr(name) = typing.attr(name);

    m.attr("sys") = import("sys");
    m.attr("tk") = import("tkinter");
    for (const char *name : {"threading", "queue", "weakref"})
        m.attr(name) = import(name);

    m.attr("user32") = make_user32();

    // Windows numbers also published as module globals, under their Windows names.
    for (const platform::NamedConstant &constant :
         {DESKWAND_NAMED_CONSTANT(GWL_EXSTYLE), DESKWAND_NAMED_CONSTANT(WS_EX_LAYERED),
          DESKWAND_NAMED_CONSTANT(WS_EX_TRANSPARENT), DESKWAND_NAMED_CONSTANT(SM_CXSCREEN),
          DESKWAND_NAMED_CONSTANT(SM_CYSCREEN), DESKWAND_NAMED_CONSTANT(SM_XVIRTUALSCREEN),
          DESKWAND_NAMED_CONSTANT(SM_YVIRTUALSCREEN), DESKWAND_NAMED_CONSTANT(SM_CXVIRTUALSCREEN),
          DESKWAND_NAMED_CONSTANT(SM_CYVIRTUALSCREEN)})
        m.attr(constant.name) = constant.value;

    define_screen(m);
    define_shapes(m);
    define_overlay(m);
    define_singleton(m);
    define_key_tables(m);
    define_clipboard(m);
    define_win32(m);
    define_geometry(m);

    // Beyond the Windows surface: the error type and the simulated desktop.
    platform::register_win_error(m);
    define_simulated_module(m);

    // Beyond the described surface: finding windows.
    define_finding(m);

    // UI Automation elements, found the way windows are.
    define_elements(m);

    // Keys a killed caller left marked down, given back.
    define_key_recovery(m);
    // Finding a picture on the screen or in a window.
    define_image_finding(m);

    // The console command, built on finding windows.
    define_spy(m);
}

// Multi-phase init body: nanobind's NB_MODULE with one change. NB_MODULE chains every
// initialisation error to an ImportError of its own; here errors from the host's imports
// propagate unchanged (a missing Pillow surfaces as the host's own ModuleNotFoundError), and
// a failed exec leaves no module registered. It calls the same nanobind internals as
// NB_MODULE does, which only the 3.0 and 3.1 series are known to have.
#if NB_VERSION_MAJOR != 3 || NB_VERSION_MINOR > 1
#error "deskwand's module initialisation follows nanobind 3.0/3.1's NB_MODULE; see pyproject.toml"
#endif
int exec_module(PyObject *m) {
    nb::detail::internals = NB_CALL(nb_module_init)(NB_DOMAIN_STR, m);
    if (!nb::detail::internals)
        return -1;
    try {
        initialise(nb::borrow<nb::module_>(m));
        return 0;
    } catch (nb::python_error &e) {
        e.restore();
    } catch (const std::exception &e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    }
    return -1;
}

PyObject *module_def = nullptr;

}  // namespace
}  // namespace deskwand

extern "C" NB_EXPORT PyObject *PyInit_deskwand(void) {
    nb::detail::init_singletons();
    if (!nb::detail::nb_backend_init("deskwand"))
        return nullptr;
    if (!deskwand::module_def)
        deskwand::module_def =
            NB_CALL(module_new)("deskwand", nullptr, reinterpret_cast<void *>(deskwand::exec_module), NB_ABI_MINOR_TAG);
    return deskwand::module_def;
}
