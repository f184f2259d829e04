// Native bookkeeping behind each Overlay object: its GUI-thread runs, wake-ups and waiting calls.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <nanobind/nanobind.h>

#include "python/gil.hpp"

#include "overlay/tk/tcl_wakeup.hpp"
#include "platform/win_api.hpp"

namespace deskwand::overlay {

namespace nb = nanobind;

// One step of a brief busy-wait: waking a sleeping thread costs tens of microseconds (more in
// virtual machines), while a hand-over between two running threads costs one cache line.
// Several threads may spin at once; yielding lets the one that holds the GIL keep a CPU.
inline void cpu_relax() { std::this_thread::yield(); }

// One result-waiting call: the caller waits on it without the GIL; the GUI thread fills it.
// value and exc are touched with the GIL held only.
struct CallBox {
    enum State : int { pending, running, done, cancelled };

    std::atomic<int> state{pending};
    std::mutex mutex;
    std::condition_variable changed;
    nb::object value;
    nb::object exc;

    int get() const { return state.load(std::memory_order_acquire); }
    void set(int s) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            state.store(s, std::memory_order_release);
        }
        changed.notify_all();
    }
    // pending -> cancelled, unless the GUI thread took the call already.
    bool cancel() {
        int expected = pending;
        return state.compare_exchange_strong(expected, cancelled, std::memory_order_acq_rel);
    }
    // Without the GIL: spins for `spin`, then sleeps up to `slice`, until the call is done.
    int wait(std::chrono::microseconds spin, std::chrono::milliseconds slice) {
        auto until = std::chrono::steady_clock::now() + spin;
        do {
            if (get() == done)
                return done;
            cpu_relax();
        } while (std::chrono::steady_clock::now() < until);
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, slice, [&] { return get() == done; });
        return get();
    }
};

// Calls finished during a drain are announced once the GUI thread has let go of the GIL, so
// the woken caller can take the GIL at once instead of sleeping on it again.
struct Completions {
    std::vector<std::shared_ptr<CallBox>> boxes;
    void announce() {
        for (auto &box : boxes)
            box->set(CallBox::done);
    }
};
// The drain running on this thread, if any.
Completions *&active_completions();

// One start-to-end life of an overlay's GUI thread. Python-object fields are touched with the
// GIL held; the phase is also waited on without it.
struct Run {
    enum class Phase { starting, ready, ended };

    tk::Wakeup wakeup;
    unsigned long thread_ident = 0;  // PyThread ident of the GUI thread once it runs
    platform::Handle frame = 0;      // the window's top-level frame, once the desktop knows it
    bool own_thread = true;          // the thread was made by start() and ends with the run
    nb::object thread;               // the threading.Thread
    nb::object root;                 // this run's Tk root while its loop runs
    nb::object pump;                 // the periodic queue pump, re-armed on the root's timer
    nb::object start_error;          // why the window could not be set up

    // Keeping the window on top (keep_on_top.hpp), on the GUI thread.
    platform::Handle hwnd = 0;                           // the frame, as the overlay's _hwnd
    bool keep_on_top = false;                            // the overlay was made topmost
    bool shapes_changed = false;                         // since the last raise
    std::chrono::steady_clock::time_point last_raise{};  // of the window, by keep_on_top()

    Phase phase() {
        std::lock_guard<std::mutex> lock(mutex_);
        return phase_;
    }
    void set_phase(Phase p) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            phase_ = p;
        }
        changed_.notify_all();
    }
    // Waits (the caller has released the GIL) until the phase leaves `from` or `slice` passes.
    Phase wait_while(Phase from, std::chrono::milliseconds slice) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, slice, [&] { return phase_ != from; });
        return phase_;
    }

    // Waits (the caller has released the GIL) until the run has ended or `deadline` passes.
    bool wait_ended(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_until(lock, deadline, [&] { return phase_ == Phase::ended; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Phase phase_ = Phase::starting;
};

// Everything native about one Overlay object; reached through the object's identity and
// dropped when the object dies. Touched with the GIL held.
struct OverlayState {
    std::shared_ptr<Run> current;            // the run of the latest start
    std::vector<std::shared_ptr<Run>> live;  // runs whose GUI thread has not finished
    std::vector<std::shared_ptr<CallBox>> waiting;

    bool can_drain() const { return !live.empty(); }
    bool is_gui_thread(unsigned long ident) const;
    std::shared_ptr<Run> live_run_on(unsigned long ident) const;
    void forget(const std::shared_ptr<Run> &run);
    // Wakes every waiting caller so that it re-checks whether its call can still run.
    void nudge_waiters();
};

// The state of `overlay`, made on first use.
std::shared_ptr<OverlayState> state_of(nb::handle overlay);
// The state if one was made, else null.
std::shared_ptr<OverlayState> find_state(nb::handle overlay);
// Every overlay that has a GUI thread not yet finished.
std::vector<nb::object> overlays_with_live_runs();

// Asks the GUI thread of the overlay's latest run to drain the queue now.
void wake(nb::handle overlay);
// The run whose GUI thread `wake` would alert, or null.
std::shared_ptr<Run> wake_target(nb::handle overlay);

// Whether queued work should wake the GUI thread (a private switch for benchmarks: the
// environment variable DESKWAND_OVERLAY_POLL_ONLY set to a non-empty value at start).
bool wakeups_enabled();

// Callers and GUI threads of overlays pass the GIL to each other many times a second. A
// thread that blocks on the GIL sleeps and is woken slowly, so these threads take turns: one
// that is about to take the GIL first waits (spinning) for the turn, which it keeps until it
// gives the GIL up again; only one thread at a time then asks for the GIL. A turn kept too
// long (its holder went on with other work) passes to the next waiter anyway.
void gil_released_for_handover();
void await_handover_gil();

// Runs `fn` with the GIL released.
template <typename Fn>
auto without_gil(Fn &&fn) {
    ReleasedGil released;
    return fn();
}

}  // namespace deskwand::overlay
