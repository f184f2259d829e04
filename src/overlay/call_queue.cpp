// Putting on and taking from the overlay's queue.Queue without running its Python methods.
#include "overlay/call_queue.hpp"

#include "module/host.hpp"
#include "module/interned.hpp"
#include "overlay/overlay_parts.hpp"

namespace deskwand::overlay {

using names::operator""_name;

namespace {

// Holds queue.Queue's mutex (the lock behind its conditions) for one operation. Acquiring may
// block while another thread is inside put/get; the lock's acquire lets the GIL go meanwhile.
class QueueLock {
public:
    explicit QueueLock(nb::handle q) : mutex_(q.attr("mutex"_name)) { call_method(mutex_, "acquire"_name); }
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
    nb::object maxsize = q.attr("maxsize"_name);
    int unbounded = PyObject_RichCompareBool(maxsize.ptr(), nb::int_(0).ptr(), Py_LE);
    if (unbounded < 0)
        throw nb::python_error();
    if (unbounded != 1)
        return false;
    nb::object shut = optional_attr(q, "is_shutdown"_name);  // Python 3.13+
    return !shut.is_valid() || !truthy(shut);
}

PyObject *one() {
    static PyObject *const value = PyLong_FromLong(1);  // a small int: cached by the interpreter
    return value;
}

// Condition.notify() under the held lock, skipped when nobody waits (notify does nothing then).
void notify_waiters(nb::handle condition) {
    nb::object waiters = optional_attr(condition, "_waiters"_name);
    Py_ssize_t count = waiters.is_valid() ? PyObject_Length(waiters.ptr()) : -1;
    if (count < 0)
        PyErr_Clear();  // no list to read: let notify decide
    if (count != 0)
        call_method(condition, "notify"_name);
}

}  // namespace

void queue_put(nb::handle q, nb::handle item) {
    if (!plain_unbounded(q)) {
        call_method(q, "put"_name, item);
        return;
    }
    QueueLock lock(q);
    call_method(q.attr("queue"_name), "append"_name, item);
    nb::object count = q.attr("unfinished_tasks"_name);
    PyObject *next = PyNumber_Add(count.ptr(), one());
    if (next == nullptr)
        throw nb::python_error();
    q.attr("unfinished_tasks"_name) = nb::steal(next);
    notify_waiters(q.attr("not_empty"_name));
}

nb::object queue_take(nb::handle q) {
    if (!plain_unbounded(q)) {
        try {
            return call_method(q, "get_nowait"_name);
        } catch (nb::python_error &e) {
            if (e.matches(module_attr("queue"_name).attr("Empty"_name)))
                return nb::object();
            throw;
        }
    }
    QueueLock lock(q);
    nb::object items = q.attr("queue"_name);
    Py_ssize_t left = PyObject_Length(items.ptr());
    if (left < 0)
        throw nb::python_error();
    if (left == 0)
        return nb::object();
    nb::object item = call_method(items, "popleft"_name);
    notify_waiters(q.attr("not_full"_name));
    return item;
}

}  // namespace deskwand::overlay
