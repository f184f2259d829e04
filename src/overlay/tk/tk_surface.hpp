// The Tk toolkit surface: the tkinter operations the overlay uses, and a wake-up of the GUI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include <nanobind/nanobind.h>

#include "platform/win_api.hpp"

namespace deskwand::platform::tk {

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
Handle client_window(nb::handle root);
Handle frame_window(nb::handle root);
// Tk maps a new top-level window (and on Windows creates the frame around its client window)
// only when it is idle; this runs its idle tasks now, so the window is shown and has its frame.
void map_now(nb::handle root);
// The frame once Tk has mapped the window, else 0: until then Windows has no frame (wm frame
// answers the client window itself and GetParent of the client window answers 0).
Handle mapped_frame(nb::handle root);

// Canvas items.
nb::object create_rectangle(nb::handle canvas, nb::handle x1, nb::handle y1, nb::handle x2, nb::handle y2,
                            nb::handle outline, nb::handle width, nb::handle fill);
nb::object create_oval(nb::handle canvas, nb::handle x1, nb::handle y1, nb::handle x2, nb::handle y2,
                       nb::handle outline, nb::handle width, nb::handle fill);
void set_coords(nb::handle canvas, nb::handle item, nb::handle coords);
// itemconfig(item, **options); `options` is a dict in the order the caller built it.
void itemconfig(nb::handle canvas, nb::handle item, nb::handle options);
void set_state(nb::handle canvas, nb::handle item, const char *state);  // itemconfigure(item, state=...)
nb::object item_state(nb::handle canvas, nb::handle item);                 // itemcget(item, "state")
void delete_item(nb::handle canvas, nb::handle item);

// tk.TclError.
nb::handle tcl_error();

// Reports a failed callback the way Tk does: root.report_callback_exception(type, value, tb),
// which prints "Exception in Tkinter callback" and the traceback on standard error.
void report_callback_exception(nb::handle root, nb::handle type, nb::handle value, nb::handle tb);

// Lets Tcl forget the calling thread once no interpreter of it is left. Tcl finds a thread's
// event queue by thread id, and ids are reused: a queue left behind by an ended thread would
// swallow events meant for a later thread with the same id.
void finish_thread();

// Wakes the GUI thread's event loop from any thread so that queued work runs at once instead
// of at the next poll. The GUI thread attaches a Tcl command (registered with tkinter) that
// the wake-up evaluates in its interpreter; producers then queue a Tcl event to that thread
// and alert it. Tcl's C functions are taken from the library tkinter already loaded, so no
// Tcl headers or import library are needed; when they cannot be found, alert() does nothing
// and the periodic poll alone serves the queue.
//
// Going through Tcl's notifier costs several thread hand-offs per wake-up, so right after a
// drain the GUI thread may linger briefly (without the GIL) for more work; a producer that
// finds it lingering hands the work over directly.
//
// The object must outlive every event it queued that may still be serviced, which holds as
// long as the GUI thread keeps it until it stops running the Tk event loop.
class Wakeup {
public:
    Wakeup() = default;
    Wakeup(const Wakeup &) = delete;
    Wakeup &operator=(const Wakeup &) = delete;

    // Whether the Tcl functions were found in the loaded library.
    static bool available();

    // GUI thread: alerts evaluate `command` in `root`'s interpreter from now on.
    bool attach(nb::handle root, const std::string &command);
    // GUI thread, before its interpreter goes away: alerts become no-ops.
    void detach();
    bool attached();
    // Any thread: makes the GUI thread drain soon, unless a wake-up is already on its way.
    void alert();
    // GUI thread, when it starts draining: later alerts need a fresh wake-up.
    void begin_drain();
    // GUI thread, without the GIL: waits up to `limit` until `wanted` alerts came; true if any
    // came.
    bool linger(std::chrono::microseconds limit, int wanted = 1);

    // Tcl's handler of one queued wake-up event (GUI thread, inside the event loop).
    static int service(void *event);

private:
    std::mutex mutex_;
    bool attached_ = false;
    bool pending_ = false;    // a Tcl event is queued and not yet serviced
    std::chrono::steady_clock::time_point pending_since_;
    bool lingering_ = false;  // the GUI thread waits in linger()
    std::atomic<int> arrivals_{0};  // alerts that reached the lingering thread
    void *thread_ = nullptr;
    void *interp_ = nullptr;
    std::string command_;
};

}  // namespace deskwand::platform::tk
