// The screen rectangle the overlay covers, and the process DPI-awareness switch.
#include "overlay/definitions.hpp"
#include "python/class_builder.hpp"
#include "python/host.hpp"
#include "python/ordinary_errors.hpp"
#include "python/truth.hpp"

namespace deskwand {

namespace {

// Made through the module's `user32`, looked up at call time like every module global.
void set_dpi_aware() {
    // Failing to become DPI aware only means logical pixels; nothing to report.
    ignoring_ordinary_errors([&] { module_attr("user32").attr("SetProcessDPIAware")(); });
}

nb::tuple get_screen_rect(nb::handle use_virtual_screen) {
    nb::object metrics = module_attr("user32").attr("GetSystemMetrics");
    if (truth(use_virtual_screen)) {
        nb::object x = metrics(module_attr("SM_XVIRTUALSCREEN"));
        nb::object y = metrics(module_attr("SM_YVIRTUALSCREEN"));
        nb::object w = metrics(module_attr("SM_CXVIRTUALSCREEN"));
        nb::object h = metrics(module_attr("SM_CYVIRTUALSCREEN"));
        return nb::make_tuple(x, y, w, h);
    }
    nb::object w = metrics(module_attr("SM_CXSCREEN"));
    nb::object h = metrics(module_attr("SM_CYSCREEN"));
    return nb::make_tuple(0, 0, w, h);
}

}  // namespace

void define_screen(nb::module_ &m) {
    m.attr("_set_dpi_aware") = module_function("_set_dpi_aware", "()", nullptr, &set_dpi_aware);
    m.attr("_get_screen_rect") = module_function("_get_screen_rect", "(use_virtual_screen: bool)", nullptr,
                                                 &get_screen_rect, nb::arg("use_virtual_screen"));
}

}  // namespace deskwand
