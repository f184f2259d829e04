// Creating canvas items: tkinter's create_<kind>, or the one interpreter call it comes down to.
#include "overlay/tk/canvas_items.hpp"

#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "python/host.hpp"
#include "python/interned.hpp"

namespace deskwand::tk {

using names::operator""_name;

namespace {

nb::object tkinter() { return module_attr("tk"_name); }

nb::handle interned(const std::string &text) {
    PyObject *made = PyUnicode_InternFromString(text.c_str());
    if (made == nullptr)
        throw nb::python_error();
    return made;  // kept for the life of the process, as the interpreter keeps its interned names
}

// A plain function of tkinter's own, not a wrapper around one.
bool tkinter_function(nb::handle method, const char *qualname) {
    if (!PyFunction_Check(method.ptr()) || nb::hasattr(method, "__wrapped__"))
        return false;
    return nb::str(nb::getattr(method, "__module__", nb::none())).equal(nb::str("tkinter")) &&
           nb::str(nb::getattr(method, "__qualname__", nb::none())).equal(nb::str(qualname));
}

// Whether canvas.<name> is tkinter's method `qualname` bound to the canvas. With plain
// attribute look-up (checked by the caller) it finds the canvas's own __dict__ entry first,
// else the class's function: tkinter's own and not shadowed is the answer. `verified` keeps
// the function once checked.
bool finds_tkinter_method(nb::handle canvas, nb::handle type, nb::handle name, const char *qualname,
                          nb::object &verified) {
    if (instance_entry(canvas, name) != nullptr)
        return false;
    nb::object method = type.attr(name);
    if (method.is(verified))
        return true;
    if (!tkinter_function(method, qualname))
        return false;
    verified = method;
    return true;
}

// Canvas._create and Misc._options, the steps every create_<kind> comes down to.
struct SharedSteps {
    ~SharedSteps() {
        // Static destruction may run after the interpreter is gone: let go without releasing.
        create.release();
        options.release();
    }
    nb::object create;
    nb::object options;
};

SharedSteps &shared_steps() {
    static SharedSteps steps;
    return steps;
}

bool plain_number(nb::handle v) { return PyLong_CheckExact(v.ptr()) || PyFloat_CheckExact(v.ptr()); }

// The most coordinates the one-call path passes; an item with more goes through tkinter.
constexpr std::size_t direct_coords_limit = 16;

nb::handle interned_once(PyObject *&slot, const std::string &text) {
    if (slot == nullptr)
        slot = interned(text).ptr();
    return slot;
}

}  // namespace

const OptionName outline_option("outline");
const OptionName fill_option("fill");
const OptionName width_option("width");

nb::handle OptionName::keyword() const { return interned_once(keyword_, name_); }

nb::handle OptionName::tk_flag() const { return interned_once(flag_, std::string("-") + name_); }

ItemOptions &ItemOptions::add(const OptionName *name, nb::object value) {
    if (name == nullptr || !value.is_valid())
        return *this;
    if (size_ == max_size)
        throw std::logic_error("more item options than ItemOptions::max_size");
    names_[size_] = name;
    values_[size_] = std::move(value);
    ++size_;
    return *this;
}

nb::dict ItemOptions::as_keywords() const {
    nb::dict kw;
    for (std::size_t i = 0; i < size_; ++i)
        kw[names_[i]->keyword()] = values_[i];
    return kw;
}

CanvasItemKind::CanvasItemKind(const char *kind, PaintOptions paint)
    : kind_(kind), paint_(paint), method_(std::string("create_") + kind),
      qualname_(std::string("Canvas.create_") + kind) {}

ItemOptions CanvasItemKind::paint_options(nb::object line_colour, nb::object width, nb::object inside_colour) const {
    ItemOptions options;
    options.add(paint_.line_colour, std::move(line_colour))
        .add(paint_.line_width, std::move(width))
        .add(paint_.inside_colour, std::move(inside_colour));
    return options;
}

CanvasItemKind::~CanvasItemKind() {
    // Static destruction may run after the interpreter is gone: let go without releasing.
    verified_.release();
}

// tkinter's create_<kind> comes down to one interpreter call,
//   canvas.tk.getint(canvas.tk.call(canvas._w, "create", kind, *coords, "-outline", outline, ...)),
// after Python-level steps (flattening the coordinates, merging and converting the options)
// that cost more than the call itself and change nothing for plain numbers and strings. With
// such values and tkinter's own methods in place that call is made directly; anything else
// (tuples, None, callables, subclasses, a canvas or class whose methods were replaced) goes
// through tkinter.
bool CanvasItemKind::direct_applies(nb::handle canvas, nb::handle coords, const ItemOptions &options) const {
    if (!PyTuple_CheckExact(coords.ptr()) ||
        static_cast<std::size_t>(PyTuple_GET_SIZE(coords.ptr())) > direct_coords_limit)
        return false;
    for (nb::handle v : nb::borrow<nb::tuple>(coords))
        if (!plain_number(v))
            return false;
    for (std::size_t i = 0; i < options.size(); ++i)
        if (!PyUnicode_CheckExact(options.value(i).ptr()) && !plain_number(options.value(i)))
            return false;
    nb::handle type = canvas.type();
    if (!type.is(tkinter().attr("Canvas"_name)))
        return false;
    if (reinterpret_cast<PyTypeObject *>(type.ptr())->tp_getattro != PyObject_GenericGetAttr)
        return false;
    if (!method_name_.is_valid())
        method_name_ = interned(method_);
    SharedSteps &steps = shared_steps();
    return finds_tkinter_method(canvas, type, method_name_, qualname_.c_str(), verified_) &&
           finds_tkinter_method(canvas, type, "_create"_name, "Canvas._create", steps.create) &&
           finds_tkinter_method(canvas, type, "_options"_name, "Misc._options", steps.options);
}

nb::object CanvasItemKind::create(nb::handle canvas, nb::handle coords, const ItemOptions &options) const {
    if (!direct_applies(canvas, coords, options)) {
        nb::object method = canvas.attr(method_.c_str());
        return method(*coords, **options.as_keywords());
    }
    if (!kind_name_.is_valid())
        kind_name_ = interned(kind_);
    nb::object interp = canvas.attr("tk"_name);
    nb::object path = canvas.attr("_w"_name);
    PyObject *argv[4 + direct_coords_limit + 2 * ItemOptions::max_size];
    std::size_t n = 0;
    for (nb::handle part : std::initializer_list<nb::handle>{interp, path, "create"_name, kind_name_})
        argv[n++] = part.ptr();
    for (nb::handle v : nb::borrow<nb::tuple>(coords))
        argv[n++] = v.ptr();
    for (std::size_t i = 0; i < options.size(); ++i) {
        argv[n++] = options.name(i).tk_flag().ptr();
        argv[n++] = options.value(i).ptr();
    }
    nb::object id = nb::steal(PyObject_VectorcallMethod("call"_name.ptr(), argv, n, nullptr));
    if (!id.is_valid())
        throw nb::python_error();
    return invoke_method(interp, "getint"_name, {id});
}

}  // namespace deskwand::tk
