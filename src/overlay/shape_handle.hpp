// A shape handle's canvas steps, posted through its overlay's _call to the GUI thread.
#pragma once

#include <utility>

#include <nanobind/nanobind.h>

#include "overlay/own_methods.hpp"
#include "python/closure.hpp"
#include "python/interned.hpp"

namespace deskwand::overlay {

namespace nb = nanobind;

inline nb::object overlay_of(nb::handle shape) { return shape.attr(interned_name<"_ov">()); }
inline nb::object canvas_of(nb::handle shape) { return overlay_of(shape).attr(interned_name<"_canvas">()); }
inline nb::object item_of(nb::handle shape) { return shape.attr(interned_name<"_id">()); }

// Every handle operation posts its canvas work and returns at once: `step` runs on the GUI
// thread, through the overlay's own _call directly unless something replaced it.
template <typename Step>
void post(nb::handle shape, Step &&step) {
    call_via_attr(overlay_of(shape), closure(std::forward<Step>(step)), false);
}

}  // namespace deskwand::overlay
