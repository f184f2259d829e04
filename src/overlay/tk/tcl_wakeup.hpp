// Wakes the overlay's GUI thread from any thread through a Tcl event queued to its interpreter.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include <nanobind/nanobind.h>

namespace deskwand::tk {

namespace nb = nanobind;

// Wakes the GUI thread's event loop from any thread so that queued work runs at once instead
// of at the next poll. The GUI thread attaches a Tcl command (registered with tkinter) that
// the wake-up evaluates in its interpreter; producers then queue a Tcl event to that thread
// and alert it. Tcl's C functions are taken from the library tkinter already loaded (see
// tcl_library.hpp); when they cannot be found, alert() does nothing and the periodic poll
// alone serves the queue.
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
    bool pending_ = false;  // a Tcl event is queued and not yet serviced
    std::chrono::steady_clock::time_point pending_since_;
    bool lingering_ = false;        // the GUI thread waits in linger()
    std::atomic<int> arrivals_{0};  // alerts that reached the lingering thread
    void *thread_ = nullptr;
    void *interp_ = nullptr;
    std::string command_;
};

}  // namespace deskwand::tk
