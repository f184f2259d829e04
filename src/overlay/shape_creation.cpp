// Overlay's add_* methods: the creation step of any shape type, run on the GUI thread.
#include <cstddef>

#include "overlay/overlay_parts.hpp"
#include "overlay/own_methods.hpp"
#include "overlay/shape_types.hpp"
#include "python/closure.hpp"
#include "python/host.hpp"
#include "python/interned.hpp"
#include "python/truth.hpp"

namespace deskwand::overlay {

using names::operator""_name;

// Python's `+` on two objects; a failure raises the pending Python error, and the new reference is
// owned by the result.
nb::object py_add(nb::handle a, nb::handle b) {
    PyObject *r = PyNumber_Add(a.ptr(), b.ptr());
    if (r == nullptr)
        throw nb::python_error();
    return nb::steal(r);
}

// Python's `-`, with the same error and ownership handling as py_add.
nb::object py_sub(nb::handle a, nb::handle b) {
    PyObject *r = PyNumber_Subtract(a.ptr(), b.ptr());
    if (r == nullptr)
        throw nb::python_error();
    return nb::steal(r);
}

namespace {

// module.<class_name>(overlay, item_id[, *geometry]): the class is looked up now, so a
// replacement on the module takes effect.
nb::object make_handle(const ShapeType &type, nb::handle overlay, nb::handle item_id, const Geometry &geometry) {
    nb::object cls = module_attr(type.class_name_object());
    // Room for the overlay, the item id and the largest geometry; only the first n slots are
    // passed.
    PyObject *argv[2 + Geometry::max_size] = {overlay.ptr(), item_id.ptr()};
    std::size_t n = 2;
    // Only handles that keep geometry get it. A Circle is called with (overlay, id, cx, cy, r), so
    // n is 5; a Rect stops at n = 2.
    if (type.handle_keeps_geometry)
        for (const nb::object &value : geometry)
            argv[n++] = value.ptr();
    PyObject *made = PyObject_Vectorcall(cls.ptr(), argv, n, nullptr);
    if (made == nullptr)
        throw nb::python_error();
    return nb::steal(made);
}

}  // namespace

// The closure captures the geometry and style by value, since it runs later on the GUI thread.
nb::object add_shape(const ShapeType &type, nb::object self, Geometry geometry, Style style) {
    nb::object create =
        closure([&type, self, geometry = std::move(geometry), style = std::move(style)]() -> nb::object {
            nb::tuple coords = unpack(type.canvas_coords(self, geometry), type.coords_count);
            nb::object canvas = self.attr("_canvas"_name);
            nb::object item_id;
            if (type.draw != nullptr) {
                item_id = type.draw(type, canvas, coords, style);
            } else {
                // A Point left with outline=None takes its fill, 'yellow' by default, as its
                // outline.
                nb::object outline =
                    type.outline_defaults_to_fill && !truth(style.outline) ? style.fill : style.outline;
                item_id = type.canvas_item.create(canvas, coords,
                                                  type.canvas_item.paint_options(outline, style.width, style.fill));
            }
            return make_handle(type, self, item_id, geometry);
        });
    // need_result is true, so the caller gets back the handle that make_handle built on the GUI
    // thread.
    return call_via_attr(self, create, true);
}

}  // namespace deskwand::overlay
