// The element under a screen point where the UI Automation core cannot say: by the window there and rectangles.
#include "elements/element_at_point.hpp"

#include "platform/win_constants.hpp"

namespace deskwand::elements {

namespace {

bool holds(const platform::Rect &r, platform::Point p) {
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

}  // namespace

platform::Handle top_level_window_at(platform::Point point) {
    platform::WinApi &api = platform::api();
    platform::Handle found = 0;
    api.EnumWindows([&](platform::Handle hwnd) {
        if (!api.IsWindowVisible(hwnd) || (api.GetWindowLongW(hwnd, platform::GWL_STYLE) & platform::WS_MINIMIZE))
            return true;
        const long exstyle = api.GetWindowLongW(hwnd, platform::GWL_EXSTYLE);
        if ((exstyle & platform::WS_EX_LAYERED) && (exstyle & platform::WS_EX_TRANSPARENT))
            return true;
        platform::Rect rect{};
        if (!api.GetWindowRect(hwnd, rect) || !holds(rect, point))
            return true;
        found = hwnd;
        return false;
    });
    return found;
}

std::size_t deepest_under(const std::vector<uia::ElementData> &tree, platform::Point point) {
    std::size_t at = 0;
    // Children follow their parent in tree order, so one pass forward finds each level's hit.
    for (std::size_t i = 1; i < tree.size(); ++i) {
        const uia::ElementData &e = tree[i];
        if (e.parent == static_cast<int>(at) && !e.is_offscreen && holds(e.rect, point))
            at = i;
    }
    return at;
}

}  // namespace deskwand::elements
