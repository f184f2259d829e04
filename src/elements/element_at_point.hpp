// The element under a screen point where the UI Automation core cannot say: by the window there and rectangles.
#pragma once

#include <optional>
#include <vector>

#include "platform/uia_api.hpp"

namespace deskwand::elements {

namespace uia = platform::uia;

// The frontmost top-level window under the point as a click finds it: visible, not minimized,
// not click-through (layered and transparent, such as the overlay). 0 when none.
platform::Handle top_level_window_at(platform::Point point);

// What the descent fetches of the window's subtree: enough to follow rectangles and to name
// the element found (whose full set comes in a second request).
inline constexpr unsigned descent_properties = uia::prop::rect | uia::prop::is_offscreen | uia::prop::runtime_id;

// The index in `tree` (a subtree in tree order, parents known, the window's element first) of
// the deepest element under the point: from the root, the first child in the provider's order
// whose rectangle holds the point and that is not offscreen, as long as there is one.
std::size_t deepest_under(const std::vector<uia::ElementData> &tree, platform::Point point);

}  // namespace deskwand::elements
