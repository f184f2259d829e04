// The table of shape types (Rect, Circle, Point): coordinates, handle classes and add_* declarations.
#include "overlay/shape_types.hpp"

#include "overlay/overlay_parts.hpp"
#include "overlay/own_methods.hpp"
#include "overlay/shape_handle.hpp"
#include "overlay/tk/tkinter_calls.hpp"
#include "python/class_builder.hpp"
#include "python/host.hpp"
#include "python/interned.hpp"

namespace deskwand::overlay {

nb::handle ShapeType::class_name_object() const {
    if (class_name_interned == nullptr) {
        class_name_interned = PyUnicode_InternFromString(class_name);
        if (class_name_interned == nullptr)
            throw nb::python_error();
    }
    return class_name_interned;
}

namespace {

// ---------------------------------------------------------------- coordinates

// Corners (x1, y1, x2, y2): through the overlay's _rect_coords, as it returns them.
nb::object corner_coords(nb::handle overlay, const Geometry &g) {
    return rect_coords_via_attr(overlay, g[0], g[1], g[2], g[3]);
}

// A centre and a radius (x, y, r): the canvas corners of the square of side 2r around the
// centre, through the overlay's _to_canvas.
nb::object centred_square(nb::handle overlay, const Geometry &g) {
    const nb::object &x = g[0], &y = g[1], &r = g[2];
    nb::tuple first = unpack(to_canvas_via_attr(overlay, py_sub(x, r), py_sub(y, r)), 2);
    nb::tuple second = unpack(to_canvas_via_attr(overlay, py_add(x, r), py_add(y, r)), 2);
    return nb::make_tuple(first[0], first[1], second[0], second[1]);
}

// ---------------------------------------------------------------- handle classes

// Rect keeps no geometry: move_to places it at the given corners, resize is move_to.
void define_rect_handle(ClassBuilder &cls, const ShapeType &type) {
    cls.method(
           "move_to", "(self, x1: float, y1: float, x2: float, y2: float)", nullptr,
           [&type](nb::object self, nb::object x1, nb::object y1, nb::object x2, nb::object y2) {
               post(self, [&type, self, x1, y1, x2, y2] {
                   nb::object coords = type.canvas_coords(overlay_of(self), Geometry(x1, y1, x2, y2));
                   tk::set_coords(canvas_of(self), item_of(self), coords);
               });
           },
           nb::arg("self"), nb::arg("x1").none(), nb::arg("y1").none(), nb::arg("x2").none(), nb::arg("y2").none())
        .method(
            "resize", "(self, x1: float, y1: float, x2: float, y2: float)", nullptr,
            [](nb::object self, nb::object x1, nb::object y1, nb::object x2, nb::object y2) {
                invoke_method(self, interned_name<"move_to">(), {x1, y1, x2, y2});
            },
            nb::arg("self"), nb::arg("x1").none(), nb::arg("y1").none(), nb::arg("x2").none(), nb::arg("y2").none());
}

// Round shapes keep their centre and radius: Circle and Point differ only in the names of the
// centre's parameters and of the fields keeping it.
struct RoundNames {
    const char *init_signature;
    const char *move_signature;
    const char *x;
    const char *y;
    const char *x_field;
    const char *y_field;
};

// Runs the base constructor as a subclass's own `super().__init__` would.
void super_init(const char *cls, nb::handle self, nb::handle overlay, nb::handle item_id) {
    nb::object super = nb::module_::import_("builtins").attr("super");
    super(module_attr(cls), self).attr("__init__")(overlay, item_id);
}

// move_to keeps the centre given; the radius is read when the step runs. resize keeps the
// radius and moves to the kept centre.
void define_round_handle(ClassBuilder &cls, const ShapeType &type, const RoundNames &names) {
    cls.method(
           "__init__", names.init_signature, nullptr,
           [&type, names](nb::object self, nb::object overlay, nb::object item_id, nb::object x, nb::object y,
                          nb::object r) {
               super_init(type.class_name, self, overlay, item_id);
               self.attr(names.x_field) = x;
               self.attr(names.y_field) = y;
               self.attr("_r") = r;
           },
           nb::arg("self"), nb::arg("overlay").none(), nb::arg("item_id").none(), nb::arg(names.x).none(),
           nb::arg(names.y).none(), nb::arg("r").none())
        .method(
            "move_to", names.move_signature, nullptr,
            [&type, names](nb::object self, nb::object x, nb::object y) {
                self.attr(names.x_field) = x;
                self.attr(names.y_field) = y;
                post(self, [&type, self, x, y] {
                    nb::object r = self.attr("_r");
                    nb::object coords = type.canvas_coords(overlay_of(self), Geometry(x, y, r));
                    tk::set_coords(canvas_of(self), item_of(self), coords);
                });
            },
            nb::arg("self"), nb::arg(names.x).none(), nb::arg(names.y).none())
        .method(
            "resize", "(self, r: float)", nullptr,
            [names](nb::object self, nb::object r) {
                self.attr("_r") = r;
                self.attr("move_to")(self.attr(names.x_field), self.attr(names.y_field));
            },
            nb::arg("self"), nb::arg("r").none());
}

void define_circle_handle(ClassBuilder &cls, const ShapeType &type) {
    define_round_handle(cls, type,
                        RoundNames{"(self, overlay: 'Overlay', item_id: int, cx: float, cy: float, r: float)",
                                   "(self, cx: float, cy: float)", "cx", "cy", "_cx", "_cy"});
}

void define_point_handle(ClassBuilder &cls, const ShapeType &type) {
    define_round_handle(cls, type,
                        RoundNames{"(self, overlay: 'Overlay', item_id: int, x: float, y: float, r: float)",
                                   "(self, x: float, y: float)", "x", "y", "_x", "_y"});
}

// ---------------------------------------------------------------- Overlay's add_* methods

void declare_add_rect(ClassBuilder &overlay, const ShapeType &type) {
    overlay.method(
        type.add_method, "(self, x1, y1, x2, y2, *, outline='red', width=4, fill='')", nullptr,
        [&type](nb::object self, nb::object x1, nb::object y1, nb::object x2, nb::object y2, nb::object outline,
                nb::object width, nb::object fill) {
            return add_shape(type, std::move(self),
                             Geometry(std::move(x1), std::move(y1), std::move(x2), std::move(y2)),
                             Style{std::move(outline), std::move(width), std::move(fill)});
        },
        nb::arg("self"), nb::arg("x1").none(), nb::arg("y1").none(), nb::arg("x2").none(), nb::arg("y2").none(),
        nb::kw_only(), nb::arg("outline").none() = "red", nb::arg("width").none() = 4, nb::arg("fill").none() = "");
}

void declare_add_circle(ClassBuilder &overlay, const ShapeType &type) {
    overlay.method(
        type.add_method, "(self, cx, cy, r, *, outline='lime', width=6, fill='')", nullptr,
        [&type](nb::object self, nb::object cx, nb::object cy, nb::object r, nb::object outline, nb::object width,
                nb::object fill) {
            return add_shape(type, std::move(self), Geometry(std::move(cx), std::move(cy), std::move(r)),
                             Style{std::move(outline), std::move(width), std::move(fill)});
        },
        nb::arg("self"), nb::arg("cx").none(), nb::arg("cy").none(), nb::arg("r").none(), nb::kw_only(),
        nb::arg("outline").none() = "lime", nb::arg("width").none() = 6, nb::arg("fill").none() = "");
}

void declare_add_point(ClassBuilder &overlay, const ShapeType &type) {
    overlay.method(
        type.add_method, "(self, x, y, r=4, *, fill='yellow', outline=None, width=1)", nullptr,
        [&type](nb::object self, nb::object x, nb::object y, nb::object r, nb::object fill, nb::object outline,
                nb::object width) {
            return add_shape(type, std::move(self), Geometry(std::move(x), std::move(y), std::move(r)),
                             Style{std::move(outline), std::move(width), std::move(fill)});
        },
        nb::arg("self"), nb::arg("x").none(), nb::arg("y").none(), nb::arg("r").none() = 4, nb::kw_only(),
        nb::arg("fill").none() = "yellow", nb::arg("outline").none() = nb::none(), nb::arg("width").none() = 1);
}

// ---------------------------------------------------------------- the table

const tk::CanvasItemKind rectangle_item("rectangle");
const tk::CanvasItemKind oval_item("oval");

const ShapeType types[] = {
    {
        .class_name = "Rect",
        .class_doc = "矩形（空心为主；需要填充可 set_fill_color）",
        .define_handle = &define_rect_handle,
        .handle_keeps_geometry = false,
        .add_method = "add_rect",
        .declare_add = &declare_add_rect,
        .outline_defaults_to_fill = false,
        .canvas_item = rectangle_item,
        .canvas_coords = &corner_coords,
    },
    {
        .class_name = "Circle",
        .class_doc = "圆（用椭圆接口；外接正方形）",
        .define_handle = &define_circle_handle,
        .handle_keeps_geometry = true,
        .add_method = "add_circle",
        .declare_add = &declare_add_circle,
        .outline_defaults_to_fill = false,
        .canvas_item = oval_item,
        .canvas_coords = &centred_square,
    },
    {
        .class_name = "Point",
        .class_doc = "点（实心小圆），通过半径 r 控制大小。",
        .define_handle = &define_point_handle,
        .handle_keeps_geometry = true,
        .add_method = "add_point",
        .declare_add = &declare_add_point,
        // No outline colour of its own: the outline takes the fill, so the point is one disc.
        .outline_defaults_to_fill = true,
        .canvas_item = oval_item,
        .canvas_coords = &centred_square,
    },
};

}  // namespace

std::span<const ShapeType> shape_types() { return types; }

}  // namespace deskwand::overlay
