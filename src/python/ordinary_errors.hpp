// Handling only ordinary Python exceptions (subclasses of Exception); interrupts and exits pass on.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

// body(), or on_error(e) when it raises an ordinary exception. KeyboardInterrupt, SystemExit
// and GeneratorExit are not the module's to absorb: they always propagate.
template <typename Body, typename OnError>
auto on_ordinary_error(Body &&body, OnError &&on_error) -> decltype(body()) {
    try {
        return body();
    } catch (nb::python_error &e) {
        if (!e.matches(PyExc_Exception))
            throw;
        return on_error(e);
    }
}

// A best-effort step (clean-up, an optional setting) whose ordinary failure changes nothing.
template <typename Body>
void ignoring_ordinary_errors(Body &&body) {
    on_ordinary_error([&] { body(); }, [](nb::python_error &) {});
}

}  // namespace deskwand
