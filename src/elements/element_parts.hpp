// The Element class's parts, each adding its members to the class in body order.
#pragma once

#include <nanobind/nanobind.h>

#include "elements/element_state.hpp"
#include "python/class_builder.hpp"

namespace deskwand::elements {

// A read-only property with its docstring; `getter` takes the instance.
template <typename Getter>
void add_property(ClassBuilder &cls, const char *name, const char *signature, const char *doc, Getter &&getter) {
    std::string qualname = std::string(cls.name()) + "." + name;
    nb::object fget = describe(public_cpp_function(std::forward<Getter>(getter), nb::name(name), nb::arg("self")),
                               Described{name, qualname.c_str(), signature, nullptr});
    nb::object property = nb::module_::import_("builtins").attr("property")(fget, nb::none(), nb::none(), doc);
    cls.attribute(name, property);
}

// The criteria searches: find, find_all, wait (element_finding.cpp).
void add_search_methods(ClassBuilder &cls);
// The pattern actions: invoke, value, set_value, toggle, select, expand, collapse,
// scroll_into_view (element_patterns.cpp).
void add_pattern_methods(ClassBuilder &cls);
// The element-geometry interface: BoundingRectangle, Exists, WheelUp, WheelDown, and the
// rectangle class Element.Rect (element_geometry_interface.cpp).
void add_geometry_members(ClassBuilder &cls);

// The element's Python value of one property of `uia::prop` (as the `current` method and the
// properties give it).
nb::object property_value(const uia::ElementData &element, unsigned property);

}  // namespace deskwand::elements
