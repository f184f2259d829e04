// Pieces of the Win32 class shared by its source files: member adders and argument helpers.
#pragma once

#include <nanobind/nanobind.h>

#include "platform/win_api.hpp"
#include "python/class_builder.hpp"
#include "python/truth.hpp"
#include "window/definitions.hpp"

namespace deskwand::window {

namespace nb = nanobind;

// Each adds its members to the class under construction, in the class body's order.
void add_point_methods(ClassBuilder &win32);   // click, hover, double_click
void add_bbox_methods(ClassBuilder &win32);    // hover_by_bbox, click_by_bbox
void add_wheel_method(ClassBuilder &win32);    // scroll_wheel
void add_capture_method(ClassBuilder &win32);  // capture
void add_menu_methods(ClassBuilder &win32);    // menu_items, menu_select

// The development marker of `click`: when "kestrel4_DEVELOP" is set non-empty, a red point
// of radius 6 flashes on the process-wide overlay at the screen point (x, y).
void draw_debug_marker(nb::handle self, nb::handle x, nb::handle y);

// Docstrings of this class are laid out as in the source: a leading newline, text lines
// indented by eight spaces and a closing line of eight spaces.
#define DESKWAND_DOC_LINE(text) "        " text "\n"
#define DESKWAND_ARG_LINE(text) "            " text "\n"

}  // namespace deskwand::window
