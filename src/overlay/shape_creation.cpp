// Overlay.add_rect, add_circle and add_point: creation steps run on the GUI thread.
#include "python/closure.hpp"
#include "python/truth.hpp"
#include "python/host.hpp"
#include "python/interned.hpp"
#include "overlay/overlay_parts.hpp"
#include "overlay/own_methods.hpp"
#include "overlay/tk/tk_surface.hpp"

namespace deskwand::overlay {

namespace tk = platform::tk;
using names::operator""_name;

nb::object py_add(nb::handle a, nb::handle b) {
    PyObject *r = PyNumber_Add(a.ptr(), b.ptr());
    if (r == nullptr)
        throw nb::python_error();
    return nb::steal(r);
}

nb::object py_sub(nb::handle a, nb::handle b) {
    PyObject *r = PyNumber_Subtract(a.ptr(), b.ptr());
    if (r == nullptr)
        throw nb::python_error();
    return nb::steal(r);
}

namespace {

nb::object create_and_wait(nb::handle self, nb::object create) { return call_via_attr(self, create, true); }

// The canvas corners of the square of side 2r around (cx, cy).
nb::tuple circle_box(nb::handle overlay, nb::handle cx, nb::handle cy, nb::handle r) {
    nb::tuple first = unpack(to_canvas_via_attr(overlay, py_sub(cx, r), py_sub(cy, r)), 2);
    nb::tuple second = unpack(to_canvas_via_attr(overlay, py_add(cx, r), py_add(cy, r)), 2);
    return nb::make_tuple(first[0], first[1], second[0], second[1]);
}

}  // namespace

nb::object add_rect(nb::object self, nb::object x1, nb::object y1, nb::object x2, nb::object y2,
                    nb::object outline, nb::object width, nb::object fill) {
    nb::object create = closure([=]() -> nb::object {
        nb::tuple c = unpack(rect_coords_via_attr(self, x1, y1, x2, y2), 4);
        nb::object iid = tk::create_rectangle(self.attr("_canvas"_name), c[0], c[1], c[2], c[3], outline, width, fill);
        return module_attr("Rect"_name)(self, iid);
    });
    return create_and_wait(self, create);
}

nb::object add_circle(nb::object self, nb::object cx, nb::object cy, nb::object r, nb::object outline,
                      nb::object width, nb::object fill) {
    nb::object create = closure([=]() -> nb::object {
        nb::tuple box = circle_box(self, cx, cy, r);
        nb::object iid = tk::create_oval(self.attr("_canvas"_name), box[0], box[1], box[2], box[3], outline, width, fill);
        return module_attr("Circle"_name)(self, iid, cx, cy, r);
    });
    return create_and_wait(self, create);
}

nb::object add_point(nb::object self, nb::object x, nb::object y, nb::object r, nb::object fill,
                     nb::object outline, nb::object width) {
    nb::object create = closure([=]() -> nb::object {
        nb::tuple box = circle_box(self, x, y, r);
        // No outline colour of its own: the outline takes the fill, so the point is one disc.
        nb::object edge = truth(outline) ? outline : fill;
        nb::object iid = tk::create_oval(self.attr("_canvas"_name), box[0], box[1], box[2], box[3], edge, width, fill);
        return module_attr("Point"_name)(self, iid, x, y, r);
    });
    return create_and_wait(self, create);
}

}  // namespace deskwand::overlay
