// The native bodies of Overlay's methods, shared between the overlay's source files.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand::overlay {

namespace nb = nanobind;

// Python helpers used throughout the overlay.
// Re-raises `exc` (an exception object) with its own traceback.
[[noreturn]] void reraise(nb::handle exc);
// Clears the locals of the frames in `tb`, so that a traceback handed to another thread (or
// kept by Tk's report) holds no Tk objects past their GUI thread.
void drop_frame_locals(nb::handle tb);

inline constexpr const char *not_started_message = "Overlay not started. Call start() first.";
inline constexpr const char *exiting_message = "Overlay cannot start: the interpreter is exiting";

// Marshalling (call.cpp).
nb::object call(nb::handle self, nb::handle fn, nb::handle need_result);
nb::tuple to_canvas(nb::handle self, nb::handle x, nb::handle y);
nb::tuple rect_coords(nb::handle self, nb::handle x1, nb::handle y1, nb::handle x2, nb::handle y2);
// Unpacks exactly `n` items, raising the host's ValueError otherwise.
nb::tuple unpack(nb::handle iterable, size_t n);

// Window and GUI thread (gui_thread.cpp).
nb::object start(nb::object self);
void close(nb::object self);
void set_click_through(nb::object self, nb::object enabled);
void tk_thread_main(nb::object self);

// Python arithmetic on host numbers (any types that support it), raising the host's errors.
nb::object py_add(nb::handle a, nb::handle b);
nb::object py_sub(nb::handle a, nb::handle b);

// Process exit (exit_guard.cpp): closes live overlays and joins their GUI threads at exit.
void install_exit_guard();
// Whether the exit guard has begun closing overlays (the interpreter is exiting).
bool interpreter_exiting();
// Once the exit guard has begun, a thread that is neither the exiting one nor an overlay's GUI
// thread parks here quietly instead of failing because its overlay was closed under it; other
// threads (and every thread before the exit) return at once.
void park_if_left_behind();
// Holds park_if_left_behind off on the calling thread for the life of the object: a thread
// that holds a lock others need at exit (the singleton's) parks only once it let go of it.
class ParkingDeferred {
public:
    ParkingDeferred();
    ~ParkingDeferred();
    ParkingDeferred(const ParkingDeferred &) = delete;
    ParkingDeferred &operator=(const ParkingDeferred &) = delete;
};
// Marks the calling thread as an overlay's GUI thread for the life of the object: it must
// finish its loop and let Tk go at exit, so it never parks.
class GuiThreadMark {
public:
    GuiThreadMark();
    ~GuiThreadMark();
    GuiThreadMark(const GuiThreadMark &) = delete;
    GuiThreadMark &operator=(const GuiThreadMark &) = delete;
};

}  // namespace deskwand::overlay
