// The definition steps that module initialisation runs, one per subsystem, in import order.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

class ClassBuilder;

// platform: the objects bound as win32gui, win32api, win32con, win32ui and user32.
nb::object make_win32gui();
nb::object make_win32api();
nb::object make_win32con();
nb::object make_win32ui();
nb::object make_user32();

// module: _set_dpi_aware and _get_screen_rect.
void define_screen(nb::module_ &m);

// overlay: _ShapeBase, Rect, Circle, Point, Overlay, then _OverlaySingleton and get_overlay.
void define_shapes(nb::module_ &m);
void define_overlay(nb::module_ &m);
void define_singleton(nb::module_ &m);

// keyboard: GlobalKeyNames, Keys, CharacterCodes, SpecialKeyNames; SetClipboardText; and the
// keyboard methods of Win32 (input, send_keys_shortcut and the four presets, in that order).
void define_key_tables(nb::module_ &m);
void define_clipboard(nb::module_ &m);
void add_keyboard_methods(ClassBuilder &win32);

// window: the Win32 class.
void define_win32(nb::module_ &m);

// geometry: RollIntoView, CheckElementPosition, IsElementInWindow, GetElementPositionDescription.
void define_geometry(nb::module_ &m);

// finding: find_windows, find_window, wait_window and their two LookupErrors; and the Win32
// members title, class_name, process_id, rect, children and child_at (after the others).
void define_finding(nb::module_ &m);
void add_finding_methods(ClassBuilder &win32);

// platform: the `deskwand.simulated` submodule (the simulated desktop's Python face).
void define_simulated_module(nb::module_ &m);

// spy: `main`, the `deskwand` console command.
void define_spy(nb::module_ &m);

}  // namespace deskwand
