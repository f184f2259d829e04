// The screen's picture: Pillow's grab on Windows, the simulated windows composed back to front elsewhere.
#include <algorithm>
#include <cstring>
#include <vector>

#include "finding/definitions.hpp"
#include "platform/python/calls.hpp"
#include "platform/win_constants.hpp"
#include "python/host.hpp"

namespace deskwand {

namespace {

using platform::api;

constexpr unsigned long WS_EX_TRANSPARENT = 0x20;

// The windows that show on the screen, back to front: top-level, visible and not minimized.
std::vector<platform::Handle> shown_windows_back_to_front() {
    std::vector<platform::Handle> shown;
    {
        nb::gil_scoped_release unlocked;
        api().EnumWindows([&](platform::Handle h) {
            long style = api().GetWindowLongW(h, platform::GWL_STYLE);
            long exstyle = api().GetWindowLongW(h, platform::GWL_EXSTYLE);
            bool minimized = (style & platform::WS_MINIMIZE) != 0;
            // A click-through window (the overlay) lets what lies below show.
            bool see_through = (static_cast<unsigned long>(exstyle) & WS_EX_TRANSPARENT) != 0;
            if (api().IsWindowVisible(h) && !minimized && !see_through)
                shown.push_back(h);
            return true;
        });
    }
    std::reverse(shown.begin(), shown.end());
    return shown;
}

}  // namespace

ScreenBox virtual_screen() {
    ScreenBox box;
    box.left = api().GetSystemMetrics(76);
    box.top = api().GetSystemMetrics(77);
    box.right = box.left + api().GetSystemMetrics(78);
    box.bottom = box.top + api().GetSystemMetrics(79);
    return box;
}

nb::object grab_screen_box(const ScreenBox &box) {
    nb::object image_module = module_attr("Image");
    if (std::strcmp(api().backend_name(), "simulated") != 0) {
        // The real screen as the desktop composes it, every monitor; the box in screen pixels.
        nb::object grab = nb::module_::import_("PIL.ImageGrab").attr("grab");
        return grab(nb::arg("bbox") = nb::make_tuple(box.left, box.top, box.right, box.bottom),
                    nb::arg("all_screens") = true)
            .attr("convert")("RGB");
    }
    // The simulated desktop has no screen of its own: each shown window's own picture is laid
    // over those behind it, on black.
    nb::object screen = image_module.attr("new")("RGB", nb::make_tuple(box.right - box.left, box.bottom - box.top));
    for (platform::Handle h : shown_windows_back_to_front()) {
        platform::Rect r;
        if (!api().GetWindowRect(h, r))
            continue;  // closed meanwhile
        long l = std::max<long>(r.left, box.left), t = std::max<long>(r.top, box.top);
        long rr = std::min<long>(r.right, box.right), b = std::min<long>(r.bottom, box.bottom);
        if (l >= rr || t >= b)
            continue;
        nb::object piece = module_attr("Win32")(nb::int_(h)).attr("capture")(nb::make_tuple(l, t, rr, b));
        screen.attr("paste")(piece, nb::make_tuple(l - box.left, t - box.top));
    }
    return screen;
}

}  // namespace deskwand
