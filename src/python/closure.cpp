// The native type behind closure(): a vectorcall object owning one ClosureBody.
#include "python/closure.hpp"

#include <exception>

#include <structmember.h>

namespace deskwand {

namespace {

struct ClosureObject {
    PyObject_HEAD vectorcallfunc vectorcall;
    ClosureBody *body;  // owned; freed in closure_dealloc
};

// Anything but a Python error goes through a nanobind function, so that it becomes the same
// Python exception as when thrown from one (the registered translators included).
void translate_current_exception() {
    // Made once and kept for the life of the process (no release after the interpreter ends).
    static nb::handle rethrow = nb::cpp_function([](nb::capsule held) {
                                    std::rethrow_exception(*static_cast<std::exception_ptr *>(held.data()));
                                }).release();
    std::exception_ptr current = std::current_exception();
    try {
        rethrow(nb::capsule(&current));
    } catch (nb::python_error &e) {
        e.restore();
    }
}

PyObject *closure_vectorcall(PyObject *self, PyObject *const *, size_t nargsf, PyObject *kwnames) {
    if (PyVectorcall_NARGS(nargsf) != 0 || (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0)) {
        PyErr_SetString(PyExc_TypeError, "this callable takes no arguments");
        return nullptr;
    }
    try {
        nb::object result = reinterpret_cast<ClosureObject *>(self)->body->run();
        return (result.is_valid() ? result : nb::none()).release().ptr();
    } catch (nb::python_error &e) {
        e.restore();
    } catch (...) {
        translate_current_exception();
    }
    return nullptr;
}

void closure_dealloc(PyObject *self) {
    auto *c = reinterpret_cast<ClosureObject *>(self);
    std::unique_ptr<ClosureBody> body(c->body);  // releases what the body captured
    c->body = nullptr;
    body.reset();
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyTypeObject *closure_type() {
    static PyTypeObject *type = [] {
        static PyMemberDef members[] = {
            {"__vectorcalloffset__", T_PYSSIZET, offsetof(ClosureObject, vectorcall), READONLY, nullptr},
            {nullptr, 0, 0, 0, nullptr}};
        static PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(closure_dealloc)},
                                      {Py_tp_call, reinterpret_cast<void *>(PyVectorcall_Call)},
                                      {Py_tp_members, members},
                                      {0, nullptr}};
        static PyType_Spec spec = {"deskwand._Closure", sizeof(ClosureObject), 0,
                                   Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL, slots};
        PyObject *made = PyType_FromSpec(&spec);
        if (made == nullptr)
            throw nb::python_error();
        return reinterpret_cast<PyTypeObject *>(made);  // kept for the life of the process
    }();
    return type;
}

}  // namespace

nb::object make_closure_object(std::unique_ptr<ClosureBody> body) {
    PyTypeObject *type = closure_type();
    auto *c = PyObject_New(ClosureObject, type);
    if (c == nullptr)
        throw nb::python_error();
    c->vectorcall = closure_vectorcall;
    c->body = body.release();
    return nb::steal(reinterpret_cast<PyObject *>(c));
}

}  // namespace deskwand
