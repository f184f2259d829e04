// At interpreter exit, closes every running overlay and lets its GUI thread release Tk.
#include "overlay/overlay_parts.hpp"
#include "overlay/overlay_runtime.hpp"
#include "platform/python/system_presses.hpp"
#include "python/gil.hpp"
#include "python/host.hpp"
#include "python/ordinary_errors.hpp"

namespace deskwand::overlay {

namespace {

// Long enough for a loop to take its shutdown and let Tk go; short enough not to hang exit.
constexpr double join_seconds = 5.0;

// Set for good once the guard runs: from then on no overlay starts (see start()).
bool exiting = false;
unsigned long guard_thread = 0;   // the thread running the guard (the exiting one)
thread_local int gui_thread = 0;  // GuiThreadMark's on this thread
thread_local int deferred = 0;    // ParkingDeferred's on this thread

// Rounds of close-and-join: a thread that started an overlay just before the guard set
// `exiting` is caught by the next round.
constexpr int close_rounds = 20;
constexpr double round_pause_seconds = 0.02;

// Tk objects left to the interpreter's teardown would be freed on the main thread, and Tcl
// aborts the process when an interpreter is deleted from a thread other than its own. A GUI
// thread still running when the interpreter finalizes would moreover be ended by it in the
// middle of the module's code.
void close_round() {
    std::vector<nb::object> overlays = overlays_with_live_runs();
    for (nb::object &ov : overlays) {
        ignoring_ordinary_errors([&] { ov.attr("close")(); });
    }
    unsigned long me = PyThread_get_thread_ident();
    for (nb::object &ov : overlays) {
        std::shared_ptr<OverlayState> state = find_state(ov);
        if (!state)
            continue;
        for (auto run : std::vector<std::shared_ptr<Run>>(state->live)) {
            if (run->thread_ident == me || !run->thread.is_valid())
                continue;
            // A thread another caller has not started yet ("cannot join thread before it
            // is started"): the next round finds it running.
            ignoring_ordinary_errors([&] { run->thread.attr("join")(join_seconds); });
        }
    }
}

// How long the guard waits for other threads to leave the module or park (see gil.hpp).
constexpr double park_wait_seconds = 2.0;

void close_all() {
    guard_thread = PyThread_get_thread_ident();
    exiting = true;
    for (int round = 0; round < close_rounds && !overlays_with_live_runs().empty(); ++round) {
        if (round > 0)
            host_sleep(round_pause_seconds);
        close_round();
    }
    // Only now: a GUI thread still finishing its loop must not be parked with Tk in hand.
    begin_interpreter_exit();
    wait_for_threads_to_park(park_wait_seconds);
    // A thread parked in the pause of a real-input click holds its button down for good.
    platform::release_system_presses();
}

}  // namespace

bool interpreter_exiting() { return exiting; }

void park_if_left_behind() {
    // Daemon threads that keep drawing while the interpreter exits find their overlay closed
    // (or no overlay allowed to start): their errors would be tracebacks printed by the thread
    // machinery of a program that is ending normally. They would be parked at their next call
    // anyway (see gil.hpp); they stop here instead.
    if (exiting && gui_thread == 0 && deferred == 0 && PyThread_get_thread_ident() != guard_thread)
        park_holding_gil();
}

ParkingDeferred::ParkingDeferred() { ++deferred; }
ParkingDeferred::~ParkingDeferred() { --deferred; }

GuiThreadMark::GuiThreadMark() { ++gui_thread; }
GuiThreadMark::~GuiThreadMark() { --gui_thread; }

void install_exit_guard() {
    static bool installed = false;
    if (installed)
        return;
    nb::module_::import_("atexit").attr("register")(nb::cpp_function(&close_all));
    installed = true;
}

}  // namespace deskwand::overlay
