// Elements from Python: the hidden state type, making Element objects, describing elements, raising failures.
#include <nanobind/stl/string.h>

#include "elements/element_state.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/python/win_error.hpp"
#include "python/error_type.hpp"
#include "python/host.hpp"
#include "python/object_text.hpp"
#include "python/raise.hpp"
#include "python/utf16.hpp"

namespace deskwand::elements {

namespace {

// The error types, made once at import and kept for the life of the process like the
// module's other error types.
PyObject *not_found_type = nullptr;
PyObject *ambiguous_type = nullptr;
PyObject *gone_type = nullptr;
// These pointers start out null, and a non-null one tells register_element_types that its type is
// already made.
PyObject *pattern_type = nullptr;
PyObject *state_type = nullptr;

// The buffer holds "0x", eight hex digits and the NUL. For example, 0x80004005 becomes
// "0x80004005".
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
    return text;
}

// How a gone element's failure is named: the code and its meaning.
std::string hresult_name(uia::HResult hr) {
    // Only the gone codes are named here; any other code is shown as its plain hex number.
    switch (hr) {
    case uia::hresult::element_not_available: return "UIA_E_ELEMENTNOTAVAILABLE";
    case uia::hresult::rpc_server_unavailable: return "0x800706BA, the RPC server is unavailable";
    case uia::hresult::disconnected: return "0x80010108, the object has disconnected from its clients";
    default: return hex(static_cast<std::uint32_t>(hr));
    }
}

// The words for the HRESULTs UI Automation reports.
std::string hresult_text(uia::HResult hr) {
    switch (hr) {
    case uia::hresult::element_not_enabled: return "the element is not enabled (UIA_E_ELEMENTNOTENABLED)";
    case uia::hresult::invalid_operation: return "not possible in the element's state (UIA_E_INVALIDOPERATION)";
    case uia::hresult::not_implemented: return "not implemented by this UI Automation core (E_NOTIMPL, 0x80004001)";
    case uia::hresult::invalid_argument: return "an argument is not valid (E_INVALIDARG)";
    case uia::hresult::not_supported: return "not supported by the element (UIA_E_NOTSUPPORTED)";
    case uia::hresult::fail: return "unspecified failure (E_FAIL, 0x80004005)";
    case uia::hresult::class_not_registered:
        return "UI Automation is not available on this system: its class is not registered "
               "(REGDB_E_CLASSNOTREG, 0x80040154)";
    default: break;
    }
    // The high half 0x8007 marks a Win32 error: for 0x80070005 the text of error 5 is looked up,
    // and " (0x80070005)" is appended to it.
    const auto code = static_cast<std::uint32_t>(hr);
    if ((code & 0xFFFF0000u) == 0x80070000u)  // a Windows error carried as an HRESULT
        return nb::cast<std::string>(platform::win_error_text(code & 0xFFFFu)) + " (" + hex(code) + ")";
    return "error " + hex(code);
}

}  // namespace

void register_element_types(nb::module_ &) {
    // Each type is made only on the first call; later calls keep the objects they already have.
    if (state_type == nullptr) {
        // The state's class lives in a scope of its own: it is no public name of the module.
        nb::object scope = nb::module_::import_("types").attr("ModuleType")("deskwand._elements");
        nb::object cls = nb::class_<ElementState>(scope, "ElementState", "The native state of an Element.");
        // The reference is released from the handle and never dropped, so the class lives for the
        // whole process.
        state_type = cls.release().ptr();
    }
    if (not_found_type == nullptr)
        not_found_type = make_error_type("deskwand.ElementNotFoundError", PyExc_LookupError,
                                         "No element matched the criteria of Element.find.");
    if (ambiguous_type == nullptr)
        ambiguous_type = make_error_type("deskwand.AmbiguousElementError", PyExc_LookupError,
                                         "Several elements matched the criteria of Element.find.");
    if (gone_type == nullptr)
        gone_type = make_error_type("deskwand.ElementGoneError", PyExc_LookupError,
                                    "The element is no longer there (its window closed or its provider removed it).");
    if (pattern_type == nullptr)
        pattern_type = make_error_type("deskwand.PatternNotSupportedError", PyExc_Exception,
                                       "The element lacks the control pattern the action needs.");
}

nb::handle not_found_error() { return not_found_type; }
nb::handle ambiguous_error() { return ambiguous_type; }
nb::handle gone_error() { return gone_type; }
nb::handle pattern_error() { return pattern_type; }

// object's tp_new makes the instance without running Element's own __new__ or __init__. The native
// state is then attached as the _state attribute.
nb::object make_element(uia::ElementData data) {
    nb::object cls = module_attr("Element");
    nb::object element =
        nb::steal(PyBaseObject_Type.tp_new(reinterpret_cast<PyTypeObject *>(cls.ptr()), nb::tuple().ptr(), nullptr));
    if (!element.is_valid())
        throw nb::python_error();
    // The move policy moves the ElementData into the Python-side ElementState rather than copying
    // it.
    element.attr("_state") = nb::cast(ElementState{std::move(data)}, nb::rv_policy::move);
    return element;
}

ElementState &state_of(nb::handle self) {
    // A missing _state reads as None, which fails the isinstance test, so any object without the
    // hidden state gets the TypeError.
    nb::object state = nb::getattr(self, "_state", nb::none());
    if (!nb::isinstance<ElementState>(state))
        raise(PyExc_TypeError,
              "an Element is needed (from Win32.element(), element_from_point(), a search...), not '%s'",
              type_text(self).c_str());
    return nb::cast<ElementState &>(state);
}

std::string describe(const uia::ElementData &e) {
    std::string kind(uia::control_type_name(e.control_type));
    // A control type with no name falls back to "element". The automation id and the window handle
    // are added only when they are non-empty or non-zero.
    std::string text = (kind.empty() ? std::string("element") : kind) + " " + repr_text(from_utf16(e.name, "replace"));
    if (!e.automation_id.empty())
        text += " automation_id=" + repr_text(from_utf16(e.automation_id, "replace"));
    if (e.hwnd != 0) {
        char handle[32];
        std::snprintf(handle, sizeof handle, "0x%" PRIXPTR, static_cast<std::uintptr_t>(e.hwnd));
        text += " hwnd=" + std::string(handle);
    }
    return text;
}

unsigned request_limit_ms() {
    constexpr double default_seconds = 5.0;
    // The variable is read on each call, so a change to it takes effect at the next request. When
    // it is unset or empty, the limit is 5000 ms.
    nb::object text = host_environ_get("DESKWAND_ELEMENT_TIMEOUT");
    if (text.is_none() || nb::len(text) == 0)
        return static_cast<unsigned>(default_seconds * 1000);
    // A string that is not a number leaves the float invalid and a Python error set. Seconds then
    // becomes -1, so the branch below clears that error before raising ValueError.
    nb::object number = nb::steal(PyFloat_FromString(text.ptr()));
    const double seconds = number.is_valid() ? PyFloat_AsDouble(number.ptr()) : -1.0;
    // NaN and infinity are no bound either; a day is more than any script means.
    if (!(seconds > 0 && seconds <= 86400.0)) {
        PyErr_Clear();
        raise(PyExc_ValueError, "DESKWAND_ELEMENT_TIMEOUT must be a number of seconds above 0, not %s",
              repr_text(text).c_str());
    }
    // The limit never drops below 1 ms. For example, "0.0004" gives 0.4 ms, which the cast turns
    // into 0 and max turns into 1; "2.5" gives 2500.
    return std::max(1u, static_cast<unsigned>(seconds * 1000.0));
}

bool is_gone_failure(uia::HResult hr) {
    return hr == uia::hresult::element_not_available || hr == uia::hresult::rpc_server_unavailable ||
           hr == uia::hresult::disconnected;
}

// A zero window means no window is known, and it never counts as closed.
bool window_closed(const uia::ElementData &element) {
    return element.window != 0 && !platform::api().IsWindow(element.window);
}

std::string describe_window(platform::Handle hwnd) {
    char handle[32];
    std::snprintf(handle, sizeof handle, "0x%" PRIXPTR, static_cast<std::uintptr_t>(hwnd));
    // The title is read into 512 UTF-16 units, so longer titles are cut short. A negative count is
    // clamped to 0, leaving the title empty.
    std::u16string title(512, u'\0');
    const int n = platform::api().InternalGetWindowText(hwnd, title.data(), static_cast<int>(title.size()));
    title.resize(static_cast<std::size_t>(std::max(0, n)));
    return "window " + std::string(handle) + " " + repr_text(from_utf16(title, "replace"));
}

// An element with its own hwnd is its own window; any other element takes its parent's window. The
// parent's value is from this pass only when the parent comes earlier in the vector, as in tree
// order. An element without a parent in range takes root_window.
void adopt_windows(std::vector<uia::ElementData> &tree, platform::Handle root_window) {
    for (uia::ElementData &e : tree) {
        if (e.hwnd != 0)
            e.window = e.hwnd;
        else if (e.parent >= 0 && static_cast<std::size_t>(e.parent) < tree.size())
            e.window = tree[static_cast<std::size_t>(e.parent)].window;
        else
            e.window = root_window;
    }
}

namespace {

// deskwand.error with the HRESULT as winerror and the call as funcname, as the host's Windows
// modules raise com errors; `about` is " failed for <who>: " or " failed: ".
[[noreturn]] void raise_win_failure(const char *call, uia::HResult hr, const std::string &about) {
    const auto code = static_cast<std::uint32_t>(hr);
    nb::object message = nb::str((std::string(call) + about + hresult_text(hr)).c_str());
    // The error type is built from the code and the message. winerror and funcname are then set on
    // it explicitly.
    nb::object exc = nb::borrow(platform::win_error_type())(code, message);
    exc.attr("winerror") = code;
    exc.attr("funcname") = call;
    raise_exception(exc);
}

}  // namespace

// Gone codes are tested first, then the timeout, and only then the generic Windows error. A
// timeout of 5000 ms reads as "5.0" seconds in the message.
void raise_failure(const char *call, uia::HResult hr, const std::string &who, unsigned timeout_ms) {
    if (is_gone_failure(hr)) {
        raise(gone_type, "%s is gone: its window closed or its application ended or removed it (%s answered %s)",
              who.c_str(), call, hresult_name(hr).c_str());
    }
    if (hr == uia::hresult::timeout) {
        raise(PyExc_TimeoutError, "%s did not answer %s within %s s (UIA_E_TIMEOUT)", who.c_str(), call,
              repr_text(nb::float_(timeout_ms / 1000.0)).c_str());
    }
    raise_win_failure(call, hr, " failed for " + who + ": ");
}

void raise_failure(const char *call, uia::HResult hr, const uia::ElementData *subject, unsigned timeout_ms) {
    // A closed window overrides whatever code the provider gave, so the failure is reported as a
    // gone element.
    if (subject && window_closed(*subject))
        hr = uia::hresult::element_not_available;  // whatever the provider's process still answered
    // Without a subject, only gone elements and timeouts are worded about "the element"; any other
    // failure raises with a bare " failed: ".
    if (subject == nullptr && !is_gone_failure(hr) && hr != uia::hresult::timeout)
        raise_win_failure(call, hr, " failed: ");
    raise_failure(call, hr, subject ? describe(*subject) : std::string("the element"), timeout_ms);
}

// None gives -1, which means no bound. A bool is refused even though it is an int.
int depth_argument(nb::handle depth, int minimum) {
    if (depth.is_none())
        return -1;
    if (!PyLong_Check(depth.ptr()) || PyBool_Check(depth.ptr()))
        raise_wrong_type("depth", "an int or None", depth);
    // Compared as Python ints, so that no size of int slips past as another number.
    if (depth < nb::int_(minimum))
        raise(PyExc_ValueError, "depth must be %d or more (or None for no bound), not %s", minimum,
              repr_text(depth).c_str());
    constexpr int deepest = 1 << 30;
    // Depths above 2^30 are treated as no bound. For example, depth=2**40 returns -1 instead of
    // overflowing the cast.
    if (depth > nb::int_(deepest))
        return -1;
    return nb::cast<int>(depth);
}

uia::ElementData refreshed(const uia::ElementData &element, unsigned timeout_ms) {
    std::vector<uia::ElementData> out;
    const uia::CacheRequest alone = uia::CacheRequest::alone(timeout_ms);
    request("BuildUpdatedCache", &element, timeout_ms,
            [&](uia::UiaApi &api) { return api.BuildUpdatedCache(*element.ref, alone, out); });
    // An empty answer from an otherwise successful request is taken as a gone element.
    if (out.empty())
        raise_failure("BuildUpdatedCache", uia::hresult::element_not_available, &element, timeout_ms);
    // The refreshed element is no part of a fetched tree. With its parent index at -1,
    // adopt_windows gives it either its own hwnd or the original element's window.
    out.front().parent = -1;
    adopt_windows(out, element.window);
    return std::move(out.front());
}

}  // namespace deskwand::elements
