// Putting on and taking from the overlay's queue.Queue without running its Python methods.
#include "overlay/call_queue.hpp"
#include "python/truth.hpp"

#include "overlay/overlay_parts.hpp"
#include "python/host.hpp"
#include "python/interned.hpp"

namespace deskwand::overlay {

using names::operator""_name;

namespace {

// A small int the interpreter keeps (a new reference taken once, never given back).
template <long N>
PyObject *small_int() {
    static PyObject *const value = PyLong_FromLong(N);
    return value;
}

// Holds queue.Queue's mutex (the lock behind its conditions) for one operation. Acquiring may
// block while another thread is inside put/get; the lock's acquire lets the GIL go meanwhile.
class QueueLock {
public:
    explicit QueueLock(nb::handle q) : mutex_(q.attr("mutex"_name)) { invoke_method(mutex_, "acquire"_name, {}); }
    ~QueueLock() {
        PyObject *type, *value, *tb;
        PyErr_Fetch(&type, &value, &tb);  // release even while an error is on its way
        PyObject *self = mutex_.ptr();
        PyObject *done = PyObject_VectorcallMethod("release"_name.ptr(), &self, 1, nullptr);
        if (done == nullptr)
            PyErr_WriteUnraisable(mutex_.ptr());
        Py_XDECREF(done);
        PyErr_Restore(type, value, tb);
    }
    QueueLock(const QueueLock &) = delete;
    QueueLock &operator=(const QueueLock &) = delete;

private:
    nb::object mutex_;
};

// An unbounded queue.Queue itself (not a subclass, whose _put/_get may differ), not shut down
// (Python 3.13+): its put never waits, so the whole operation is the deque step plus the
// bookkeeping Queue does around it. A shutdown racing with the check orders the operation
// before it, as if the method had taken the lock first.
bool plain_unbounded(nb::handle q) {
    // The standard library's class, whose steps the native operations repeat (kept for the life
    // of the process, as the module keeps it).
    static nb::handle const standard_queue = nb::object(nb::module_::import_("queue").attr("Queue")).release();
    if (!q.type().is(standard_queue))
        return false;
    nb::object held;
    int unbounded = PyObject_RichCompareBool(attr_ref(q, "maxsize"_name, held).ptr(), small_int<0>(), Py_LE);
    if (unbounded < 0)
        throw nb::python_error();
    if (unbounded != 1)
        return false;
    Peeked shut = peek_attr(q, "is_shutdown"_name);  // Python 3.13+
    if (!shut.known) {
        nb::object value = optional_attr(q, "is_shutdown"_name);
        return !value.is_valid() || !truth(value);
    }
    return !shut.value.is_valid() || !truth(shut.value);
}

// Condition.notify() under the held lock, skipped when nobody waits (notify does nothing then).
void notify_waiters(nb::handle q, nb::handle condition_name) {
    nb::object held;
    nb::handle condition = attr_ref(q, condition_name, held);
    Peeked waiters = peek_attr(condition, "_waiters"_name);
    Py_ssize_t count = -1;  // unknown: let notify decide
    if (waiters.known && waiters.value.is_valid()) {
        count = PyObject_Length(waiters.value.ptr());
        if (count < 0)
            PyErr_Clear();
    }
    if (count != 0)
        invoke_method(condition, "notify"_name, {});  // Python code: its frame holds the condition
}

}  // namespace

void queue_put(nb::handle q, nb::handle item) {
    if (!plain_unbounded(q)) {
        invoke_method(q, "put"_name, {item});
        return;
    }
    QueueLock lock(q);
    // Borrowed fields are used only before any Python code runs (notify, last, may run some).
    nb::object held_items, held_count;
    invoke_method(attr_ref(q, "queue"_name, held_items), "append"_name, {item});
    nb::object next = nb::steal(PyNumber_Add(attr_ref(q, "unfinished_tasks"_name, held_count).ptr(), small_int<1>()));
    if (!next.is_valid())
        throw nb::python_error();
    if (PyObject_SetAttr(q.ptr(), "unfinished_tasks"_name.ptr(), next.ptr()) != 0)
        throw nb::python_error();
    notify_waiters(q, "not_empty"_name);
}

nb::object queue_take(nb::handle q) {
    if (!plain_unbounded(q)) {
        try {
            return invoke_method(q, "get_nowait"_name, {});
        } catch (nb::python_error &e) {
            if (e.matches(module_attr("queue"_name).attr("Empty"_name)))
                return nb::object();
            throw;
        }
    }
    QueueLock lock(q);
    nb::object held_items;
    nb::handle items = attr_ref(q, "queue"_name, held_items);
    Py_ssize_t left = PyObject_Length(items.ptr());
    if (left < 0)
        throw nb::python_error();
    if (left == 0)
        return nb::object();
    nb::object item = invoke_method(items, "popleft"_name, {});
    notify_waiters(q, "not_full"_name);
    return item;
}

}  // namespace deskwand::overlay
