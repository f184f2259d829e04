// Shape handles: _ShapeBase, then one subclass per shape type of the table (shape_types.cpp).
#include <initializer_list>

#include "overlay/animation.hpp"
#include "overlay/definitions.hpp"
#include "overlay/shape_handle.hpp"
#include "overlay/shape_types.hpp"
#include "overlay/tk/canvas_items.hpp"
#include "overlay/tk/tkinter_calls.hpp"
#include "python/class_builder.hpp"
#include "python/interned.hpp"

namespace deskwand {

namespace {

using names::operator""_name;
using overlay::canvas_of;
using overlay::item_of;
using overlay::post;

constexpr const char *flash_doc =
    "\n"
    "        非阻塞闪烁：自动闪烁若干次并结束。\n"
    "        :param times: 翻转次数（隐藏/显示各算一次切换）\n"
    "        :param interval_sec: 每次翻转的时间间隔（秒）\n"
    "        :param keep: False=结束后清除形状(默认)，True=保留\n"
    "        :param end_visible: keep=True 时有效，控制最终是否保持可见\n"
    "        ";

// Every handle starts visible, with no blink job and not hidden by a blink. _visible is the
// Python-side record that show and hide change at once, before their step reaches the GUI thread.
// Both overlay and item_id accept None.
void base_init(nb::object self, nb::object overlay, nb::object item_id) {
    self.attr("_ov"_name) = overlay;
    self.attr("_id"_name) = item_id;
    self.attr("_blink_job"_name) = nb::none();
    self.attr("_visible"_name) = nb::bool_(true);
    self.attr("_blink_hidden"_name) = nb::bool_(false);
}

// Sets `value` on the options that `pick` chooses among the item's paint options, and only on
// those the item has: a line has no outline and no inside of its own, a text no outline and no
// line width. The options are settled here; the step configures the shape's paint target
// (its _id, or what its shape type names) and does nothing when no option is left.
template <typename... Picks>
void paint(nb::object self, nb::object value, Picks... picks) {
    // The type is looked up from the handle's class at each call, so a subclass of a table class
    // still paints with that shape type's option names.
    const overlay::ShapeType *type = overlay::shape_type_of(self);
    // A handle of no shape type (a _ShapeBase made directly) paints as rectangles and ovals do.
    const tk::PaintOptions &names = type != nullptr ? type->canvas_item.paint() : tk::outlined_paint;
    nb::dict options;
    // Each pick is a pointer to one PaintOptions member, and a null entry means the item kind has
    // no such option. For example, set_color on a text item finds no line colour, so it sets only
    // the inside colour.
    for (const tk::OptionName *name : {names.*picks...})
        if (name != nullptr)
            options[name->keyword()] = value;
    // The options are settled on the calling thread and captured by value, so the posted step only
    // has to pick a target and configure it.
    post(self, [self, type, options] {
        // With nothing to set (set_width on a text item), the step returns before resolving the
        // target.
        if (options.size() == 0)
            return;
        // paint_target is read when the step runs; without one, the step falls back to the
        // handle's item.
        nb::object target = type != nullptr && type->paint_target != nullptr ? type->paint_target(self) : item_of(self);
        tk::itemconfig(canvas_of(self), target, options);
    });
}

// Sets both the line colour and the inside colour, each only where the item kind has it.
void set_color(nb::object self, nb::object color) {
    paint(self, color, &tk::PaintOptions::line_colour, &tk::PaintOptions::inside_colour);
}

void set_outline_color(nb::object self, nb::object color) { paint(self, color, &tk::PaintOptions::line_colour); }

void set_fill_color(nb::object self, nb::object color) { paint(self, color, &tk::PaintOptions::inside_colour); }

void set_width(nb::object self, nb::object width) { paint(self, width, &tk::PaintOptions::line_width); }

// _visible changes immediately; the canvas state changes only when the posted step runs on the GUI
// thread.
void show(nb::object self) {
    self.attr("_visible"_name) = nb::bool_(true);
    post(self, [self] { tk::set_state(canvas_of(self), item_of(self), "normal"); });
}

void hide(nb::object self) {
    self.attr("_visible"_name) = nb::bool_(false);
    post(self, [self] { tk::set_state(canvas_of(self), item_of(self), "hidden"); });
}

// stop_blink is called through attribute look-up, so a subclass override runs before the deletion
// is posted.
void remove(nb::object self) {
    invoke_method(self, "stop_blink"_name, {});
    post(self, [self] { tk::delete_item(canvas_of(self), item_of(self)); });
}

// stop_blink_now runs inside the posted step, on the GUI thread.
void stop_blink(nb::object self) {
    post(self, [self] { overlay::stop_blink_now(self); });
}

// move_to and resize raise NotImplementedError on _ShapeBase; each shape class's define_handle
// adds the versions that place and size it.
[[noreturn]] void not_implemented(nb::args, nb::kwargs) {
    PyErr_SetNone(PyExc_NotImplementedError);
    throw nb::python_error();
}

}  // namespace

void define_shapes(nb::module_ &m) {
    ClassBuilder base("_ShapeBase", "所有形状的公共控制接口。所有 GUI 调用都会被投递到 Tk 线程执行。");
    base.method("__init__", "(self, overlay: 'Overlay', item_id: int)", nullptr, &base_init, nb::arg("self"),
                nb::arg("overlay").none(), nb::arg("item_id").none())
        .method("set_color", "(self, color: str)", nullptr, &set_color, nb::arg("self"), nb::arg("color").none())
        .method("set_outline_color", "(self, color: str)", nullptr, &set_outline_color, nb::arg("self"),
                nb::arg("color").none())
        .method("set_fill_color", "(self, color: str)", nullptr, &set_fill_color, nb::arg("self"),
                nb::arg("color").none())
        .method("set_width", "(self, width: int)", nullptr, &set_width, nb::arg("self"), nb::arg("width").none())
        .method("show", "(self)", nullptr, &show, nb::arg("self"))
        .method("hide", "(self)", nullptr, &hide, nb::arg("self"))
        .method("remove", "(self)", nullptr, &remove, nb::arg("self"))
        .method("start_blink", "(self, interval_ms: int = 500)", nullptr, &overlay::start_blink, nb::arg("self"),
                nb::arg("interval_ms").none() = 500)
        .method(
            "flash", "(self, times: int = 3, interval_sec: float = 0.5, keep: bool = False, end_visible: bool = True)",
            flash_doc, &overlay::flash, nb::arg("self"), nb::arg("times").none() = 3,
            nb::arg("interval_sec").none() = 0.5, nb::arg("keep").none() = false, nb::arg("end_visible").none() = true)
        .method("stop_blink", "(self)", nullptr, &stop_blink, nb::arg("self"))
        .method("move_to", "(self, *args, **kwargs)", nullptr, &not_implemented)
        .method("resize", "(self, *args, **kwargs)", nullptr, &not_implemented);
    nb::object shape_base = base.build();
    m.attr("_ShapeBase") = shape_base;

    // Each class is built with _ShapeBase as its only base, in table order.
    for (const overlay::ShapeType &type : overlay::shape_types()) {
        ClassBuilder cls(type.class_name, type.class_doc);
        type.define_handle(cls, type);
        nb::object built = cls.build(nb::make_tuple(shape_base));
        // The extra reference keeps the class alive for the process, so shape_type_of can still
        // match instances after the module attribute is replaced.
        type.handle_class = built.inc_ref().ptr();
        m.attr(type.class_name) = built;
    }
}

}  // namespace deskwand
