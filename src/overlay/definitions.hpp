// The overlay's definition steps: screen helpers, shapes, Overlay and the process-wide overlay.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

// _set_dpi_aware and _get_screen_rect.
void define_screen(nb::module_ &m);

// _ShapeBase and one class per shape type (shape_types.cpp), Overlay, then _OverlaySingleton and
// get_overlay.
void define_shapes(nb::module_ &m);
void define_overlay(nb::module_ &m);
void define_singleton(nb::module_ &m);

}  // namespace deskwand
