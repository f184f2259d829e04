// Direct calls of Overlay's own methods when nothing overrides or shadows them.
#include "overlay/own_methods.hpp"

#include "python/interned.hpp"
#include "overlay/overlay_parts.hpp"

namespace deskwand::overlay {

using names::operator""_name;

namespace {

// The method objects of the Overlay class; kept for the life of the process, as the class is.
struct OwnMethods {
    PyObject *call = nullptr;
    PyObject *to_canvas = nullptr;
    PyObject *rect_coords = nullptr;
};

OwnMethods &own() {
    static OwnMethods methods;
    return methods;
}

// Whether self.<name> finds `original`: plain attribute look-up, the class's entry is it and
// the instance's __dict__ does not shadow it (the method is a non-data descriptor).
bool finds_own(nb::handle self, nb::handle name, PyObject *original) {
    if (original == nullptr)
        return false;
    PyTypeObject *type = Py_TYPE(self.ptr());
    if (type->tp_getattro != PyObject_GenericGetAttr)
        return false;
    return _PyType_Lookup(type, name.ptr()) == original && instance_entry(self, name) == nullptr;
}

PyObject *need_result_keyword() {
    static PyObject *const keywords = [] {
        PyObject *made = PyTuple_Pack(1, "need_result"_name.ptr());
        if (made == nullptr)
            throw nb::python_error();
        return made;  // kept for the life of the process, like the name in it
    }();
    return keywords;
}

}  // namespace

void remember_own_methods(nb::handle overlay_class) {
    nb::handle dict = reinterpret_cast<PyTypeObject *>(overlay_class.ptr())->tp_dict;
    own().call = PyDict_GetItemString(dict.ptr(), "_call");
    own().to_canvas = PyDict_GetItemString(dict.ptr(), "_to_canvas");
    own().rect_coords = PyDict_GetItemString(dict.ptr(), "_rect_coords");
    for (PyObject *method : {own().call, own().to_canvas, own().rect_coords})
        Py_XINCREF(method);
}

nb::object call_via_attr(nb::handle self, nb::handle fn, bool need_result) {
    nb::handle flag = need_result ? Py_True : Py_False;
    if (finds_own(self, "_call"_name, own().call))
        return call(self, fn, flag);
    if (!need_result)
        return invoke_method(self, "_call"_name, {fn});
    return invoke_method(self, "_call"_name, {fn, flag}, need_result_keyword());
}

nb::object to_canvas_via_attr(nb::handle self, nb::handle x, nb::handle y) {
    if (finds_own(self, "_to_canvas"_name, own().to_canvas))
        return to_canvas(self, x, y);
    return invoke_method(self, "_to_canvas"_name, {x, y});
}

nb::object rect_coords_via_attr(nb::handle self, nb::handle x1, nb::handle y1, nb::handle x2, nb::handle y2) {
    if (finds_own(self, "_rect_coords"_name, own().rect_coords))
        return rect_coords(self, x1, y1, x2, y2);
    return invoke_method(self, "_rect_coords"_name, {x1, y1, x2, y2});
}

}  // namespace deskwand::overlay
