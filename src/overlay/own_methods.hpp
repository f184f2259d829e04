// Calls of Overlay's own _call, _to_canvas and _rect_coords without Python dispatch, when an
// attribute look-up would find them.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand::overlay {

namespace nb = nanobind;

// Keeps the class's own method objects, right after the class is made.
void remember_own_methods(nb::handle overlay_class);

// self._call(fn, need_result), self._to_canvas(x, y) and self._rect_coords(x1, y1, x2, y2) as
// written: a subclass's override or an attribute set on the instance is called; otherwise the
// C++ function behind the method runs directly (same result, no argument dispatch).
nb::object call_via_attr(nb::handle self, nb::handle fn, bool need_result);
nb::object to_canvas_via_attr(nb::handle self, nb::handle x, nb::handle y);
nb::object rect_coords_via_attr(nb::handle self, nb::handle x1, nb::handle y1, nb::handle x2, nb::handle y2);

}  // namespace deskwand::overlay
