// The overlay's window raised back on top, now and then, while it shows shapes.
#include "overlay/keep_on_top.hpp"

#include <chrono>
#include <memory>

#include "overlay/overlay_runtime.hpp"
#include "platform/win_api.hpp"
#include "platform/win_constants.hpp"
#include "python/truth.hpp"

namespace deskwand::overlay {

namespace {

// While shapes show, a window that rose above the overlay hides them for at most this long.
constexpr auto keep_on_top_period = std::chrono::milliseconds(100);
// Raises for changed shapes come at most this often: a caller drawing in a loop changes them
// at every pump.
constexpr auto raise_min_gap = std::chrono::milliseconds(30);

bool canvas_has_items(nb::handle self) {
    nb::object canvas = self.attr("_canvas");
    return !canvas.is_none() && nb::len(canvas.attr("find_all")()) > 0;
}

// Out of the topmost band and straight back in, without activation. A plain move to the top of
// the band is a no-op when the window's place in the system's z-order is already first, and
// that is the case that matters: under Wine, a window raised on the X screen (a window mapped
// later, one just activated) covers the overlay while the system still counts the overlay as
// first, and only a real change of its place restacks it there. Both calls come one after the
// other on this thread, with no message handled in between, so no frame shows the overlay
// below another topmost window.
void raise_window(platform::Handle hwnd) {
    platform::WinApi &api = platform::api();
    constexpr unsigned flags = platform::SWP_NOMOVE | platform::SWP_NOSIZE | platform::SWP_NOACTIVATE;
    api.SetWindowPos(hwnd, platform::HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    api.SetWindowPos(hwnd, platform::HWND_TOPMOST, 0, 0, 0, 0, flags);
}

}  // namespace

void note_shapes_changed(nb::handle overlay) {
    if (std::shared_ptr<OverlayState> state = find_state(overlay))
        if (state->current)
            state->current->shapes_changed = true;
}

void keep_on_top(nb::handle self, Run &run) {
    if (!run.keep_on_top || run.hwnd == 0)
        return;
    auto now = std::chrono::steady_clock::now();
    auto since = now - run.last_raise;
    bool due = run.shapes_changed ? since >= raise_min_gap : since >= keep_on_top_period && canvas_has_items(self);
    if (!due)
        return;
    run.shapes_changed = false;
    run.last_raise = now;
    raise_window(run.hwnd);
}

}  // namespace deskwand::overlay
