// The element-geometry interface of Element: BoundingRectangle and its Rect, Exists, WheelUp and WheelDown.
#include <string>
#include <vector>

#include "elements/element_parts.hpp"
#include "platform/python/calls.hpp"
#include "python/host.hpp"
#include "python/raise.hpp"

namespace deskwand::elements {

namespace {

constexpr int wheel_delta = 120;      // one notch of the wheel (WHEEL_DELTA)
constexpr int max_parent_steps = 64;  // guards the walk to a window against a provider's cycle

nb::object rect_object(const platform::Rect &r) {
    return module_attr("Element").attr("Rect")(r.left, r.top, r.right, r.bottom);
}

platform::Rect current_rect(const uia::ElementData &element) {
    uia::ElementData read;
    const unsigned limit = request_limit_ms();
    request("GetCurrentPropertyValue", &element, limit,
            [&](uia::UiaApi &api) { return api.GetCurrentPropertyValue(*element.ref, uia::prop::rect, limit, read); });
    return read.rect;
}

nb::object bounding_rectangle(nb::handle self) { return rect_object(current_rect(state_of(self).data)); }

nb::bool_ exists(nb::handle self, nb::handle max_seconds) {
    const uia::ElementData &element = state_of(self).data;
    // An element that is gone never comes back (a new one would be another element), so there
    // is nothing to wait for: the answer is the one request's.
    platform::to_double(max_seconds);
    const unsigned limit = request_limit_ms();
    uia::ElementData read;
    // An element is gone with its window, whatever its provider still answers (Wine's keeps
    // answering for a destroyed window, and a dead provider's elements may too).
    const uia::HResult hr =
        window_closed(element) ? uia::hresult::element_not_available : try_request([&](uia::UiaApi &api) {
            return api.GetCurrentPropertyValue(*element.ref, uia::prop::runtime_id, limit, read);
        });
    if (is_gone_failure(hr))
        return nb::bool_(false);
    if (hr != uia::hresult::ok)
        raise_failure("GetCurrentPropertyValue", hr, &element, limit);
    // A provider that answers for an element it no longer has gives no runtime id (or another one).
    if (!element.runtime_id.empty() && read.runtime_id != element.runtime_id)
        return nb::bool_(false);
    return nb::bool_(true);
}

// Scrolls the element's content by one step: through its Scroll pattern when it has one, else
// by a wheel message to the nearest window at its rectangle (Win32.scroll_wheel).
void wheel(nb::handle self, bool up) {
    const uia::ElementData &element = state_of(self).data;
    if (element.patterns & uia::pattern::scroll) {
        const uia::Action action = up ? uia::Action::scroll_up : uia::Action::scroll_down;
        const unsigned limit = request_limit_ms();
        request("Scroll", &element, limit,
                [&](uia::UiaApi &api) { return api.CallPattern(*element.ref, action, {}, limit); });
        return;
    }
    const platform::Rect r = current_rect(element);
    uia::ElementData at = element;
    for (int step = 0; at.hwnd == 0 && step < max_parent_steps; ++step) {
        std::vector<uia::ElementData> out;
        const unsigned limit = request_limit_ms();
        const uia::CacheRequest alone = uia::CacheRequest::alone(limit);
        request("GetParentElement", &at, limit,
                [&](uia::UiaApi &api) { return api.GetParentElement(*at.ref, alone, out); });
        if (out.empty())
            break;
        adopt_windows(out, at.window);
        at = std::move(out.front());
    }
    if (at.hwnd == 0)
        raise(PyExc_ValueError, "%s lies in no window to scroll with the wheel", describe(element).c_str());
    nb::object window = module_attr("Win32")(nb::int_(at.hwnd));
    window.attr("scroll_wheel")(nb::make_tuple(r.left, r.top, r.right, r.bottom), up ? wheel_delta : -wheel_delta);
}

nb::int_ rect_width(nb::handle self) { return nb::int_(nb::cast<long long>(self[2]) - nb::cast<long long>(self[0])); }
nb::int_ rect_height(nb::handle self) { return nb::int_(nb::cast<long long>(self[3]) - nb::cast<long long>(self[1])); }
nb::int_ rect_xcenter(nb::handle self) {
    const long long left = nb::cast<long long>(self[0]);
    return nb::int_(left + (nb::cast<long long>(self[2]) - left) / 2);
}
nb::int_ rect_ycenter(nb::handle self) {
    const long long top = nb::cast<long long>(self[1]);
    return nb::int_(top + (nb::cast<long long>(self[3]) - top) / 2);
}

// Element.Rect: a named 4-tuple (left, top, right, bottom) whose type is named "Rect", so the
// bounding-box methods of Win32 take it as they take such rectangles.
nb::object make_rect_class() {
    nb::object tuple_type = nb::module_::import_("collections")
                                .attr("namedtuple")("Rect", "left top right bottom", nb::arg("module") = "deskwand");
    ClassBuilder rect("Rect", "An element's rectangle in screen pixels: left, top, right, bottom (a named tuple).");
    rect.attribute("__qualname__", nb::str("Element.Rect"));
    rect.attribute("__slots__", nb::tuple());
    rect.method("width", "(self) -> int", nullptr, &rect_width, nb::arg("self"));
    rect.method("height", "(self) -> int", nullptr, &rect_height, nb::arg("self"));
    rect.method("xcenter", "(self) -> int", nullptr, &rect_xcenter, nb::arg("self"));
    rect.method("ycenter", "(self) -> int", nullptr, &rect_ycenter, nb::arg("self"));
    return rect.build(nb::make_tuple(tuple_type));
}

}  // namespace

void add_geometry_members(ClassBuilder &cls) {
    using nb::arg;
    cls.attribute("Rect", make_rect_class());
    add_property(cls, "BoundingRectangle", "(self) -> Element.Rect",
                 "Its rectangle read now, as an Element.Rect with left, top, right and bottom.", &bounding_rectangle);
    cls.method("Exists", "(self, max_seconds: float = 0) -> bool",
               "\n        Whether the element is still there (one request). A gone element never comes\n"
               "        back, so max_seconds is accepted for the element-geometry functions and not waited.\n"
               "        ",
               &exists, arg("self"), arg("max_seconds") = 0);
    cls.method(
        "WheelUp", "(self) -> None",
        "\n        Scroll its content up one step: its Scroll pattern, or one wheel notch at it.\n        ",
        [](nb::handle self) { wheel(self, true); }, arg("self"));
    cls.method(
        "WheelDown", "(self) -> None",
        "\n        Scroll its content down one step: its Scroll pattern, or one wheel notch at it.\n        ",
        [](nb::handle self) { wheel(self, false); }, arg("self"));
}

}  // namespace deskwand::elements
