// The ways to a first element: a window's element, the element under a point, the focused element.
#include <string>
#include <vector>

#include "elements/definitions.hpp"
#include "elements/element_at_point.hpp"
#include "elements/element_parts.hpp"
#include "platform/python/calls.hpp"
#include "platform/python/win_error.hpp"

namespace deskwand {

namespace elements {
namespace {

nb::object first_of(std::vector<uia::ElementData> &out, const char *call, const std::string &who, unsigned limit) {
    if (out.empty())
        raise_failure(call, uia::hresult::element_not_available, who, limit);
    out.front().parent = -1;
    adopt_windows(out, 0);
    return make_element(std::move(out.front()));
}

nb::object window_element(nb::handle self) {
    const platform::Handle hwnd = platform::to_handle(self.attr("hwnd"));
    std::vector<uia::ElementData> out;
    const unsigned limit = request_limit_ms();
    const uia::CacheRequest alone = uia::CacheRequest::alone(limit);
    const uia::HResult hr = try_request([&](uia::UiaApi &api) { return api.ElementFromHandle(hwnd, alone, out); });
    if (hr != uia::hresult::ok && !platform::api().IsWindow(hwnd)) {
        // The window's own error, as the other Win32 members raise for a window that is gone.
        platform::raise_win_error("ElementFromHandle", platform::winerror::invalid_window_handle);
    }
    if (hr != uia::hresult::ok)
        raise_failure("ElementFromHandle", hr, describe_window(hwnd), limit);
    return first_of(out, "ElementFromHandle", describe_window(hwnd), limit);
}

std::string point_text(platform::Point p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

// Where the core has no ElementFromPoint (Wine's answers E_NOTIMPL): the window under the point,
// its subtree with rectangles in one cached request, the descent by rectangle here, then the
// element found with its full set of properties.
nb::object element_by_rectangles(platform::Point point, unsigned limit) {
    const platform::Handle top = top_level_window_at(point);
    if (top == 0)
        raise_failure("ElementFromPoint", uia::hresult::element_not_available,
                      "the element under " + point_text(point) + " (no window there)", limit);
    std::vector<uia::ElementData> tree;
    const uia::CacheRequest descent{descent_properties, -1, limit};
    const uia::HResult hr = try_request([&](uia::UiaApi &api) { return api.ElementFromHandle(top, descent, tree); });
    if (hr != uia::hresult::ok)
        raise_failure("ElementFromHandle", hr, describe_window(top), limit);
    if (tree.empty())
        raise_failure("ElementFromHandle", uia::hresult::element_not_available, describe_window(top), limit);
    const std::shared_ptr<uia::ElementRef> hit = tree[deepest_under(tree, point)].ref;
    std::vector<uia::ElementData> out;
    request("BuildUpdatedCache", nullptr, limit,
            [&](uia::UiaApi &api) { return api.BuildUpdatedCacheEach({hit}, uia::CacheRequest::alone(limit), out); });
    if (out.empty())
        raise_failure("BuildUpdatedCache", uia::hresult::element_not_available,
                      "the element under " + point_text(point), limit);
    out.front().parent = -1;
    adopt_windows(out, top);
    return make_element(std::move(out.front()));
}

nb::object element_from_point(nb::handle x, nb::handle y) {
    platform::Point point{platform::screen_coordinate(x, "x"), platform::screen_coordinate(y, "y")};
    std::vector<uia::ElementData> out;
    const unsigned limit = request_limit_ms();
    const uia::CacheRequest alone = uia::CacheRequest::alone(limit);
    const uia::HResult hr = try_request([&](uia::UiaApi &api) { return api.ElementFromPoint(point, alone, out); });
    if (hr == uia::hresult::not_implemented)
        return element_by_rectangles(point, limit);
    if (hr != uia::hresult::ok)
        raise_failure("ElementFromPoint", hr, "the element under " + point_text(point), limit);
    return first_of(out, "ElementFromPoint", "the element under " + point_text(point), limit);
}

nb::object focused_element() {
    std::vector<uia::ElementData> out;
    const unsigned limit = request_limit_ms();
    const uia::CacheRequest alone = uia::CacheRequest::alone(limit);
    const uia::HResult hr = try_request([&](uia::UiaApi &api) { return api.GetFocusedElement(alone, out); });
    if (hr != uia::hresult::ok)
        raise_failure("GetFocusedElement", hr, std::string("the focused element"), limit);
    return first_of(out, "GetFocusedElement", "the focused element", limit);
}

// Daemon threads still inside a search (or holding elements) when the interpreter exits keep
// their Element objects for good: the interpreter never unwinds their frames, so nanobind would
// report those objects, their type and every function of the module as leaked at teardown.
// Nothing leaks that the process's end does not reclaim, so such an exit is quiet: the report is
// turned off when other threads are still alive at exit, and only then.
void quiet_exit_with_threads_alive() {
    nb::object threading = nb::steal(PyImport_GetModule(nb::str("threading").ptr()));
    if (!threading.is_valid()) {
        PyErr_Clear();
        return;
    }
    if (nb::cast<long>(threading.attr("active_count")()) > 1)
        nb::set_leak_warnings(false);
}

}  // namespace
}  // namespace elements

void define_elements(nb::module_ &m) {
    using namespace elements;
    define_element_class(m);
    nb::module_::import_("atexit").attr("register")(nb::cpp_function(&quiet_exit_with_threads_alive));
    m.attr("element_from_point") =
        module_function("element_from_point", "(x: int, y: int) -> Element",
                        "The deepest element under the screen point (x, y), as UI Automation finds it (windows that\n"
                        "let clicks through, such as the overlay, are looked through). One request; where the\n"
                        "UI Automation core lacks ElementFromPoint, the window there and its elements' rectangles.",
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
