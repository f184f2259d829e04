// Blink and flash: steps posted like every handle operation, ticks on the root's timer.
#include "overlay/animation.hpp"
#include "overlay/keep_on_top.hpp"
#include "python/ordinary_errors.hpp"
#include "python/truth.hpp"

#include <memory>

#include "overlay/overlay_parts.hpp"
#include "overlay/shape_handle.hpp"
#include "overlay/tk/tkinter_calls.hpp"

namespace deskwand::overlay {

namespace {

nb::object root_of(nb::handle shape) { return overlay_of(shape).attr("_root"); }

// Reads the item's state; false when the item cannot be asked (its canvas is gone).
bool read_state(nb::handle shape, nb::object &state) {
    try {
        state = tk::item_state(canvas_of(shape), item_of(shape));
        return true;
    } catch (nb::python_error &e) {
        if (e.matches(tk::tcl_error()))
            return false;
        throw;
    }
}

bool is_hidden(nb::handle state) {
    return PyUnicode_Check(state.ptr()) && PyUnicode_CompareWithASCIIString(state.ptr(), "hidden") == 0;
}

// Flips between hidden and shown; deliberately unguarded, as a failure here ends the animation.
void toggle(nb::handle shape, nb::handle state) {
    tk::set_state(canvas_of(shape), item_of(shape), is_hidden(state) ? "normal" : "hidden");
    note_shapes_changed(overlay_of(shape));
}

bool overlay_running(nb::handle shape) { return truth(overlay_of(shape).attr("_running")); }

nb::object blink_tick(nb::object shape, nb::object interval_ms) {
    return nb::cpp_function([shape, interval_ms] {
        if (!overlay_running(shape))
            return;
        nb::object state;
        if (!read_state(shape, state))
            return;
        toggle(shape, state);
        shape.attr("_blink_job") = tk::after(root_of(shape), interval_ms, blink_tick(shape, interval_ms));
    });
}

struct FlashRun {
    nb::object shape;
    nb::object remaining;  // a host int: the toggles still to make
    nb::object interval_ms;
    nb::object keep;
    nb::object end_visible;
};

nb::object flash_tick(std::shared_ptr<FlashRun> f) {
    return nb::cpp_function([f] {
        nb::handle shape = f->shape;
        if (!overlay_running(shape))
            return;
        nb::object state;
        if (!read_state(shape, state))
            return;
        toggle(shape, state);
        f->remaining = py_sub(f->remaining, nb::int_(1));
        if (PyObject_RichCompareBool(f->remaining.ptr(), nb::int_(0).ptr(), Py_GT) == 1) {
            tk::after(root_of(shape), f->interval_ms, flash_tick(f));
            return;
        }
        if (truth(f->keep)) {
            try {
                tk::set_state(canvas_of(shape), item_of(shape), truth(f->end_visible) ? "normal" : "hidden");
            } catch (nb::python_error &e) {
                if (!e.matches(tk::tcl_error()))
                    throw;
            }
        } else {
            try {
                shape.attr("remove")();
            } catch (nb::python_error &e) {
                // Closed from another thread since this tick began: the canvas and the shape
                // go with the window, and nobody waits for this removal.
                if (!e.matches(PyExc_RuntimeError) || overlay_running(shape))
                    throw;
            }
        }
    });
}

}  // namespace

void stop_blink_now(nb::handle shape) {
    nb::object job = shape.attr("_blink_job");
    if (job.is_none())
        return;
    ignoring_ordinary_errors([&] { tk::after_cancel(root_of(shape), job); });
    shape.attr("_blink_job") = nb::none();
    try {
        tk::set_state(canvas_of(shape), item_of(shape), "normal");
    } catch (nb::python_error &e) {
        if (!e.matches(tk::tcl_error()))
            throw;
    }
}

void start_blink(nb::object self, nb::object interval_ms) {
    post(self, [self, interval_ms] {
        stop_blink_now(self);
        self.attr("_blink_job") = tk::after(root_of(self), interval_ms, blink_tick(self, interval_ms));
    });
}

void flash(nb::object self, nb::object times, nb::object interval_sec, nb::object keep, nb::object end_visible) {
    // The interval is settled on the caller's thread, so a bad one raises here.
    PyObject *product = PyNumber_Multiply(interval_sec.ptr(), nb::int_(1000).ptr());
    if (product == nullptr)
        throw nb::python_error();
    nb::object scaled = nb::steal(product);
    PyObject *truncated = PyNumber_Long(scaled.ptr());
    if (truncated == nullptr)
        throw nb::python_error();
    nb::object interval_ms = nb::steal(truncated);
    if (PyObject_RichCompareBool(interval_ms.ptr(), nb::int_(1).ptr(), Py_LT) == 1)
        interval_ms = nb::int_(1);

    post(self, [self, times, interval_ms, keep, end_visible] {
        // Closed after this step was posted: its first tick would end the flash anyway, and
        // posting the stop step would only fail.
        if (!overlay_running(self))
            return;
        // Posts the stop step; it runs right after this one, before any timer can fire.
        self.attr("stop_blink")();
        PyObject *count = PyNumber_Long(times.ptr());
        if (count == nullptr)
            throw nb::python_error();
        auto f = std::make_shared<FlashRun>(FlashRun{self, nb::steal(count), interval_ms, keep, end_visible});
        tk::after(root_of(self), interval_ms, flash_tick(f));
    });
}

}  // namespace deskwand::overlay
