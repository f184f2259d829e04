// The Windows modules and the simulated submodule, as module initialisation binds them.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

// The objects bound as win32gui, win32api, win32con, win32ui and user32.
nb::object make_win32gui();
nb::object make_win32api();
nb::object make_win32con();
nb::object make_win32ui();
nb::object make_user32();

// The `deskwand.simulated` submodule: the simulated desktop's Python face.
void define_simulated_module(nb::module_ &m);

}  // namespace deskwand
