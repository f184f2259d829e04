// The Overlay class: construction and its methods, assembled in their public order.
#include "overlay/definitions.hpp"
#include "overlay/overlay_parts.hpp"
#include "overlay/own_methods.hpp"
#include "overlay/shape_types.hpp"
#include "python/class_builder.hpp"
#include "python/host.hpp"
#include "python/truth.hpp"

namespace deskwand {

namespace {

// The class docstring, a usage example: start() returns the overlay itself so it chains onto
// construction, and shapes are added, changed and removed before close() ends the Tk loop.
constexpr const char *overlay_doc =
    "非阻塞屏幕覆盖层。\n"
    "用法：\n"
    "    ov = Overlay(click_through=True).start()\n"
    "    r = ov.add_rect(100, 100, 400, 300, outline=\"red\", width=3)\n"
    "    p = ov.add_point(500, 400, r=6, fill=\"yellow\")\n"
    "    c = ov.add_circle(800, 300, 80, outline=\"lime\", width=4)\n"
    "    r.flash()\n"
    "    time.sleep(2)\n"
    "    r.set_outline_color(\"cyan\")\n"
    "    r.stop_blink()\n"
    "    r.remove()\n"
    "    ov.close()\n";

// Only sets fields: no window, thread or Tk exists until start(). Each argument may arrive as
// None, since every keyword binding below accepts it.
void init(nb::object self, nb::object topmost, nb::object click_through, nb::object transparent_color,
          nb::object bg_color, nb::object dpi_aware, nb::object use_virtual_screen, nb::object queue_poll_ms) {
    // DPI awareness first, so that the screen rectangle below is in physical pixels.
    if (truth(dpi_aware))
        module_attr("_set_dpi_aware")();
    self.attr("tx") = transparent_color;
    // A falsy bg_color (None or '') falls back to the transparent colour, so by default the whole
    // background is see-through: bg_color=None with transparent_color 'white' gives bg 'white'.
    self.attr("bg") = truth(bg_color) ? bg_color : transparent_color;
    self.attr("topmost") = topmost;
    self.attr("click_through") = click_through;
    self.attr("use_virtual_screen") = use_virtual_screen;
    // Taken once here; set_up later unpacks exactly four values (x, y, w, h) from it for the
    // window's geometry.
    self.attr("_screen") = module_attr("_get_screen_rect")(use_virtual_screen);
    // These four stay None until the GUI thread's set_up fills them, and go back to None when that
    // thread's loop ends.
    self.attr("_root") = nb::none();
    self.attr("_canvas") = nb::none();
    self.attr("_hwnd") = nb::none();
    self.attr("_thread") = nb::none();
    // The call queue that the GUI thread's pump drains in FIFO order; a plain queue.Queue gets the
    // native put and take.
    self.attr("_q") = module_attr("queue").attr("Queue")();
    // Gates start and close: start returns at once while it is true, close does nothing while it
    // is false.
    self.attr("_running") = false;
    // Milliseconds between pumps: each re-arm hands it to Tk's after.
    self.attr("_queue_poll_ms") = queue_poll_ms;
}

}  // namespace

void define_overlay(nb::module_ &m) {
    ClassBuilder overlay("Overlay", overlay_doc);
    // Keyword-only arguments after self, each allowed to be None.
    overlay
        .method("__init__",
                "(self, *, topmost: bool = True, click_through: bool = True, transparent_color: str = 'white', "
                "bg_color: Optional[str] = None, dpi_aware: bool = True, use_virtual_screen: bool = True, "
                "queue_poll_ms: int = 10)",
                nullptr, &init, nb::arg("self"), nb::kw_only(), nb::arg("topmost").none() = true,
                nb::arg("click_through").none() = true, nb::arg("transparent_color").none() = "white",
                nb::arg("bg_color").none() = nb::none(), nb::arg("dpi_aware").none() = true,
                nb::arg("use_virtual_screen").none() = true, nb::arg("queue_poll_ms").none() = 10)
        .method("start", "(self)", "非阻塞启动，返回 self。", &overlay::start, nb::arg("self"))
        .method("close", "(self)", "关闭覆盖层与 Tk 主循环。", &overlay::close, nb::arg("self"));
    // add_rect, add_circle, ...: one per shape type, in the order of the table of shape types.
    for (const overlay::ShapeType &type : overlay::shape_types())
        type.declare_add(overlay, type);
    // _tk_thread_main is bound as a method because start hands it by attribute to threading.Thread
    // as the GUI thread's target.
    overlay
        .method("set_click_through", "(self, enabled: bool)", nullptr, &overlay::set_click_through, nb::arg("self"),
                nb::arg("enabled").none())
        .method("_tk_thread_main", "(self)", nullptr, &overlay::tk_thread_main, nb::arg("self"))
        .method("_call", "(self, fn: Callable[[], Optional[object]], need_result: bool = False)",
                "把 fn 投递到 Tk 线程执行。need_result=True 时同步等待返回值。", &overlay::call, nb::arg("self"),
                nb::arg("fn").none(), nb::arg("need_result").none() = false)
        .method("_to_canvas", "(self, x: float, y: float) -> Tuple[float, float]", nullptr, &overlay::to_canvas,
                nb::arg("self"), nb::arg("x").none(), nb::arg("y").none())
        .method("_rect_coords", "(self, x1, y1, x2, y2)", nullptr, &overlay::rect_coords, nb::arg("self"),
                nb::arg("x1").none(), nb::arg("y1").none(), nb::arg("x2").none(), nb::arg("y2").none());
    nb::object cls = overlay.build();
    // Needs the built class object, so it comes after build().
    overlay::remember_own_methods(cls);
    // Registered at import, not at the first start: threads that only type or click are
    // inside the module at exit too (see exit_guard.cpp and python/gil.hpp).
    overlay::install_exit_guard();
    // Published on the module under the same name the builder was given.
    m.attr("Overlay") = cls;
}

}  // namespace deskwand
