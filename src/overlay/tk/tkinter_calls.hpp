// The tkinter operations the overlay uses on its GUI thread: root window, canvas, timers, items.
#pragma once

#include <string>

#include <nanobind/nanobind.h>

#include "platform/win_api.hpp"

namespace deskwand::tk {

namespace nb = nanobind;

// Every function here runs on the GUI thread that owns the root (the one that made it), with
// the GIL held; tkinter is reached through the module's `tk` attribute at call time.

// tk.Tk(); the new root does not stay tkinter's default root, so that no other thread picks
// it up implicitly (tkinter widgets made without a master would otherwise use it).
nb::object make_root();

// "win32", "x11" or "aqua": which attributes the platform's Tk knows.
std::string windowing_system(nb::handle root);

void override_redirect(nb::handle root);
void set_topmost(nb::handle root, nb::handle value);
// Pixels of `colour` become see-through where Tk offers it (Windows); X11 and Aqua have no
// "-transparentcolor" attribute, so there the call is skipped and the background shows.
void set_transparent_colour(nb::handle root, nb::handle colour);
void set_geometry(nb::handle root, nb::handle w, nb::handle h, nb::handle x, nb::handle y);
void set_background(nb::handle root, nb::handle colour);
// A canvas of the given size filling the root, its origin at the root's top-left corner.
nb::object make_canvas(nb::handle root, nb::handle w, nb::handle h, nb::handle bg);
void bind_escape(nb::handle root, nb::handle handler);
nb::object after(nb::handle root, nb::handle ms, nb::handle fn);
// A Tcl command that calls `fn` straight from the interpreter. Unlike a callable handed to
// after() or register(), no tkinter wrapper frame sits between Tcl and `fn`, so tracebacks
// of errors raised below it carry no reference to the root.
void create_command(nb::handle root, const char *name, nb::handle fn);
void delete_command(nb::handle root, const char *name);
// Schedules the Tcl command `name` once after `ms` milliseconds.
void after_command(nb::handle root, nb::handle ms, const char *name);
void after_cancel(nb::handle root, nb::handle job);
void mainloop(nb::handle root);
void destroy(nb::handle root);
// Drops `root` as tkinter's default root if it is that.
void forget_default_root(nb::handle root);

// Native handles: Tk's client window and the top-level frame around it.
platform::Handle client_window(nb::handle root);
platform::Handle frame_window(nb::handle root);
// Tk maps a new top-level window (and on Windows creates the frame around its client window)
// only when it is idle; this runs its idle tasks now, so the window is shown and has its frame.
void map_now(nb::handle root);
// The frame once Tk has mapped the window, else 0: until then Windows has no frame (wm frame
// answers the client window itself and GetParent of the client window answers 0).
platform::Handle mapped_frame(nb::handle root);

// Existing canvas items (canvas_items.hpp makes them).
void set_coords(nb::handle canvas, nb::handle item, nb::handle coords);
// itemconfig(item, **options); `options` is a dict in the order the caller built it.
void itemconfig(nb::handle canvas, nb::handle item, nb::handle options);
void set_state(nb::handle canvas, nb::handle item, const char *state);  // itemconfigure(item, state=...)
nb::object item_state(nb::handle canvas, nb::handle item);              // itemcget(item, "state")
void delete_item(nb::handle canvas, nb::handle item);
// bbox(item): the (x1, y1, x2, y2) around the items `item` names, or None when they draw nothing.
nb::object item_bbox(nb::handle canvas, nb::handle item);
// tag_lower(item, below): `item` is drawn just beneath `below`.
void lower_item(nb::handle canvas, nb::handle item, nb::handle below);

// tk.TclError.
nb::handle tcl_error();

// Reports a failed callback the way Tk does: root.report_callback_exception(type, value, tb),
// which prints "Exception in Tkinter callback" and the traceback on standard error.
void report_callback_exception(nb::handle root, nb::handle type, nb::handle value, nb::handle tb);

}  // namespace deskwand::tk
