// The overlay's window and GUI thread: start, close, click-through, the event loop and queue pump.
#include <chrono>
#include <memory>

#include <nanobind/stl/string.h>

#include "overlay/call_queue.hpp"
#include "overlay/keep_on_top.hpp"
#include "overlay/overlay_parts.hpp"
#include "overlay/overlay_runtime.hpp"
#include "overlay/own_methods.hpp"
#include "overlay/tk/tcl_library.hpp"
#include "overlay/tk/tcl_wakeup.hpp"
#include "overlay/tk/tkinter_calls.hpp"
#include "overlay/tk/x11_text.hpp"
#include "platform/python/calls.hpp"
#include "platform/win_api.hpp"
#include "platform/win_constants.hpp"
#include "python/host.hpp"
#include "python/interned.hpp"
#include "python/ordinary_errors.hpp"
#include "python/raise.hpp"
#include "python/truth.hpp"

namespace deskwand::overlay {

using names::operator""_name;

namespace {

// How long `start` lets a previous GUI thread finish its loop before running a new one.
constexpr double previous_run_grace_seconds = 5.0;
constexpr auto start_poll = std::chrono::milliseconds(10);
// How long `close` waits for the GUI thread to finish with its window (a queued step that
// blocks the loop, or a result-waiting call back to the closing thread, may hold it up).
constexpr auto close_wait = std::chrono::seconds(2);

void report(Run &run, nb::python_error &e) {
    nb::object tb = e.traceback();
    nb::handle tb_arg = tb.is_valid() ? nb::handle(tb) : nb::handle(Py_None);
    if (run.root.is_valid())
        tk::report_callback_exception(run.root, e.type(), e.value(), tb_arg);
    else
        nb::module_::import_("traceback").attr("print_exception")(e.type(), e.value(), tb_arg);
    // Tk's report keeps the error as sys.last_value; through its frames it could keep Tk
    // objects alive beyond this thread, to be freed on another one.
    drop_frame_locals(tb_arg);
    nb::module_ sys = nb::module_::import_("sys");
    bool ours = nb::getattr(sys, "last_value", nb::none()).is(e.value()) ||
                nb::getattr(sys, "last_exc", nb::none()).is(e.value());
    if (ours)
        for (const char *name : {"last_type", "last_value", "last_traceback", "last_exc"})
            if (nb::hasattr(sys, name))
                sys.attr(name) = nb::none();
}

// Runs everything queued so far, in FIFO order, including what the callables queue themselves.
// A callable that fails is reported like a failing Tk callback and the draining goes on.
// Returns how many callables ran.
size_t run_queued(nb::handle self, Run &run) {
    nb::object q = self.attr("_q"_name);
    size_t ran = 0;
    for (;;) {
        nb::object item = queue_take(q);
        if (!item.is_valid())
            return ran;
        ++ran;
        try {
            exit_safe([&] { item(); });
        } catch (nb::python_error &e) {
            // As Tk treats a failing callback: everything is reported, only an exit ends the loop.
            if (e.matches(PyExc_SystemExit))
                throw;
            report(run, e);
        }
    }
}

// A drain that found work stays a moment for more (see tk::Wakeup), within a budget of one
// display frame, after which Tk's own events, timers and redraws get their turn. Every return
// to Tk's loop costs the GUI thread GIL grabs outside the hand-over of waiting callers, which
// under load sends them to sleep on the GIL; a shorter budget made that the main cost.
constexpr auto linger_limit = std::chrono::microseconds(300);
constexpr auto drain_budget = std::chrono::milliseconds(16);

// Collects the calls finished during one drain and announces them on every way out.
class CompletionScope {
public:
    CompletionScope() : previous_(active_completions()) { active_completions() = &done_; }
    ~CompletionScope() {
        active_completions() = previous_;
        done_.announce();
    }
    CompletionScope(const CompletionScope &) = delete;
    CompletionScope &operator=(const CompletionScope &) = delete;

    Completions &done() { return done_; }

private:
    Completions *previous_;
    Completions done_;
};

void drain(nb::handle self, Run &run) {
    run.wakeup.begin_drain();
    CompletionScope scope;
    auto deadline = std::chrono::steady_clock::now() + drain_budget;
    for (;;) {
        size_t ran = run_queued(self, run);
        if (ran > 0)
            run.shapes_changed = true;  // queued work is shape steps, as a rule
        // Each caller just answered is likely to post again at once: the linger waits for all
        // of them, so that the next round serves them together instead of one at a time while
        // the rest are still contending for the GIL.
        int answered = static_cast<int>(scope.done().boxes.size());
        bool more = without_gil([&] {
            gil_released_for_handover();
            scope.done().announce();
            bool again =
                ran > 0 && std::chrono::steady_clock::now() < deadline && run.wakeup.linger(linger_limit, answered);
            if (again)
                await_handover_gil();
            return again;
        });
        scope.done().boxes.clear();
        if (!more)
            return;
    }
}

// The Tcl commands of a run (each run has an interpreter of its own).
constexpr const char *pump_command = "deskwand_overlay_pump";
constexpr const char *drain_command = "deskwand_overlay_drain";

bool is_current(OverlayState &state, const std::shared_ptr<Run> &run) { return state.current == run; }

// The periodic pump: drain, then re-arm while the overlay runs. Once it stopped running, one
// more drain takes what `close` queued just before clearing `_running`, so the shutdown it
// queued never waits for a pump that will not come.
void pump(nb::handle self, const std::shared_ptr<Run> &run) {
    auto rearm = [&] {
        std::shared_ptr<OverlayState> state = find_state(self);
        if (!state || !is_current(*state, run) || !run->root.is_valid())
            return;  // a newer run owns the overlay now
        if (truth(self.attr("_running")))
            tk::after_command(run->root, self.attr("_queue_poll_ms"), pump_command);
        else
            drain(self, *run);
    };
    try {
        drain(self, *run);
        std::shared_ptr<OverlayState> state = find_state(self);
        if (state && is_current(*state, run))
            ignoring_ordinary_errors([&] { keep_on_top(self, *run); });
    } catch (nb::python_error &) {
        rearm();
        throw;
    }
    rearm();
}

std::shared_ptr<Run> run_of_this_thread(OverlayState &state) {
    nb::object me = module_attr("threading").attr("current_thread")();
    for (auto &run : state.live)
        if (run->thread.is_valid() && run->thread.is(me))
            return run;
    // Called directly rather than as the target of start's thread: this thread is the run.
    auto run = std::make_shared<Run>();
    run->thread = me;
    run->own_thread = false;
    state.current = run;
    state.live.push_back(run);
    return run;
}

long as_long(nb::handle value) { return nb::cast<long>(nb::int_(nb::borrow(value))); }

void set_field(nb::handle self, const char *name, nb::handle value) {
    on_ordinary_error([&] { self.attr(name) = value; }, [&](nb::python_error &e) { e.discard_as_unraisable(self); });
}

// Sets up the run's window on this, its GUI thread: a borderless Tk root over the screen
// rectangle, topmost and see-through, with its canvas and Escape to close; then the native
// styles on its frame, the pump and wake-up commands and the overlay's fields. The run is
// ready once the first pump is on the timer.
void set_up(nb::object self, const std::shared_ptr<Run> &run, OverlayState &state, nb::object &root,
            nb::object &canvas) {
    nb::tuple screen = unpack(self.attr("_screen"), 4);
    nb::handle x = screen[0], y = screen[1], w = screen[2], h = screen[3];

    if (run->own_thread)
        tk::forgo_standard_channels();  // a caller's own thread keeps its Tcl as it is
    root = tk::make_root();
    run->root = root;
    tk::prepare_text_drawing(root);  // any text on the canvas, the caller's own included (x11_text.hpp)
    tk::override_redirect(root);
    tk::set_topmost(root, self.attr("topmost"));
    tk::set_geometry(root, w, h, x, y);
    tk::set_background(root, self.attr("bg"));
    tk::set_transparent_colour(root, self.attr("tx"));
    canvas = tk::make_canvas(root, w, h, self.attr("bg"));
    nb::object escape = nb::cpp_function([self](nb::handle) { self.attr("close")(); }, nb::arg("event"));
    tk::bind_escape(root, escape);

    // The styles belong on the top-level frame, which Tk on Windows creates around its client
    // window only when it first maps the window; before that GetParent(client) answers 0 and
    // the overlay would never be click-through. So the window is mapped first.
    platform::WinApi &api = platform::api();
    tk::map_now(root);
    platform::Handle client = tk::client_window(root);
    platform::Handle frame = tk::mapped_frame(root);
    if (frame == client) {
        // X11 without a window manager never reparents Tk's window, so there is no frame
        // around it; the desktop gets a stand-in handle for the frame Windows would make.
        frame = client + (platform::Handle(1) << 40);
    }
    if (frame != 0) {
        // The simulated desktop learns of the frame only once Tk has mapped the window, as
        // Windows only has it from then on.
        long left = as_long(x), top = as_long(y);
        api.adopt_toolkit_window(client, frame, platform::Rect{left, top, left + as_long(w), top + as_long(h)});
        run->frame = frame;
    }
    platform::Handle hwnd = api.GetParent(client);
    long exstyle = api.GetWindowLongW(hwnd, platform::GWL_EXSTYLE);
    exstyle |= platform::WS_EX_LAYERED;
    if (truth(self.attr("click_through")))
        exstyle |= platform::WS_EX_TRANSPARENT;
    api.SetWindowLongW(hwnd, platform::GWL_EXSTYLE, exstyle);
    run->hwnd = hwnd;
    run->keep_on_top = truth(self.attr("topmost"));

    std::weak_ptr<Run> weak = run;
    run->pump = nb::cpp_function([self, weak] {
        if (auto r = weak.lock())
            pump(self, r);
    });
    tk::create_command(root, pump_command, run->pump);
    if (wakeups_enabled() && tk::Wakeup::available()) {
        nb::object drain_now = nb::cpp_function([self, weak] {
            if (auto r = weak.lock())
                drain(self, *r);
        });
        tk::create_command(root, drain_command, drain_now);
        run->wakeup.attach(root, drain_command);
    }

    if (is_current(state, run)) {
        self.attr("_root") = root;
        self.attr("_canvas") = canvas;  // releases `start`
        self.attr("_hwnd") = nb::int_(hwnd);
    }
    run->set_phase(Run::Phase::ready);
    tk::after_command(root, self.attr("_queue_poll_ms"), pump_command);
}

// After the loop: every Tk object is let go here, on the thread that made it, so that the
// interpreter is never deleted from another thread (Tcl aborts the process then).
void release_tk(nb::object &root, nb::object &canvas, Run &run) {
    if (!root.is_valid()) {
        // Tk failed to start, but Tcl may have set up this thread all the same.
        if (run.own_thread)
            tk::finish_thread();
        return;
    }
    for (const char *command : {pump_command, drain_command}) {
        // They hold the overlay and the run.
        ignoring_ordinary_errors([&] { tk::delete_command(root, command); });
    }
    // After a normal end the application is gone and this fails.
    ignoring_ordinary_errors([&] { tk::destroy(root); });
    if (run.frame != 0)
        platform::api().release_toolkit_window(run.frame);
    tk::forget_default_root(root);
    nb::object watch = nb::module_::import_("weakref").attr("ref")(root);
    run.root = nb::object();
    run.pump = nb::object();
    canvas = nb::object();
    root = nb::object();
    if (!watch().is_none())
        nb::module_::import_("gc").attr("collect")();  // cycles through Tk callbacks
    if (watch().is_none() && run.own_thread)
        tk::finish_thread();  // only a thread that ends now; a caller's own thread keeps its Tcl
}

}  // namespace

void tk_thread_main(nb::object self) {
    GuiThreadMark gui_thread;
    std::shared_ptr<OverlayState> state = state_of(self);
    std::shared_ptr<Run> run = run_of_this_thread(*state);
    run->thread_ident = PyThread_get_thread_ident();

    nb::object root, canvas, loop_error;
    bool ready = false;
    try {
        set_up(self, run, *state, root, canvas);
        ready = true;
        exit_safe([&] { tk::mainloop(root); });
    } catch (nb::python_error &e) {
        drop_frame_locals(e.traceback());
        (ready ? loop_error : run->start_error) = nb::borrow(e.value());
    } catch (const std::exception &e) {
        (ready ? loop_error : run->start_error) = nb::handle(PyExc_RuntimeError)(e.what());
    }

    run->wakeup.detach();
    if (is_current(*state, run)) {
        set_field(self, "_running", Py_False);
        set_field(self, "_root", Py_None);
        set_field(self, "_canvas", Py_None);
        set_field(self, "_hwnd", Py_None);
    }
    release_tk(root, canvas, *run);
    state->forget(run);
    run->set_phase(Run::Phase::ended);
    state->nudge_waiters();
    if (loop_error.is_valid())
        reraise(loop_error);  // ends the thread; the thread machinery reports it
}

nb::object start(nb::object self) {
    if (truth(self.attr("_running")))
        return self;
    std::shared_ptr<OverlayState> state = state_of(self);

    // A previous GUI thread still finishing its loop gets to end first, so two loops never
    // drain the same queue and its final reset cannot touch the new run's fields.
    unsigned long me = PyThread_get_thread_ident();
    for (auto previous : std::vector<std::shared_ptr<Run>>(state->live))
        if (previous->thread_ident != me && previous->thread.is_valid())
            exit_safe([&] { previous->thread.attr("join")(previous_run_grace_seconds); });

    // Once the interpreter is on its way out no GUI thread may begin: the exit guard has
    // already let the running ones go, and a new one would meet the interpreter's teardown.
    if (interpreter_exiting()) {
        park_if_left_behind();
        raise(PyExc_RuntimeError, exiting_message);
    }
    install_exit_guard();
    self.attr("_running") = true;
    auto run = std::make_shared<Run>();
    state->current = run;
    state->live.push_back(run);
    nb::object thread = module_attr("threading")
                            .attr("Thread")(nb::arg("target") = self.attr("_tk_thread_main"),
                                            nb::arg("name") = "OverlayTk", nb::arg("daemon") = true);
    run->thread = thread;
    self.attr("_thread") = thread;
    try {
        exit_safe([&] { thread.attr("start")(); });
    } catch (nb::python_error &) {
        state->forget(run);
        self.attr("_running") = false;
        throw;
    }

    for (;;) {
        Run::Phase phase = without_gil([&] { return run->wait_while(Run::Phase::starting, start_poll); });
        if (phase == Run::Phase::ready)
            break;
        if (phase == Run::Phase::ended) {
            if (run->start_error.is_valid()) {
                nb::object error = std::move(run->start_error);
                reraise(error);
            }
            break;
        }
        if (!truth(self.attr("_running")))
            break;  // closed while starting
    }
    return self;
}

void close(nb::object self) {
    if (!truth(self.attr("_running")))
        return;
    nb::object shutdown =
        nb::cpp_function([self] { ignoring_ordinary_errors([&] { tk::destroy(self.attr("_root")); }); });
    call_via_attr(self, shutdown, false);
    self.attr("_running") = false;

    // The caller waits (bounded) until the GUI thread has let go of its window and of Tk. A
    // process that ends right after close() (os._exit) would otherwise kill that thread in the
    // middle of destroying its window, inside the window system's process-wide lock (so it is
    // under Wine), and Tk's own clean-up at process detach (unregistering its window classes)
    // then waits for that lock forever. The GUI thread itself cannot wait for its own loop.
    std::shared_ptr<OverlayState> state = find_state(self);
    std::shared_ptr<Run> run = state ? state->current : nullptr;
    if (!run || run->thread_ident == PyThread_get_thread_ident())
        return;
    auto deadline = std::chrono::steady_clock::now() + close_wait;
    without_gil([&] { return run->wait_ended(deadline); });
}

void set_click_through(nb::object self, nb::object enabled) {
    nb::object step = nb::cpp_function([self, enabled] {
        platform::WinApi &api = platform::api();
        platform::Handle hwnd = platform::to_handle(self.attr("_hwnd"));
        long exstyle = api.GetWindowLongW(hwnd, platform::GWL_EXSTYLE);
        exstyle |= platform::WS_EX_LAYERED;
        if (truth(enabled))
            exstyle |= platform::WS_EX_TRANSPARENT;
        else
            exstyle &= ~platform::WS_EX_TRANSPARENT;
        api.SetWindowLongW(hwnd, platform::GWL_EXSTYLE, exstyle);
    });
    call_via_attr(self, step, false);
}

}  // namespace deskwand::overlay
