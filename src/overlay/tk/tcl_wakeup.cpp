// The Tcl-event wake-up of the GUI thread, and its brief linger for more work after a drain.
#include "overlay/tk/tcl_wakeup.hpp"

#include <cstdint>
#include <thread>

#include "overlay/tk/tcl_library.hpp"

namespace deskwand::tk {

namespace {

struct WakeEvent {
    TclEvent header;
    Wakeup *target;
};

int wake_proc(TclEvent *event, int) { return Wakeup::service(event); }

}  // namespace

bool Wakeup::available() { return tcl().ok; }

bool Wakeup::attach(nb::handle root, const std::string &command) {
    if (!available())
        return false;
    void *interp = reinterpret_cast<void *>(nb::cast<std::uintptr_t>(root.attr("tk").attr("interpaddr")()));
    std::lock_guard<std::mutex> lock(mutex_);
    thread_ = tcl().get_current_thread();
    interp_ = interp;
    command_ = command;
    attached_ = true;
    return true;
}

void Wakeup::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    attached_ = false;
    interp_ = nullptr;
}

void Wakeup::alert() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!attached_)
        return;
    if (lingering_) {
        arrivals_.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    auto now = std::chrono::steady_clock::now();
    // The drain that the queued event starts takes this work too; an event that was never
    // serviced in a long while (Tcl lost it) is replaced rather than waited for.
    if (pending_ && now - pending_since_ < std::chrono::milliseconds(50))
        return;
    pending_ = true;
    pending_since_ = now;
    const TclFunctions &f = tcl();
    // Tcl owns the event from here and frees it with its own allocator after servicing.
    auto *event = reinterpret_cast<WakeEvent *>(f.alloc(sizeof(WakeEvent)));
    event->header.proc = &wake_proc;
    event->header.next = nullptr;
    event->target = this;
    f.thread_queue_event(thread_, &event->header, tcl_queue_tail);
    f.thread_alert(thread_);
}

void Wakeup::begin_drain() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = false;
}

bool Wakeup::linger(std::chrono::microseconds limit, int wanted) {
    auto start = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!attached_)
            return false;
        lingering_ = true;
        arrivals_.store(0, std::memory_order_relaxed);
    }
    const int enough_arrivals = wanted < 1 ? 1 : wanted;
    auto enough = [&] { return arrivals_.load(std::memory_order_acquire) >= enough_arrivals; };
    // Spin (yielding): producers about to post again hand over without a wake-up, and they
    // still get the CPUs they need to do so.
    while (!enough() && std::chrono::steady_clock::now() < start + limit)
        std::this_thread::yield();
    std::lock_guard<std::mutex> lock(mutex_);
    lingering_ = false;
    return arrivals_.load(std::memory_order_relaxed) > 0;  // alerts count under this mutex
}

// Runs on the GUI thread inside Tcl's event dispatch (so inside tkinter's mainloop, which
// gives up the GIL around it). Evaluating the registered command goes through tkinter, which
// takes the GIL and reports a failing callback like any other Tk callback.
int Wakeup::service(void *event) {
    Wakeup *self = reinterpret_cast<WakeEvent *>(event)->target;
    void *interp = nullptr;
    std::string command;
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->pending_ = false;
        if (!self->attached_)
            return 1;
        interp = self->interp_;
        command = self->command_;
    }
    tcl().eval_ex(interp, command.c_str(), -1, tcl_eval_global);
    return 1;
}

}  // namespace deskwand::tk
