// The window's definition step: the Win32 class.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

// Win32, with the keyboard and finding members added in their places.
void define_win32(nb::module_ &m);

}  // namespace deskwand
