// Shape handles: _ShapeBase and its subclasses Rect, Circle and Point.
#include "python/class_builder.hpp"
#include "python/closure.hpp"
#include "python/host.hpp"
#include "python/interned.hpp"
#include "overlay/definitions.hpp"
#include "overlay/animation.hpp"
#include "overlay/overlay_parts.hpp"
#include "overlay/own_methods.hpp"
#include "overlay/tk/tk_surface.hpp"

namespace deskwand {

namespace {

namespace tk = platform::tk;
using names::operator""_name;
using overlay::py_add;
using overlay::py_sub;
using overlay::unpack;

constexpr const char *flash_doc =
    "\n"
    "        非阻塞闪烁：自动闪烁若干次并结束。\n"
    "        :param times: 翻转次数（隐藏/显示各算一次切换）\n"
    "        :param interval_sec: 每次翻转的时间间隔（秒）\n"
    "        :param keep: False=结束后清除形状(默认)，True=保留\n"
    "        :param end_visible: keep=True 时有效，控制最终是否保持可见\n"
    "        ";

nb::object canvas_of(nb::handle shape) { return shape.attr("_ov"_name).attr("_canvas"_name); }

// Every handle operation posts its canvas work and returns at once.
template <typename Step>
void post(nb::handle shape, Step &&step) {
    overlay::call_via_attr(shape.attr("_ov"_name), closure(std::forward<Step>(step)), false);
}

void configure(nb::object self, nb::dict options) {
    post(self, [self, options] { tk::itemconfig(canvas_of(self), self.attr("_id"_name), options); });
}

void base_init(nb::object self, nb::object overlay, nb::object item_id) {
    self.attr("_ov"_name) = overlay;
    self.attr("_id"_name) = item_id;
    self.attr("_blink_job"_name) = nb::none();
    self.attr("_visible"_name) = nb::bool_(true);
    self.attr("_blink_hidden"_name) = nb::bool_(false);
}

void set_color(nb::object self, nb::object color) {
    nb::dict options;
    options["outline"] = color;
    options["fill"] = color;
    configure(self, options);
}

void set_outline_color(nb::object self, nb::object color) {
    nb::dict options;
    options["outline"] = color;
    configure(self, options);
}

void set_fill_color(nb::object self, nb::object color) {
    nb::dict options;
    options["fill"] = color;
    configure(self, options);
}

void set_width(nb::object self, nb::object width) {
    nb::dict options;
    options["width"] = width;
    configure(self, options);
}

void show(nb::object self) {
    self.attr("_visible"_name) = nb::bool_(true);
    post(self, [self] { tk::set_state(canvas_of(self), self.attr("_id"_name), "normal"); });
}

void hide(nb::object self) {
    self.attr("_visible"_name) = nb::bool_(false);
    post(self, [self] { tk::set_state(canvas_of(self), self.attr("_id"_name), "hidden"); });
}

void remove(nb::object self) {
    invoke_method(self, "stop_blink"_name, {});
    post(self, [self] { tk::delete_item(canvas_of(self), self.attr("_id"_name)); });
}

void stop_blink(nb::object self) {
    post(self, [self] { overlay::stop_blink_now(self); });
}

[[noreturn]] void not_implemented(nb::args, nb::kwargs) {
    PyErr_SetNone(PyExc_NotImplementedError);
    throw nb::python_error();
}

// Runs the base constructor as a subclass's own `super().__init__` would.
void super_init(const char *cls, nb::handle self, nb::handle overlay, nb::handle item_id) {
    nb::object super = nb::module_::import_("builtins").attr("super");
    super(module_attr(cls), self).attr("__init__")(overlay, item_id);
}

void rect_move_to(nb::object self, nb::object x1, nb::object y1, nb::object x2, nb::object y2) {
    post(self, [=] {
        nb::object coords = overlay::rect_coords_via_attr(self.attr("_ov"_name), x1, y1, x2, y2);
        tk::set_coords(canvas_of(self), self.attr("_id"_name), coords);
    });
}

void rect_resize(nb::object self, nb::object x1, nb::object y1, nb::object x2, nb::object y2) {
    invoke_method(self, "move_to"_name, {x1, y1, x2, y2});
}

// Moves a round shape: the centre is the one given; the radius is read when the step runs.
void round_move_to(nb::object self, const char *x_field, const char *y_field, nb::object x, nb::object y) {
    self.attr(x_field) = x;
    self.attr(y_field) = y;
    post(self, [self, x, y] {
        nb::object r = self.attr("_r");
        nb::object ov = self.attr("_ov");
        nb::tuple first = unpack(overlay::to_canvas_via_attr(ov, py_sub(x, r), py_sub(y, r)), 2);
        nb::tuple second = unpack(overlay::to_canvas_via_attr(ov, py_add(x, r), py_add(y, r)), 2);
        tk::set_coords(canvas_of(self), self.attr("_id"), nb::make_tuple(first[0], first[1], second[0], second[1]));
    });
}

void round_resize(nb::object self, const char *x_field, const char *y_field, nb::object r) {
    self.attr("_r") = r;
    self.attr("move_to")(self.attr(x_field), self.attr(y_field));
}

// Circle and Point differ only in names: the centre's parameters and the fields keeping it.
struct RoundShape {
    const char *name;
    const char *doc;
    const char *init_signature;
    const char *move_signature;
    const char *x;
    const char *y;
    const char *x_field;
    const char *y_field;
};

void define_round_shape(nb::module_ &m, nb::handle shape_base, const RoundShape &shape) {
    ClassBuilder builder(shape.name, shape.doc);
    builder
        .method("__init__", shape.init_signature, nullptr,
                [shape](nb::object self, nb::object overlay, nb::object item_id, nb::object x, nb::object y, nb::object r) {
                    super_init(shape.name, self, overlay, item_id);
                    self.attr(shape.x_field) = x;
                    self.attr(shape.y_field) = y;
                    self.attr("_r") = r;
                },
                nb::arg("self"), nb::arg("overlay").none(), nb::arg("item_id").none(), nb::arg(shape.x).none(),
                nb::arg(shape.y).none(), nb::arg("r").none())
        .method("move_to", shape.move_signature, nullptr,
                [shape](nb::object self, nb::object x, nb::object y) { round_move_to(self, shape.x_field, shape.y_field, x, y); },
                nb::arg("self"), nb::arg(shape.x).none(), nb::arg(shape.y).none())
        .method("resize", "(self, r: float)", nullptr,
                [shape](nb::object self, nb::object r) { round_resize(self, shape.x_field, shape.y_field, r); },
                nb::arg("self"), nb::arg("r").none());
    m.attr(shape.name) = builder.build(nb::make_tuple(shape_base));
}

}  // namespace

void define_shapes(nb::module_ &m) {
    ClassBuilder base("_ShapeBase", "所有形状的公共控制接口。所有 GUI 调用都会被投递到 Tk 线程执行。");
    base.method("__init__", "(self, overlay: 'Overlay', item_id: int)", nullptr, &base_init, nb::arg("self"),
                nb::arg("overlay").none(), nb::arg("item_id").none())
        .method("set_color", "(self, color: str)", nullptr, &set_color, nb::arg("self"), nb::arg("color").none())
        .method("set_outline_color", "(self, color: str)", nullptr, &set_outline_color, nb::arg("self"),
                nb::arg("color").none())
        .method("set_fill_color", "(self, color: str)", nullptr, &set_fill_color, nb::arg("self"), nb::arg("color").none())
        .method("set_width", "(self, width: int)", nullptr, &set_width, nb::arg("self"), nb::arg("width").none())
        .method("show", "(self)", nullptr, &show, nb::arg("self"))
        .method("hide", "(self)", nullptr, &hide, nb::arg("self"))
        .method("remove", "(self)", nullptr, &remove, nb::arg("self"))
        .method("start_blink", "(self, interval_ms: int = 500)", nullptr, &overlay::start_blink, nb::arg("self"),
                nb::arg("interval_ms").none() = 500)
        .method("flash", "(self, times: int = 3, interval_sec: float = 0.5, keep: bool = False, end_visible: bool = True)",
                flash_doc, &overlay::flash, nb::arg("self"), nb::arg("times").none() = 3, nb::arg("interval_sec").none() = 0.5,
                nb::arg("keep").none() = false, nb::arg("end_visible").none() = true)
        .method("stop_blink", "(self)", nullptr, &stop_blink, nb::arg("self"))
        .method("move_to", "(self, *args, **kwargs)", nullptr, &not_implemented)
        .method("resize", "(self, *args, **kwargs)", nullptr, &not_implemented);
    nb::object shape_base = base.build();
    m.attr("_ShapeBase") = shape_base;

    ClassBuilder rect("Rect", "矩形（空心为主；需要填充可 set_fill_color）");
    rect.method("move_to", "(self, x1: float, y1: float, x2: float, y2: float)", nullptr, &rect_move_to,
                nb::arg("self"), nb::arg("x1").none(), nb::arg("y1").none(), nb::arg("x2").none(), nb::arg("y2").none())
        .method("resize", "(self, x1: float, y1: float, x2: float, y2: float)", nullptr, &rect_resize,
                nb::arg("self"), nb::arg("x1").none(), nb::arg("y1").none(), nb::arg("x2").none(), nb::arg("y2").none());
    m.attr("Rect") = rect.build(nb::make_tuple(shape_base));

    define_round_shape(m, shape_base, RoundShape{"Circle", "圆（用椭圆接口；外接正方形）",
                                                 "(self, overlay: 'Overlay', item_id: int, cx: float, cy: float, r: float)",
                                                 "(self, cx: float, cy: float)", "cx", "cy", "_cx", "_cy"});
    define_round_shape(m, shape_base, RoundShape{"Point", "点（实心小圆），通过半径 r 控制大小。",
                                                 "(self, overlay: 'Overlay', item_id: int, x: float, y: float, r: float)",
                                                 "(self, x: float, y: float)", "x", "y", "_x", "_y"});
}

}  // namespace deskwand
