// The simulated desktop's element trees in the deskwand.simulated submodule.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

// Adds add_element, set_element, remove_element, element_info, set_focus, set_element_delay
// and element_requests to the submodule.
void add_simulated_elements(nb::object simulated);

// Empties the element trees (part of simulated.reset()).
void reset_simulated_elements();

}  // namespace deskwand
