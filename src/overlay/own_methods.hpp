// Calls of Overlay's own _call, _to_canvas and _rect_coords without Python dispatch, when an
// attribute look-up would find them.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand::overlay {

namespace nb = nanobind;

// The Overlay methods that the overlay's own steps reach through attribute look-up.
enum class OverlayMethod { call, to_canvas, rect_coords };

// Keeps the class's own method objects, right after the class is made.
void remember_own_methods(nb::handle overlay_class);

// Whether self.<method> finds Overlay's own method: plain attribute look-up (no
// __getattribute__ or __getattr__ of a subclass), the class's entry is Overlay's own (no
// subclass override) and the instance's __dict__ does not shadow it. The one test made before
// the C++ function behind the method is run directly.
bool is_own_method(nb::handle self, OverlayMethod method);

// self._call(fn, need_result), self._to_canvas(x, y) and self._rect_coords(x1, y1, x2, y2) as
// written: a subclass's override or an attribute set on the instance is called; otherwise the
// C++ function behind the method runs directly (same result, no argument dispatch). Without
// need_result, an override is called as `_call(fn)`.
nb::object call_via_attr(nb::handle self, nb::handle fn, bool need_result);
nb::object to_canvas_via_attr(nb::handle self, nb::handle x, nb::handle y);
nb::object rect_coords_via_attr(nb::handle self, nb::handle x1, nb::handle y1, nb::handle x2, nb::handle y2);

}  // namespace deskwand::overlay
