// Finding windows: its definition step and the Win32 members it adds.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

class ClassBuilder;

// find_windows, find_window, wait_window and their two LookupErrors.
void define_finding(nb::module_ &m);

// title, class_name, process_id, rect, children and child_at (after the other Win32 members).
void add_finding_methods(ClassBuilder &win32);

// text: a control's own text by message (after the element member).
void add_text_method(ClassBuilder &win32);

// find_image, find_image_one, wait_image, grab_screen, ImageMatch and ImageNotFoundError.
void define_image_finding(nb::module_ &m);

// find_image, find_image_one and wait_image of Win32, searching the window's own picture.
void add_image_methods(ClassBuilder &win32);

// A rectangle of the screen in screen pixels (left, top, right, bottom).
struct ScreenBox {
    long left = 0, top = 0, right = 0, bottom = 0;
};

// The virtual screen: every monitor.
ScreenBox virtual_screen();

// The picture of a box of the screen (an RGB Pillow image of the box's size).
nb::object grab_screen_box(const ScreenBox &box);

}  // namespace deskwand
