// The table of shape types: item kinds, coordinates, handle classes and add_* declarations.
#include "overlay/shape_types.hpp"

#include <atomic>
#include <cstdint>
#include <string>

#include "overlay/overlay_parts.hpp"
#include "overlay/own_methods.hpp"
#include "overlay/shape_handle.hpp"
#include "overlay/tk/tkinter_calls.hpp"
#include "overlay/tk/x11_text.hpp"
#include "python/class_builder.hpp"
#include "python/host.hpp"
#include "python/interned.hpp"
#include "python/ordinary_errors.hpp"
#include "python/truth.hpp"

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

// ---------------------------------------------------------------- canvas item kinds

const tk::CanvasItemKind rectangle_item("rectangle", tk::outlined_paint);
const tk::CanvasItemKind oval_item("oval", tk::outlined_paint);
// A line's colour is its "fill"; it has no inside.
const tk::CanvasItemKind line_item("line", {&tk::fill_option, nullptr, &tk::width_option});
// A text's colour is its "fill"; it has no outline, and its "width" is the wrap length.
const tk::CanvasItemKind text_item_kind("text", {nullptr, &tk::fill_option, nullptr});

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

// A point (x, y): through the overlay's _to_canvas.
nb::object point_coords(nb::handle overlay, const Geometry &g) {
    return unpack(to_canvas_via_attr(overlay, g[0], g[1]), 2);
}

// ---------------------------------------------------------------- text and its backdrop

// A text's items carry a tag of their own, which is the handle's _id, so that showing,
// hiding, blinking, flashing and removing reach the backdrop together with the text; the
// backdrop also carries backdrop_tag, which tells the two apart.
constexpr const char *backdrop_tag = "deskwand.backdrop";
// How far the backdrop reaches beyond the text on every side, in pixels.
constexpr int backdrop_margin = 4;

nb::str new_text_tag() {
    static std::atomic<std::uint64_t> made{0};
    return nb::str(("deskwand.text" + std::to_string(++made)).c_str());
}

// The text item alone: the tag without its backdrop. An _id that is not a tag (a Text made
// directly on an item id) names just that item.
nb::object text_item(nb::handle shape) {
    nb::object id = item_of(shape);
    if (!PyUnicode_Check(id.ptr()))
        return id;
    return nb::str("{}&&!{}").format(id, backdrop_tag);
}

// The backdrop's corners for the text's extent `box` (x1, y1, x2, y2).
nb::tuple around(nb::handle box) {
    nb::tuple b = unpack(box, 4);
    nb::int_ margin(backdrop_margin);
    return nb::make_tuple(py_sub(b[0], margin), py_sub(b[1], margin), py_add(b[2], margin), py_add(b[3], margin));
}

// Fits the backdrop, if the text has one, to the text's extent.
void fit_backdrop(nb::handle shape) {
    nb::object id = item_of(shape);
    if (!PyUnicode_Check(id.ptr()))
        return;
    nb::object canvas = canvas_of(shape);
    nb::object text = text_item(shape);
    nb::object box = tk::item_bbox(canvas, text);
    if (box.is_none()) {
        // Hidden items have no extent (a blink may be in its hidden half): measure the text
        // shown and hide it again within this step, before Tk redraws anything.
        nb::object state = tk::item_state(canvas, text);
        if (!PyUnicode_Check(state.ptr()) || PyUnicode_CompareWithASCIIString(state.ptr(), "hidden") != 0)
            return;
        tk::set_state(canvas, text, "normal");
        box = tk::item_bbox(canvas, text);
        tk::set_state(canvas, text, "hidden");
        if (box.is_none())
            return;
    }
    tk::set_coords(canvas, nb::str("{}&&{}").format(id, backdrop_tag), around(box));
}

const tk::OptionName arrow_option("arrow");
const tk::OptionName text_option("text");
const tk::OptionName font_option("font");
const tk::OptionName anchor_option("anchor");
const tk::OptionName tags_option("tags");

// The text, anchored at its top-left corner, then the backdrop beneath it when a background
// colour is given. A failure removes what was drawn, so a bad option leaves nothing behind.
nb::object draw_text(const ShapeType &type, nb::handle canvas, nb::handle coords, const Style &style) {
    const auto &[text, font, background] = style.own;
    nb::str tag = new_text_tag();
    tk::prepare_text_drawing(canvas);
    tk::ItemOptions options = type.canvas_item.paint_options(style.outline, style.width, style.fill);
    options.add(&text_option, text).add(&font_option, font).add(&anchor_option, nb::str("nw")).add(&tags_option, tag);
    nb::object text_id = type.canvas_item.create(canvas, coords, options);
    try {
        if (truth(background)) {
            // A new text is shown and has an extent, an empty one too.
            nb::tuple box_coords = around(tk::item_bbox(canvas, text_id));
            tk::ItemOptions backdrop = rectangle_item.paint_options(nb::str(""), nb::object(), background);
            backdrop.add(&tags_option, nb::str("{} {}").format(tag, backdrop_tag));
            nb::object backdrop_id = rectangle_item.create(canvas, box_coords, backdrop);
            tk::lower_item(canvas, backdrop_id, text_id);
        }
    } catch (...) {
        ignoring_ordinary_errors([&] { tk::delete_item(canvas, tag); });
        throw;
    }
    return tag;
}

// A line with an arrowhead at its end (x2, y2) when `arrow` is true.
nb::object draw_line(const ShapeType &type, nb::handle canvas, nb::handle coords, const Style &style) {
    tk::ItemOptions options = type.canvas_item.paint_options(style.outline, style.width, style.fill);
    options.add(&arrow_option, nb::str(truth(style.own[0]) ? "last" : "none"));
    return type.canvas_item.create(canvas, coords, options);
}

// ---------------------------------------------------------------- handle classes

// Rect and Line keep no geometry: move_to places them at the given corners, resize is move_to.
void define_corner_handle(ClassBuilder &cls, const ShapeType &type) {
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

// Text keeps its corner; move_to moves the text and its backdrop, set_text changes the text
// and fits the backdrop to it.
void define_text_handle(ClassBuilder &cls, const ShapeType &type) {
    cls.method(
           "__init__", "(self, overlay: 'Overlay', item_id: str, x: float, y: float)", nullptr,
           [&type](nb::object self, nb::object overlay, nb::object item_id, nb::object x, nb::object y) {
               super_init(type.class_name, self, overlay, item_id);
               self.attr("_x") = x;
               self.attr("_y") = y;
           },
           nb::arg("self"), nb::arg("overlay").none(), nb::arg("item_id").none(), nb::arg("x").none(),
           nb::arg("y").none())
        .method(
            "move_to", "(self, x: float, y: float)", nullptr,
            [&type](nb::object self, nb::object x, nb::object y) {
                self.attr("_x") = x;
                self.attr("_y") = y;
                post(self, [&type, self, x, y] {
                    nb::object coords = type.canvas_coords(overlay_of(self), Geometry(x, y));
                    tk::set_coords(canvas_of(self), text_item(self), coords);
                    fit_backdrop(self);
                });
            },
            nb::arg("self"), nb::arg("x").none(), nb::arg("y").none())
        .method(
            "set_text", "(self, text: str)", nullptr,
            [](nb::object self, nb::object text) {
                post(self, [self, text] {
                    nb::dict options;
                    options["text"] = text;
                    tk::itemconfig(canvas_of(self), text_item(self), options);
                    fit_backdrop(self);
                });
            },
            nb::arg("self"), nb::arg("text").none());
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

void declare_add_line(ClassBuilder &overlay, const ShapeType &type) {
    overlay.method(
        type.add_method, "(self, x1, y1, x2, y2, *, color='red', width=3, arrow=False)", nullptr,
        [&type](nb::object self, nb::object x1, nb::object y1, nb::object x2, nb::object y2, nb::object color,
                nb::object width, nb::object arrow) {
            return add_shape(type, std::move(self),
                             Geometry(std::move(x1), std::move(y1), std::move(x2), std::move(y2)),
                             Style{std::move(color), std::move(width), nb::object(), {std::move(arrow)}});
        },
        nb::arg("self"), nb::arg("x1").none(), nb::arg("y1").none(), nb::arg("x2").none(), nb::arg("y2").none(),
        nb::kw_only(), nb::arg("color").none() = "red", nb::arg("width").none() = 3, nb::arg("arrow").none() = false);
}

void declare_add_text(ClassBuilder &overlay, const ShapeType &type) {
    overlay.method(
        type.add_method, "(self, x, y, text, *, color='black', font='Arial 14', background='yellow')", nullptr,
        [&type](nb::object self, nb::object x, nb::object y, nb::object text, nb::object color, nb::object font,
                nb::object background) {
            return add_shape(type, std::move(self), Geometry(std::move(x), std::move(y)),
                             Style{nb::object(),
                                   nb::object(),
                                   std::move(color),
                                   {std::move(text), std::move(font), std::move(background)}});
        },
        nb::arg("self"), nb::arg("x").none(), nb::arg("y").none(), nb::arg("text").none(), nb::kw_only(),
        nb::arg("color").none() = "black", nb::arg("font").none() = "Arial 14",
        nb::arg("background").none() = "yellow");
}

// ---------------------------------------------------------------- the table

const ShapeType types[] = {
    {
        .class_name = "Rect",
        .class_doc = "矩形（空心为主；需要填充可 set_fill_color）",
        .define_handle = &define_corner_handle,
        .handle_keeps_geometry = false,
        .add_method = "add_rect",
        .declare_add = &declare_add_rect,
        .outline_defaults_to_fill = false,
        .canvas_item = rectangle_item,
        .coords_count = 4,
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
        .coords_count = 4,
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
        .coords_count = 4,
        .canvas_coords = &centred_square,
    },
    {
        .class_name = "Line",
        .class_doc = "线段（arrow=True 时终点带箭头，可指向下一个控件）",
        .define_handle = &define_corner_handle,
        .handle_keeps_geometry = false,
        .add_method = "add_line",
        .declare_add = &declare_add_line,
        .outline_defaults_to_fill = false,
        .canvas_item = line_item,
        .coords_count = 4,
        .canvas_coords = &corner_coords,
        .draw = &draw_line,
    },
    {
        .class_name = "Text",
        .class_doc = "文字标签（左上角在 x, y；background 非空时文字下垫底色矩形）",
        .define_handle = &define_text_handle,
        .handle_keeps_geometry = true,
        .add_method = "add_text",
        .declare_add = &declare_add_text,
        .outline_defaults_to_fill = false,
        .canvas_item = text_item_kind,
        .coords_count = 2,
        .canvas_coords = &point_coords,
        .draw = &draw_text,
        .paint_target = &text_item,
    },
};

}  // namespace

std::span<const ShapeType> shape_types() { return types; }

const ShapeType *shape_type_of(nb::handle shape) {
    PyObject *mro = Py_TYPE(shape.ptr())->tp_mro;
    if (mro == nullptr)
        return nullptr;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i)
        for (const ShapeType &type : types)
            if (PyTuple_GET_ITEM(mro, i) == type.handle_class)
                return &type;
    return nullptr;
}

}  // namespace deskwand::overlay
