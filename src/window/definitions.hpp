// The window's definition step: the Win32 class, and the handle a Win32 object holds.
#pragma once

#include <nanobind/nanobind.h>

#include "platform/win_api.hpp"

namespace deskwand {

namespace nb = nanobind;

// Win32, with the keyboard and finding members added in their places.
void define_win32(nb::module_ &m);

// The window handle a Win32 object holds now, with the host's TypeError for one that is not an
// int: `win.hwnd` is read afresh for every platform call, so reassigning it retargets the object.
// Every feature that acts on a Win32 object's window reads the handle here.
platform::Handle window_handle(nb::handle win);

}  // namespace deskwand
