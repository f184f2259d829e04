// Key codes, message parameters and the bound window handle from host values.
#pragma once

#include <cstdint>

#include <nanobind/nanobind.h>

namespace deskwand::keyboard {

namespace nb = nanobind;

// A key code as keybd_event takes it: the host's integer reduced to its low byte, the way
// the host's Windows module converts it; anything that is not an integer raises TypeError.
std::uint8_t virtual_key(nb::handle code);

// A message parameter from a host integer (its low 64 bits); TypeError for non-integers.
std::uintptr_t message_param(nb::handle value);

// The window handle bound to a Win32 object, read from `self.hwnd` at the time of the call.
std::intptr_t bound_window(nb::handle self);

}  // namespace deskwand::keyboard
