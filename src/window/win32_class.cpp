// The Win32 class: assembly in class-body order, the handle field, activation and shared helpers.
#include <climits>

#include "elements/definitions.hpp"
#include "finding/definitions.hpp"
#include "keyboard/definitions.hpp"
#include "platform/python/calls.hpp"
#include "platform/win_constants.hpp"
#include "python/class_builder.hpp"
#include "python/host.hpp"
#include "python/truth.hpp"
#include "window/definitions.hpp"
#include "window/win32_parts.hpp"

namespace deskwand {

namespace window {

void draw_debug_marker(nb::handle self, nb::handle x, nb::handle y) {
    // Read at every call: the switch may be flipped while the program runs.
    nb::object flag = host_environ_get("kestrel4_DEVELOP");
    if (flag.is_none() || !truth(flag))
        return;
    nb::object overlay = self.attr("_overlay");
    nb::object point = overlay.attr("add_point")(x, y, 6, nb::arg("fill") = "red");
    point.attr("flash")();
}

namespace {

// Restore and raise: topmost on, then off again, so the window ends up at the front of the
// ordinary windows without staying topmost. The three requests are made asynchronously: a
// window of another thread carries them out when its thread gets to them, so the caller never
// waits on that thread (a hung one, or the overlay's GUI thread, which needs the GIL this
// thread would hold). After each, the window is asked with WM_NULL, all within one send bound:
// a hung window raises the bounded-send error rather than holding the caller, and, as with
// the described calls, each step is taken before the next (Wine carries a request out before
// it answers). One question after all three was not enough under Wine: the cursor placed right
// after it by a real-input click was moved back by the restacking's late pointer events.
// Results of the requests are not examined, as the described calls' were not.
void activate(nb::handle self) {
    using namespace platform;
    constexpr unsigned keep_place = SWP_NOSIZE | SWP_NOMOVE | SWP_ASYNCWINDOWPOS;
    const SendDeadline deadline;
    show_window_async(window_handle(self), SW_SHOWNORMAL);
    answer_within(window_handle(self), WM_NULL, deadline);
    set_window_pos(window_handle(self), HWND_TOPMOST, 0, 0, 0, 0, keep_place);
    answer_within(window_handle(self), WM_NULL, deadline);
    set_window_pos(window_handle(self), HWND_NOTOPMOST, 0, 0, 0, 0, keep_place);
    answer_within(window_handle(self), WM_NULL, deadline);
}

}  // namespace
}  // namespace window

void define_win32(nb::module_ &m) {
    using namespace window;
    ClassBuilder win32("Win32", nullptr);
    win32.method(
        "__init__", "(self, hwnd)", nullptr, [](nb::handle self, nb::handle hwnd) { self.attr("hwnd") = hwnd; },
        nb::arg("self"), nb::arg("hwnd").none());
    // The overlay is looked up on every access and never kept: the singleton owns it.
    win32.read_only_property("_overlay", [](nb::handle) { return module_attr("get_overlay")(); });
    win32.method(
        "activate", "(self)", "\n" DESKWAND_DOC_LINE("Activate the window.") "        ",
        [](nb::handle self) { activate(self); }, nb::arg("self"));
    add_point_methods(win32);
    add_bbox_methods(win32);
    add_wheel_method(win32);
    add_keyboard_methods(win32);
    add_capture_method(win32);
    add_finding_methods(win32);
    add_image_methods(win32);
    add_element_method(win32);
    add_text_method(win32);
    add_menu_methods(win32);
    m.attr("Win32") = win32.build();
}

}  // namespace deskwand
