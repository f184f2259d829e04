// Definition steps of the element-geometry functions, split by concept.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand::geometry {

namespace nb = nanobind;

// RollIntoView.
void define_roll_into_view(nb::module_ &m);

// CheckElementPosition, IsElementInWindow, GetElementPositionDescription, in that order.
void define_position_relations(nb::module_ &m);

}  // namespace deskwand::geometry
