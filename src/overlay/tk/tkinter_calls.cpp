// The overlay's Tk operations, each one tkinter call made through the module's `tk` attribute.
#include "overlay/tk/tkinter_calls.hpp"

#include <nanobind/stl/string.h>

#include "python/host.hpp"
#include "python/interned.hpp"

namespace deskwand::tk {

using names::operator""_name;

namespace {

nb::object tkinter() { return module_attr("tk"_name); }

}  // namespace

nb::object make_root() {
    nb::object root = tkinter().attr("Tk")();
    forget_default_root(root);
    return root;
}

void forget_default_root(nb::handle root) {
    nb::object module = tkinter();
    if (nb::hasattr(module, "_default_root") && module.attr("_default_root").is(root))
        module.attr("_default_root") = nb::none();
}

std::string windowing_system(nb::handle root) {
    return nb::cast<std::string>(nb::str(root.attr("tk").attr("call")("tk", "windowingsystem")));
}

void override_redirect(nb::handle root) { root.attr("overrideredirect")(true); }

void set_topmost(nb::handle root, nb::handle value) { root.attr("attributes")("-topmost", value); }

void set_transparent_colour(nb::handle root, nb::handle colour) {
    if (windowing_system(root) != "win32")
        return;  // only Tk on Windows has "-transparentcolor"
    root.attr("attributes")("-transparentcolor", colour);
}

void set_geometry(nb::handle root, nb::handle w, nb::handle h, nb::handle x, nb::handle y) {
    nb::object text = nb::str(w) + nb::str("x") + nb::str(h) + nb::str("+") + nb::str(x) + nb::str("+") + nb::str(y);
    root.attr("geometry")(text);
}

void set_background(nb::handle root, nb::handle colour) { root.attr("config")(nb::arg("bg") = colour); }

nb::object make_canvas(nb::handle root, nb::handle w, nb::handle h, nb::handle bg) {
    nb::object canvas = tkinter().attr("Canvas")(root, nb::arg("width") = w, nb::arg("height") = h,
                                                 nb::arg("highlightthickness") = 0, nb::arg("bg") = bg);
    canvas.attr("pack")(nb::arg("fill") = "both", nb::arg("expand") = true);
    return canvas;
}

void bind_escape(nb::handle root, nb::handle handler) { root.attr("bind")("<Escape>", handler); }

nb::object after(nb::handle root, nb::handle ms, nb::handle fn) { return root.attr("after")(ms, fn); }

void create_command(nb::handle root, const char *name, nb::handle fn) {
    root.attr("tk").attr("createcommand")(name, fn);
}

void delete_command(nb::handle root, const char *name) { root.attr("tk").attr("deletecommand")(name); }

void after_command(nb::handle root, nb::handle ms, const char *name) {
    root.attr("tk").attr("call")("after", ms, name);
}

void after_cancel(nb::handle root, nb::handle job) { root.attr("after_cancel")(job); }

// The interpreter's own loop rather than root.mainloop(): a Python frame of that method would
// sit under every callback and, through tracebacks that reach it, keep the root alive.
void mainloop(nb::handle root) { root.attr("tk").attr("mainloop")(0); }

void destroy(nb::handle root) { root.attr("destroy")(); }

platform::Handle client_window(nb::handle root) { return nb::cast<platform::Handle>(root.attr("winfo_id")()); }

platform::Handle frame_window(nb::handle root) {
    // wm frame answers a hexadecimal window id ("0x2a00007"), on Windows and X11 alike.
    nb::object text = root.attr("wm_frame")();
    return nb::cast<platform::Handle>(nb::module_::import_("builtins").attr("int")(nb::str(text), 16));
}

void map_now(nb::handle root) { root.attr("update_idletasks")(); }

platform::Handle mapped_frame(nb::handle root) {
    if (!nb::cast<bool>(nb::bool_(root.attr("winfo_ismapped")())))
        return 0;
    return frame_window(root);
}

void set_coords(nb::handle canvas, nb::handle item, nb::handle coords) { canvas.attr("coords")(item, *coords); }

void itemconfig(nb::handle canvas, nb::handle item, nb::handle options) { canvas.attr("itemconfig")(item, **options); }

void set_state(nb::handle canvas, nb::handle item, const char *state) {
    canvas.attr("itemconfigure")(item, nb::arg("state") = state);
}

nb::object item_state(nb::handle canvas, nb::handle item) { return canvas.attr("itemcget")(item, "state"); }

void delete_item(nb::handle canvas, nb::handle item) { canvas.attr("delete")(item); }

nb::object item_bbox(nb::handle canvas, nb::handle item) { return canvas.attr("bbox")(item); }

void lower_item(nb::handle canvas, nb::handle item, nb::handle below) { canvas.attr("tag_lower")(item, below); }

nb::handle tcl_error() {
    // The class lives as long as tkinter is imported, which is as long as the module.
    return tkinter().attr("TclError");
}

void report_callback_exception(nb::handle root, nb::handle type, nb::handle value, nb::handle tb) {
    root.attr("report_callback_exception")(type, value, tb);
}

}  // namespace deskwand::tk
