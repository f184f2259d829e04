// scroll_wheel of Win32: one wheel message at a point kept clear of the rectangle's edges.
#include "platform/python/calls.hpp"
#include "platform/python/queued_send.hpp"
#include "platform/win_constants.hpp"
#include "python/truth.hpp"
#include "window/bbox_anchor.hpp"
#include "window/win32_parts.hpp"

namespace deskwand::window {

namespace {

void scroll_wheel(nb::handle self, nb::handle bbox, nb::handle delta, nb::handle use_safe_coord) {
    using namespace platform;
    Box box = index_box(bbox);
    nb::object x, y;
    if (truth(use_safe_coord)) {
        x = safe_coordinate(box.left, box.right);
        y = safe_coordinate(box.top, box.bottom);
    } else {
        x = centre(box.left, box.right);
        y = centre(box.top, box.bottom);
    }
    // The whole distance in one message; the point stays in screen coordinates, as
    // WM_MOUSEWHEEL defines it. MAKELONG's result is sign-extended into the parameter.
    WParam wparam = static_cast<WParam>(static_cast<LParam>(makelong(0, platform::c_int(delta))));
    LParam lparam = makelong(platform::c_int(x), platform::c_int(y));
    send_bounded_to_window(window_handle(self), WM_MOUSEWHEEL, wparam, lparam);
}

}  // namespace

void add_wheel_method(ClassBuilder &win32) {
    win32.method(
        "scroll_wheel", "(self, bbox, delta=120, use_safe_coord=True)",
        "\n" DESKWAND_DOC_LINE("Scroll the mouse wheel at the specified client coordinates.") "\n" DESKWAND_DOC_LINE(
            "Args:") DESKWAND_ARG_LINE("bbox: 边界矩形 (left, top, right, bottom) 或 Rect 对象")
            DESKWAND_ARG_LINE("delta: 滚动量，默认为120。正值向上滚动，负值向下滚动")
                DESKWAND_ARG_LINE("use_safe_coord: 是否使用安全坐标（远离窗口边缘），默认为True") "        ",
        scroll_wheel, nb::arg("self"), nb::arg("bbox").none(), nb::arg("delta").none() = 120,
        nb::arg("use_safe_coord").none() = true);
}

}  // namespace deskwand::window
