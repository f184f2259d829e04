// The native callable type behind every public function and method of the module.
#include "python/described_function.hpp"

#include "python/host.hpp"

#include <structmember.h>

namespace deskwand {

namespace {

// vectorcall must come right after the object header, and CPython finds it, and dict, through the
// offsets published in described_members; dict gives instances attribute storage.
struct DescribedFunction {
    PyObject_HEAD vectorcallfunc vectorcall;
    PyObject *target;
    PyObject *name;
    PyObject *qualname;
    PyObject *module;
    PyObject *doc;
    PyObject *signature_text;
    // Null until the first __signature__ read or explained call; get_signature fills it.
    PyObject *signature;  // built lazily from signature_text
    PyObject *dict;
};

// Set once by register_described_function_type; describe uses it, so registration must come first.
PyTypeObject *described_type = nullptr;

PyObject *get_signature(PyObject *self, void *);

// A call that nanobind could not match to the parameters: say what was wrong the way Python
// does for a `def` ("click() missing a required argument: 'y'") by binding the arguments to
// the declared signature. Type mismatches of well-formed calls keep nanobind's message.
void explain_bad_call(DescribedFunction *f, PyObject *const *args, size_t nargsf, PyObject *kwnames) {
    // The pending error is taken out so Python calls can run; restore hands it back untouched.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    nb::object original_type = nb::steal(type), original = nb::steal(value), original_tb = nb::steal(traceback);
    auto restore = [&] {
        PyErr_Restore(original_type.release().ptr(), original.release().ptr(), original_tb.release().ptr());
    };
    try {
        // Only nanobind's no-matching-overload message is rewritten; a TypeError raised inside the
        // bound code keeps its own message.
        if (PyUnicode_Contains(nb::str(original).ptr(), nb::str("incompatible function arguments").ptr()) != 1)
            return restore();
        // Rebuilds Python arguments from the vectorcall layout, where keyword values follow the
        // positional ones in args, named by kwnames.
        Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
        nb::tuple positional = nb::steal<nb::tuple>(PyTuple_New(nargs));
        for (Py_ssize_t i = 0; i < nargs; ++i)
            PyTuple_SET_ITEM(positional.ptr(), i, nb::borrow(args[i]).release().ptr());
        nb::dict keywords;
        if (kwnames != nullptr)
            for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kwnames); ++i)
                keywords[nb::handle(PyTuple_GET_ITEM(kwnames, i))] = nb::handle(args[nargs + i]);
        // get_signature returns a new reference, or null with an error set, which is turned into
        // an exception and lands in the outer catch.
        nb::object signature = nb::steal(get_signature(reinterpret_cast<PyObject *>(f), nullptr));
        if (!signature.is_valid())
            throw nb::python_error();
        try {
            // If binding succeeds, the call had the right shape and failed on types, so nanobind's
            // message is restored.
            signature.attr("bind")(*positional, **keywords);
        } catch (nb::python_error &e) {
            // Any error other than TypeError from bind goes to the outer handler, which keeps the
            // original error.
            if (!e.matches(PyExc_TypeError))
                throw;
            // Prefixes bind's message with the function name, e.g. "click() missing a required
            // argument: 'y'"; the fetched original is released when its holders go out of scope.
            nb::str message = nb::str("{}() {}").format(nb::handle(f->name), e.value());
            PyErr_SetObject(PyExc_TypeError, message.ptr());
            return;
        }
        restore();
    } catch (nb::python_error &) {
        restore();  // the explanation failed; the original error stands
    }
}

PyObject *described_vectorcall(PyObject *self, PyObject *const *args, size_t nargsf, PyObject *kwnames) {
    auto *f = reinterpret_cast<DescribedFunction *>(self);
    // Arguments go to the target unchanged; only a failed call is looked at further.
    PyObject *result = PyObject_Vectorcall(f->target, args, nargsf, kwnames);
    if (result == nullptr && PyErr_ExceptionMatches(PyExc_TypeError))
        explain_bad_call(f, args, nargsf, kwnames);
    return result;
}

void described_dealloc(PyObject *self) {
    auto *f = reinterpret_cast<DescribedFunction *>(self);
    // Untracked first so the collector never visits a half-cleared object.
    PyObject_GC_UnTrack(self);
    Py_CLEAR(f->target);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    Py_CLEAR(f->module);
    Py_CLEAR(f->doc);
    Py_CLEAR(f->signature_text);
    Py_CLEAR(f->signature);
    Py_CLEAR(f->dict);
    PyTypeObject *tp = Py_TYPE(self);
    tp->tp_free(self);
    // Drops the reference to the heap type taken in describe.
    Py_DECREF(tp);
}

int described_traverse(PyObject *self, visitproc visit, void *arg) {
    auto *f = reinterpret_cast<DescribedFunction *>(self);
    // The type is visited as heap-type instances require; only target, signature and dict are
    // visited, and described_clear empties the same three.
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(f->target);
    Py_VISIT(f->signature);
    Py_VISIT(f->dict);
    return 0;
}

int described_clear(PyObject *self) {
    auto *f = reinterpret_cast<DescribedFunction *>(self);
    Py_CLEAR(f->target);
    Py_CLEAR(f->signature);
    Py_CLEAR(f->dict);
    return 0;
}

// Binds like a Python function: looked up on an instance it becomes a bound method.
PyObject *described_descr_get(PyObject *self, PyObject *obj, PyObject *) {
    if (obj == nullptr || obj == Py_None) {
        Py_INCREF(self);
        return self;
    }
    return PyMethod_New(self, obj);
}

// Builds the inspect.Signature by compiling an empty `def` with the declared parameter list,
// so defaults and annotations are the very objects Python itself would make for that text.
PyObject *build_signature(DescribedFunction *f) {
    // Makes sure the GIL is held while Python code runs.
    nb::gil_scoped_acquire guard;
    try {
        nb::dict ns;
        // The module's own names resolve too (as `-> Overlay` does in the module's source).
        ns.attr("update")(module_object().attr("__dict__"));
        nb::module_ typing = nb::module_::import_("typing");
        for (const char *n : {"Literal", "Optional", "Tuple", "Callable"})
            ns[n] = typing.attr(n);
        ns["__builtins__"] = nb::module_::import_("builtins");
        nb::str text = nb::borrow<nb::str>(f->signature_text);
        // For the text "(self, x: int = 0)" the source is "def _stub(self, x: int = 0): pass".
        nb::object source = nb::str("def _stub{}: pass\n").attr("format")(text);
        nb::object code = nb::module_::import_("builtins").attr("compile")(source, "<signature>", "exec");
        nb::module_::import_("builtins").attr("exec")(code, ns);
        nb::object sig = nb::module_::import_("inspect").attr("signature")(ns["_stub"]);
        return sig.release().ptr();
    } catch (nb::python_error &e) {
        e.restore();
        return nullptr;
    }
}

PyObject *get_signature(PyObject *self, void *) {
    auto *f = reinterpret_cast<DescribedFunction *>(self);
    // Building runs imports and exec, which can reach this getter again; the recheck keeps
    // whichever signature was stored first and drops the other.
    if (f->signature == nullptr) {
        PyObject *sig = build_signature(f);
        if (sig == nullptr)
            return nullptr;
        if (f->signature == nullptr)
            f->signature = sig;
        else
            Py_DECREF(sig);
    }
    Py_INCREF(f->signature);
    return f->signature;
}

// Returns a new reference, as a getter must.
PyObject *get_field(PyObject *value) {
    Py_INCREF(value);
    return value;
}

PyObject *get_doc(PyObject *self, void *) { return get_field(reinterpret_cast<DescribedFunction *>(self)->doc); }
PyObject *get_name(PyObject *self, void *) { return get_field(reinterpret_cast<DescribedFunction *>(self)->name); }
PyObject *get_qualname(PyObject *self, void *) {
    return get_field(reinterpret_cast<DescribedFunction *>(self)->qualname);
}
PyObject *get_module(PyObject *self, void *) { return get_field(reinterpret_cast<DescribedFunction *>(self)->module); }

// The declared parameter list as text, with the signature's own annotations and defaults.
PyObject *get_text_signature(PyObject *self, void *) {
    return get_field(reinterpret_cast<DescribedFunction *>(self)->signature_text);
}

// Deleting (value null) and non-string values are both rejected with TypeError.
int set_str_field(PyObject **slot, PyObject *value, const char *what) {
    if (value == nullptr || !PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be set to a string object", what);
        return -1;
    }
    Py_INCREF(value);
    Py_SETREF(*slot, value);
    return 0;
}

// Deleting __doc__ sets it to None instead of failing.
int set_doc(PyObject *self, PyObject *value, void *) {
    auto *f = reinterpret_cast<DescribedFunction *>(self);
    PyObject *v = value ? value : Py_None;
    Py_INCREF(v);
    Py_SETREF(f->doc, v);
    return 0;
}
int set_name(PyObject *self, PyObject *value, void *) {
    return set_str_field(&reinterpret_cast<DescribedFunction *>(self)->name, value, "__name__");
}
int set_qualname(PyObject *self, PyObject *value, void *) {
    return set_str_field(&reinterpret_cast<DescribedFunction *>(self)->qualname, value, "__qualname__");
}

PyObject *described_repr(PyObject *self) {
    auto *f = reinterpret_cast<DescribedFunction *>(self);
    // %U needs a str object; set_qualname only stores strings.
    return PyUnicode_FromFormat("<function %U>", f->qualname);
}

// __module__, __signature__ and __deskwand_signature__ have no setter, so they are read-only.
PyGetSetDef described_getset[] = {
    {"__doc__", get_doc, set_doc, nullptr, nullptr},
    {"__name__", get_name, set_name, nullptr, nullptr},
    {"__qualname__", get_qualname, set_qualname, nullptr, nullptr},
    {"__module__", get_module, nullptr, nullptr, nullptr},
    {"__signature__", get_signature, nullptr, nullptr, nullptr},
    {"__deskwand_signature__", get_text_signature, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// For a type made from a spec, CPython reads these two member offsets to find the instance dict
// and the vectorcall slot.
PyMemberDef described_members[] = {
    {"__dictoffset__", T_PYSSIZET, offsetof(DescribedFunction, dict), READONLY, nullptr},
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(DescribedFunction, vectorcall), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot described_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(described_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(described_traverse)},
    {Py_tp_clear, reinterpret_cast<void *>(described_clear)},
    {Py_tp_descr_get, reinterpret_cast<void *>(described_descr_get)},
    {Py_tp_call, reinterpret_cast<void *>(PyVectorcall_Call)},
    {Py_tp_getset, described_getset},
    {Py_tp_members, described_members},
    {Py_tp_repr, reinterpret_cast<void *>(described_repr)},
    {0, nullptr},
};

// METHOD_DESCRIPTOR lets CPython call a method with the instance as first argument without making
// a bound method; HAVE_GC matches the traverse and clear slots.
PyType_Spec described_spec = {
    "deskwand.function",
    sizeof(DescribedFunction),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR,
    described_slots,
};

}  // namespace

// Repeated calls do nothing; the module argument is unused, and the type is not added to the
// module.
void register_described_function_type(nb::module_ &) {
    if (described_type != nullptr)
        return;
    PyObject *tp = PyType_FromSpec(&described_spec);
    if (tp == nullptr)
        throw nb::python_error();
    described_type = reinterpret_cast<PyTypeObject *>(tp);  // kept for the process lifetime
}

nb::object describe(nb::object target, const Described &how) {
    auto *f = PyObject_GC_New(DescribedFunction, described_type);
    if (f == nullptr)
        throw nb::python_error();
    // Each instance holds a reference to its heap type, released in described_dealloc.
    Py_INCREF(described_type);
    f->vectorcall = described_vectorcall;
    // The function takes over target's reference.
    f->target = target.release().ptr();
    f->name = nb::str(how.name).release().ptr();
    // Without a qualname the plain name is used, and without a module, "deskwand".
    f->qualname = nb::str(how.qualname ? how.qualname : how.name).release().ptr();
    f->module = nb::str(how.module ? how.module : "deskwand").release().ptr();
    f->doc = how.doc ? nb::str(how.doc).release().ptr() : nb::none().release().ptr();
    f->signature_text = nb::str(how.signature).release().ptr();
    f->signature = nullptr;
    f->dict = nullptr;
    // Tracked only after every field is set, since described_traverse reads them.
    PyObject_GC_Track(reinterpret_cast<PyObject *>(f));
    return nb::steal(reinterpret_cast<PyObject *>(f));
}

}  // namespace deskwand
