// At interpreter exit, closes every running overlay and lets its GUI thread release Tk.
#include "module/host.hpp"
#include "overlay/overlay_parts.hpp"
#include "overlay/overlay_runtime.hpp"

namespace deskwand::overlay {

namespace {

// Long enough for a loop to take its shutdown and let Tk go; short enough not to hang exit.
constexpr double join_seconds = 5.0;

// Tk objects left to the interpreter's teardown would be freed on the main thread, and Tcl
// aborts the process when an interpreter is deleted from a thread other than its own.
void close_all() {
    std::vector<nb::object> overlays = overlays_with_live_runs();
    for (nb::object &ov : overlays) {
        try {
            ov.attr("close")();
        } catch (nb::python_error &e) {
            if (!e.matches(PyExc_Exception))
                throw;
        }
    }
    unsigned long me = PyThread_get_thread_ident();
    for (nb::object &ov : overlays) {
        std::shared_ptr<OverlayState> state = find_state(ov);
        if (!state)
            continue;
        for (auto run : std::vector<std::shared_ptr<Run>>(state->live))
            if (run->thread_ident != me && run->thread.is_valid())
                run->thread.attr("join")(join_seconds);
    }
}

}  // namespace

void install_exit_guard() {
    static bool installed = false;
    if (installed)
        return;
    nb::module_::import_("atexit").attr("register")(nb::cpp_function(&close_all));
    installed = true;
}

}  // namespace deskwand::overlay
