// The ways to a first element: a window's element, the element under a point, the focused element.
#include <string>
#include <vector>

#include "elements/definitions.hpp"
#include "elements/element_parts.hpp"
#include "platform/python/calls.hpp"
#include "platform/python/win_error.hpp"

namespace deskwand {

namespace elements {
namespace {

nb::object first_of(std::vector<uia::ElementData> &out, const char *call) {
    if (out.empty())
        raise_failure(call, uia::hresult::element_not_available, nullptr, request_timeout_ms);
    out.front().parent = -1;
    return make_element(std::move(out.front()));
}

nb::object window_element(nb::handle self) {
    const platform::Handle hwnd = platform::to_handle(self.attr("hwnd"));
    std::vector<uia::ElementData> out;
    uia::CacheRequest alone{uia::prop::element, 0, request_timeout_ms};
    uia::HResult hr = uia::hresult::ok;
    {
        ReleasedGil unlocked;
        hr = uia::uia().ElementFromHandle(hwnd, alone, out);
    }
    if (hr == uia::hresult::element_not_available || hr == uia::hresult::invalid_argument) {
        // The window's own error, as the other Win32 members raise for a window that is gone.
        platform::raise_win_error("ElementFromHandle", platform::winerror::invalid_window_handle);
    }
    if (hr != uia::hresult::ok)
        raise_failure("ElementFromHandle", hr, nullptr, request_timeout_ms);
    return first_of(out, "ElementFromHandle");
}

long coordinate(nb::handle value, const char *name) {
    nb::object index = nb::steal(PyNumber_Index(value.ptr()));
    if (!index.is_valid()) {
        PyErr_Clear();
        throw nb::type_error(
            (std::string(name) + " must be an int, not '" + std::string(nb::type_name(value.type()).c_str()) + "'")
                .c_str());
    }
    std::optional<long long> v = platform::integer_within(index, INT32_MIN, INT32_MAX);
    if (!v)
        throw nb::value_error((std::string(name) + " is outside the screen's coordinate range").c_str());
    return static_cast<long>(*v);
}

nb::object element_from_point(nb::handle x, nb::handle y) {
    platform::Point point{coordinate(x, "x"), coordinate(y, "y")};
    std::vector<uia::ElementData> out;
    uia::CacheRequest alone{uia::prop::element, 0, request_timeout_ms};
    request("ElementFromPoint", nullptr, request_timeout_ms,
            [&](uia::UiaApi &api) { return api.ElementFromPoint(point, alone, out); });
    return first_of(out, "ElementFromPoint");
}

nb::object focused_element() {
    std::vector<uia::ElementData> out;
    uia::CacheRequest alone{uia::prop::element, 0, request_timeout_ms};
    request("GetFocusedElement", nullptr, request_timeout_ms,
            [&](uia::UiaApi &api) { return api.GetFocusedElement(alone, out); });
    return first_of(out, "GetFocusedElement");
}

}  // namespace
}  // namespace elements

void define_elements(nb::module_ &m) {
    using namespace elements;
    define_element_class(m);
    m.attr("element_from_point") =
        module_function("element_from_point", "(x: int, y: int) -> Element",
                        "The deepest element under the screen point (x, y), as UI Automation finds it (windows that\n"
                        "let clicks through, such as the overlay, are looked through). One request.",
                        &element_from_point, nb::arg("x"), nb::arg("y"));
    m.attr("focused_element") = module_function(
        "focused_element", "() -> Element", "The element that has the keyboard focus. One request.", &focused_element);
    m.attr("ElementNotFoundError") = not_found_error();
    m.attr("AmbiguousElementError") = ambiguous_error();
    m.attr("ElementGoneError") = gone_error();
    m.attr("PatternNotSupportedError") = pattern_error();
}

void add_element_method(ClassBuilder &win32) {
    win32.method("element", "(self) -> Element",
                 "\n"
                 "        The window's UI Automation element: the way to its controls, with or without\n"
                 "        window handles of their own (find, find_all, children). One request.\n"
                 "        ",
                 &elements::window_element, nb::arg("self"));
}

}  // namespace deskwand
