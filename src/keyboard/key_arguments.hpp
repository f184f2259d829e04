// Key codes from host values.
#pragma once

#include <cstdint>

#include <nanobind/nanobind.h>

namespace deskwand::keyboard {

namespace nb = nanobind;

// A key code as keybd_event takes it: the host's integer reduced to its low byte, the way
// the host's Windows module converts it; anything that is not an integer raises TypeError.
std::uint8_t virtual_key(nb::handle code);

}  // namespace deskwand::keyboard
