// Direct calls of Overlay's own methods when nothing overrides or shadows them.
#include "overlay/own_methods.hpp"

#include <cstddef>

#include "overlay/overlay_parts.hpp"
#include "python/interned.hpp"

namespace deskwand::overlay {

using names::operator""_name;

namespace {

// The method objects of the Overlay class, indexed by OverlayMethod; kept for the life of the
// process, as the class is.
PyObject *own_methods[3] = {};

nb::handle method_name(OverlayMethod method) {
    switch (method) {
    case OverlayMethod::call: return "_call"_name;
    case OverlayMethod::to_canvas: return "_to_canvas"_name;
    case OverlayMethod::rect_coords: return "_rect_coords"_name;
    }
    return {};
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
    PyObject *dict = reinterpret_cast<PyTypeObject *>(overlay_class.ptr())->tp_dict;
    for (OverlayMethod method : {OverlayMethod::call, OverlayMethod::to_canvas, OverlayMethod::rect_coords}) {
        PyObject *found = PyDict_GetItemWithError(dict, method_name(method).ptr());
        if (found == nullptr && PyErr_Occurred())
            throw nb::python_error();
        Py_XINCREF(found);
        own_methods[static_cast<std::size_t>(method)] = found;
    }
}

bool is_own_method(nb::handle self, OverlayMethod method) {
    PyObject *original = own_methods[static_cast<std::size_t>(method)];
    if (original == nullptr)
        return false;
    PyTypeObject *type = Py_TYPE(self.ptr());
    if (type->tp_getattro != PyObject_GenericGetAttr)
        return false;
    // A method is a non-data descriptor: an instance entry of the same name comes first.
    nb::handle name = method_name(method);
    return _PyType_Lookup(type, name.ptr()) == original && instance_entry(self, name) == nullptr;
}

nb::object call_via_attr(nb::handle self, nb::handle fn, bool need_result) {
    nb::handle flag = need_result ? Py_True : Py_False;
    if (is_own_method(self, OverlayMethod::call))
        return call(self, fn, flag);
    if (!need_result)
        return invoke_method(self, "_call"_name, {fn});
    return invoke_method(self, "_call"_name, {fn, flag}, need_result_keyword());
}

nb::object to_canvas_via_attr(nb::handle self, nb::handle x, nb::handle y) {
    if (is_own_method(self, OverlayMethod::to_canvas))
        return to_canvas(self, x, y);
    return invoke_method(self, "_to_canvas"_name, {x, y});
}

nb::object rect_coords_via_attr(nb::handle self, nb::handle x1, nb::handle y1, nb::handle x2, nb::handle y2) {
    if (is_own_method(self, OverlayMethod::rect_coords))
        return rect_coords(self, x1, y1, x2, y2);
    return invoke_method(self, "_rect_coords"_name, {x1, y1, x2, y2});
}

}  // namespace deskwand::overlay
