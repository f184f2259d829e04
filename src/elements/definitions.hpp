// Elements: their definition steps and the Win32 member they add.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

class ClassBuilder;

namespace elements {
// The Element class and its error types.
void define_element_class(nb::module_ &m);
}  // namespace elements

// Element, element_from_point, focused_element and the element errors, in that order.
void define_elements(nb::module_ &m);

// Win32.element (after the finding members).
void add_element_method(ClassBuilder &win32);

}  // namespace deskwand
