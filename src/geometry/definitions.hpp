// The element-geometry definition step.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

// RollIntoView, CheckElementPosition, IsElementInWindow, GetElementPositionDescription.
void define_geometry(nb::module_ &m);

}  // namespace deskwand
