// Elements from Python: the native state behind an Element object, the requests that make one, their errors.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

#include "platform/uia_api.hpp"
#include "python/gil.hpp"

namespace deskwand::elements {

namespace nb = nanobind;
namespace uia = platform::uia;

// How long one request may take before it fails with TimeoutError, in milliseconds: a provider
// that does not answer must not hold a script up for ever. The environment variable
// DESKWAND_ELEMENT_TIMEOUT (seconds, read at every call; default 5); a value that is not a
// number of seconds above 0 raises ValueError naming the variable.
unsigned request_limit_ms();

// What an Element object holds: the element's reference and the properties of the request
// that produced it (or of its last refresh()).
struct ElementState {
    uia::ElementData data;
};

// Registers the state's type and the error types; called once by define_elements.
void register_element_types(nb::module_ &m);

// A new Element object (the module's `Element` class, looked up now) for an element.
nb::object make_element(uia::ElementData data);
// The state of an Element object; anything else raises TypeError.
ElementState &state_of(nb::handle self);

// "Button 'Save' automation_id='save'": how messages name an element.
std::string describe(const uia::ElementData &element);

// The error types: ElementNotFoundError, AmbiguousElementError, ElementGoneError (LookupErrors)
// and PatternNotSupportedError.
nb::handle not_found_error();
nb::handle ambiguous_error();
nb::handle gone_error();
nb::handle pattern_error();

// Whether a failure means the element is gone: UIA_E_ELEMENTNOTAVAILABLE, or its provider's
// process gone or cut off (RPC server unavailable, disconnected).
bool is_gone_failure(uia::HResult hr);
// Whether the element's window (as the module knows it) has closed.
bool window_closed(const uia::ElementData &element);

// Raises the Python error for a failed request about `who` (an element described, or a window):
// a gone element ElementGoneError, a provider that did not answer TimeoutError, anything else
// deskwand.error with the HRESULT as winerror. An element whose window has closed is gone,
// whatever its provider answered.
[[noreturn]] void raise_failure(const char *call, uia::HResult hr, const uia::ElementData *subject,
                                unsigned timeout_ms);
[[noreturn]] void raise_failure(const char *call, uia::HResult hr, const std::string &who, unsigned timeout_ms);

// Makes one request with the GIL released; returns its HRESULT.
template <typename Request>
uia::HResult try_request(Request &&make) {
    ReleasedGil unlocked;
    return std::forward<Request>(make)(uia::uia());
}

// Makes one request with the GIL released and raises its failure. An answer about an element
// whose window has closed is no answer: a core may still give one (empty) for a dead provider.
template <typename Request>
void request(const char *call, const uia::ElementData *subject, unsigned timeout_ms, Request &&make) {
    uia::HResult hr = try_request(std::forward<Request>(make));
    if (hr == uia::hresult::ok && subject && window_closed(*subject))
        hr = uia::hresult::element_not_available;
    if (hr != uia::hresult::ok)
        raise_failure(call, hr, subject, timeout_ms);
}

// Fills in `window` of every element of a request's answer: its own handle when it has one,
// else its parent's, the root's being `root_window`.
void adopt_windows(std::vector<uia::ElementData> &tree, platform::Handle root_window);

// "window 0x10010 'notes.txt - Editor'": how messages name a window.
std::string describe_window(platform::Handle hwnd);

// A `depth=` argument as a number of levels below an element, -1 for None (no bound): an int of
// `minimum` or more, anything else raising TypeError or ValueError "depth must be <minimum> or
// more (or None for no bound), not <value>". Above 2**30 levels is no bound: no tree is deeper.
int depth_argument(nb::handle depth, int minimum);

// The element itself read now, alone, with the properties an Element carries.
uia::ElementData refreshed(const uia::ElementData &element, unsigned timeout_ms);

}  // namespace deskwand::elements
