// The side table that ties each Overlay object to its native runs, and the wake-up path.
#include "overlay/overlay_runtime.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "python/host.hpp"

namespace deskwand::overlay {

namespace {

// Keyed by the overlay's address; the entry goes when the object dies (a weak reference with
// a callback). Kept off the object so that its attributes stay exactly the documented ones.
class Registry {
public:
    struct Entry {
        std::shared_ptr<OverlayState> state;
        nb::object watcher;  // weakref.ref(overlay, callback)
    };

    ~Registry() {
        // Static destruction runs after the interpreter has finalised (or without the GIL):
        // Python objects still held here can no longer be released, only let go.
        for (auto &[key, entry] : entries_) {
            entry.watcher.release();
            for (auto &run : entry.state->live) {
                run->thread.release();
                run->root.release();
                run->pump.release();
                run->start_error.release();
            }
            if (entry.state->current) {
                entry.state->current->thread.release();
                entry.state->current->root.release();
                entry.state->current->pump.release();
                entry.state->current->start_error.release();
            }
            for (auto &box : entry.state->waiting) {
                box->value.release();
                box->exc.release();
            }
        }
    }

    std::unordered_map<PyObject *, Entry> entries_;
};

Registry &registry() {
    static Registry instance;
    return instance;
}

}  // namespace

namespace {
std::atomic<bool> handover_held{false};
std::atomic<std::int64_t> handover_since{0};
// Long enough for a holder that is briefly descheduled: a waiter that takes over while the GIL
// is still held sleeps in CPython's GIL wait, and waking it costs far more than the wait.
constexpr std::int64_t handover_patience_ns = 150'000;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

thread_local bool holds_handover = false;  // this thread has the turn
}  // namespace

void gil_released_for_handover() {
    if (holds_handover) {
        holds_handover = false;
        handover_held.store(false, std::memory_order_release);
    }
}

void await_handover_gil() {
    for (;;) {
        bool expected = false;
        if (!handover_held.load(std::memory_order_acquire) &&
            handover_held.compare_exchange_weak(expected, true, std::memory_order_acq_rel))
            break;
        // A holder that keeps the turn too long (it went on with other work) loses it, to one
        // waiter at a time: the others keep waiting behind the one that took over.
        std::int64_t since = handover_since.load(std::memory_order_relaxed);
        std::int64_t now = now_ns();
        if (now - since >= handover_patience_ns &&
            handover_since.compare_exchange_strong(since, now, std::memory_order_acq_rel)) {
            handover_held.store(true, std::memory_order_release);
            holds_handover = true;
            return;
        }
        cpu_relax();
    }
    holds_handover = true;
    handover_since.store(now_ns(), std::memory_order_relaxed);
}

Completions *&active_completions() {
    thread_local Completions *active = nullptr;
    return active;
}

bool OverlayState::is_gui_thread(unsigned long ident) const { return live_run_on(ident) != nullptr; }

std::shared_ptr<Run> OverlayState::live_run_on(unsigned long ident) const {
    for (const auto &run : live)
        if (run->thread_ident == ident)
            return run;
    return nullptr;
}

void OverlayState::forget(const std::shared_ptr<Run> &run) {
    live.erase(std::remove(live.begin(), live.end(), run), live.end());
}

void OverlayState::nudge_waiters() {
    for (auto &box : waiting)
        box->changed.notify_all();
}

std::shared_ptr<OverlayState> find_state(nb::handle overlay) {
    auto &entries = registry().entries_;
    auto it = entries.find(overlay.ptr());
    return it == entries.end() ? nullptr : it->second.state;
}

std::shared_ptr<OverlayState> state_of(nb::handle overlay) {
    if (auto found = find_state(overlay))
        return found;
    PyObject *key = overlay.ptr();
    nb::object forget = nb::cpp_function([key](nb::handle) { registry().entries_.erase(key); });
    nb::object watcher = nb::module_::import_("weakref").attr("ref")(overlay, forget);
    auto state = std::make_shared<OverlayState>();
    registry().entries_[key] = Registry::Entry{state, std::move(watcher)};
    return state;
}

std::vector<nb::object> overlays_with_live_runs() {
    std::vector<nb::object> found;
    for (auto &[key, entry] : registry().entries_)
        if (entry.state->can_drain())
            found.push_back(nb::borrow(key));
    return found;
}

std::shared_ptr<Run> wake_target(nb::handle overlay) {
    auto state = find_state(overlay);
    return state ? state->current : nullptr;
}

void wake(nb::handle overlay) {
    if (auto run = wake_target(overlay))
        run->wakeup.alert();
}

bool wakeups_enabled() {
    // Through the host's os.getenv, not the C library's: on Windows the module's C runtime keeps an
    // environment copy of its own that os.environ changes never reach.
    nb::object value = module_attr("os").attr("getenv")("DESKWAND_OVERLAY_POLL_ONLY");
    return value.is_none() || nb::len(value) == 0;
}

}  // namespace deskwand::overlay
