// Overlay._call: hands callables to the GUI thread, optionally waiting for their outcome.
#include <chrono>
#include <memory>
#include <string>

#include "overlay/call_queue.hpp"
#include "overlay/overlay_parts.hpp"
#include "overlay/overlay_runtime.hpp"
#include "overlay/own_methods.hpp"
#include "python/closure.hpp"
#include "python/host.hpp"
#include "python/interned.hpp"
#include "python/raise.hpp"
#include "python/truth.hpp"

namespace deskwand::overlay {

using names::operator""_name;

void reraise(nb::handle exc) {
    nb::object type = nb::borrow(exc.type());
    nb::object value = nb::borrow(exc);
    PyObject *tb = PyException_GetTraceback(exc.ptr());  // new reference or null
    PyErr_Restore(type.release().ptr(), value.release().ptr(), tb);
    throw nb::python_error();
}

void drop_frame_locals(nb::handle tb) {
    if (!tb.is_valid() || tb.is_none())
        return;
    nb::module_::import_("traceback").attr("clear_frames")(tb);
}

nb::tuple unpack(nb::handle iterable, size_t n) {
    nb::tuple items = nb::tuple(nb::borrow(iterable));
    if (items.size() > n) {
        raise(PyExc_ValueError, "too many values to unpack (expected %zu)", n);
    }
    if (items.size() < n) {
        raise(PyExc_ValueError, "not enough values to unpack (expected %zu, got %zu)", n, items.size());
    }
    return items;
}

namespace {

constexpr auto wait_slice = std::chrono::milliseconds(20);

// Long enough to cover one GUI turn serving several callers at once, so that a caller is
// still awake when its answer comes.
constexpr auto wait_spin = std::chrono::microseconds(400);

// Runs on the GUI thread: the caller's callable, its outcome stored for the waiting caller.
void run_waited(const std::shared_ptr<CallBox> &box, nb::handle fn) {
    int expected = CallBox::pending;
    if (!box->state.compare_exchange_strong(expected, CallBox::running))
        return;  // the caller already gave up on it
    try {
        box->value = fn();
    } catch (nb::python_error &e) {
        if (!e.matches(PyExc_Exception)) {
            // Not ours to keep (an interrupt, an exit): the caller gets None, the pump the error.
            box->set(CallBox::done);
            throw;
        }
        drop_frame_locals(e.traceback());
        box->exc = nb::borrow(e.value());
    }
    if (Completions *pending = active_completions())
        pending->boxes.push_back(box);
    else
        box->set(CallBox::done);
}

// Keeps the box on the overlay's list of waiters for as long as the caller waits.
class WaitingEntry {
public:
    WaitingEntry(std::shared_ptr<OverlayState> state, std::shared_ptr<CallBox> box)
        : state_(std::move(state)), box_(std::move(box)) {
        state_->waiting.push_back(box_);
    }
    ~WaitingEntry() {
        auto &w = state_->waiting;
        for (auto it = w.begin(); it != w.end(); ++it)
            if (*it == box_) {
                w.erase(it);
                break;
            }
    }
    WaitingEntry(const WaitingEntry &) = delete;
    WaitingEntry &operator=(const WaitingEntry &) = delete;

private:
    std::shared_ptr<OverlayState> state_;
    std::shared_ptr<CallBox> box_;
};

nb::object call_and_wait(nb::handle self, nb::handle fn) {
    std::shared_ptr<OverlayState> state = state_of(self);
    if (state->is_gui_thread(PyThread_get_thread_ident()))
        raise(PyExc_RuntimeError,
              "Overlay._call(fn, need_result=True) was made on the overlay's own GUI thread, which "
              "would wait for itself; call fn directly there or post it without waiting");

    auto box = std::make_shared<CallBox>();
    nb::object wrapper = closure([box, fn = nb::borrow(fn)]() { run_waited(box, fn); });
    nb::object held_queue;
    queue_put(attr_ref(self, "_q"_name, held_queue), wrapper);
    std::shared_ptr<Run> target = state->current;  // the run wake() would alert

    WaitingEntry entry(state, box);
    bool alerted = false;
    for (;;) {
        int now = without_gil([&] {
            gil_released_for_handover();
            // Alerting with the GIL already given up lets the GUI thread take it at once.
            if (!alerted && target) {
                target->wakeup.alert();
                alerted = true;
            }
            int got = box->wait(wait_spin, wait_slice);
            if (got == CallBox::done) {
                await_handover_gil();
            }
            return got;
        });
        if (now == CallBox::done)
            break;
        if (PyErr_CheckSignals() != 0) {
            box->cancel();
            throw nb::python_error();
        }
        // No GUI thread left to drain the queue: the call can never run. (A running call is
        // on a live thread and will finish.)
        if (!state->can_drain() && box->cancel()) {
            park_if_left_behind();
            raise(PyExc_RuntimeError, "Overlay closed before the call ran");
        }
    }
    if (box->exc.is_valid()) {
        // At exit this is most likely the window destroyed under the call (a Tk error).
        park_if_left_behind();
        reraise(box->exc);
    }
    return box->value.is_valid() ? box->value : nb::none();
}

}  // namespace

nb::object call(nb::handle self, nb::handle fn, nb::handle need_result) {
    nb::object held;
    if (!truth(attr_ref(self, "_running"_name, held))) {
        park_if_left_behind();
        raise(PyExc_RuntimeError, not_started_message);
    }
    if (!truth(need_result)) {
        nb::object held_queue;
        queue_put(attr_ref(self, "_q"_name, held_queue), fn);
        wake(self);
        return nb::none();
    }
    return call_and_wait(self, fn);
}

nb::tuple to_canvas(nb::handle self, nb::handle x, nb::handle y) {
    nb::tuple screen = unpack(self.attr("_screen"_name), 4);
    nb::object cx = nb::steal(PyNumber_Subtract(x.ptr(), screen[0].ptr()));
    if (!cx.is_valid())
        throw nb::python_error();
    nb::object cy = nb::steal(PyNumber_Subtract(y.ptr(), screen[1].ptr()));
    if (!cy.is_valid())
        throw nb::python_error();
    return nb::make_tuple(cx, cy);
}

nb::tuple rect_coords(nb::handle self, nb::handle x1, nb::handle y1, nb::handle x2, nb::handle y2) {
    nb::tuple first = unpack(to_canvas_via_attr(self, x1, y1), 2);
    nb::tuple second = unpack(to_canvas_via_attr(self, x2, y2), 2);
    return nb::make_tuple(first[0], first[1], second[0], second[1]);
}

}  // namespace deskwand::overlay
