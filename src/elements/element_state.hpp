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

// How long one request may take before it fails with TimeoutError: a provider that does not
// answer must not hold a script up for ever.
inline constexpr unsigned request_timeout_ms = 5000;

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

// Raises the Python error for a failed request: a gone element ElementGoneError, a provider
// that did not answer TimeoutError, anything else deskwand.error with the HRESULT as winerror.
[[noreturn]] void raise_failure(const char *call, uia::HResult hr, const uia::ElementData *subject,
                                unsigned timeout_ms);

// Makes one request with the GIL released and raises its failure.
template <typename Request>
void request(const char *call, const uia::ElementData *subject, unsigned timeout_ms, Request &&make) {
    uia::HResult hr = uia::hresult::ok;
    {
        ReleasedGil unlocked;
        hr = std::forward<Request>(make)(uia::uia());
    }
    if (hr != uia::hresult::ok)
        raise_failure(call, hr, subject, timeout_ms);
}

// The element itself read now, alone, with the properties an Element carries.
uia::ElementData refreshed(const uia::ElementData &element, unsigned timeout_ms = request_timeout_ms);

}  // namespace deskwand::elements
