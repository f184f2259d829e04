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

}  // namespace deskwand
