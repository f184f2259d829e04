// Bounding boxes, anchors and safe points computed with the host's own number operations.
#include "window/bbox_anchor.hpp"
#include "python/raise.hpp"
#include "python/truth.hpp"

#include <array>
#include <cstring>
#include <string>

namespace deskwand::window {

namespace {

nb::object rect_attributes(nb::handle rect) {
    // Read in the order left, top, right, bottom, so a missing one fails at its turn.
    nb::object left = rect.attr("left");
    nb::object top = rect.attr("top");
    nb::object right = rect.attr("right");
    nb::object bottom = rect.attr("bottom");
    return nb::make_tuple(left, top, right, bottom);
}

enum class Coordinate { left, top, right, bottom, centre_x, centre_y };

// An anchor names the coordinate to take on each axis; centre_x and centre_y are computed from the
// box when they are looked up.
struct Anchor {
    const char *name;
    Coordinate x;
    Coordinate y;
};

// In lookup order; the last four are known to hover_by_bbox only.
constexpr std::array<Anchor, 13> anchors{{
    {"center", Coordinate::centre_x, Coordinate::centre_y},
    {"top", Coordinate::centre_x, Coordinate::top},
    {"bottom", Coordinate::centre_x, Coordinate::bottom},
    {"right", Coordinate::right, Coordinate::centre_y},
    {"left", Coordinate::left, Coordinate::centre_y},
    {"lefttop", Coordinate::left, Coordinate::top},
    {"leftbottom", Coordinate::left, Coordinate::bottom},
    {"righttop", Coordinate::right, Coordinate::top},
    {"rightbottom", Coordinate::right, Coordinate::bottom},
    {"rightcenter", Coordinate::right, Coordinate::centre_y},
    {"leftcenter", Coordinate::left, Coordinate::centre_y},
    {"topcenter", Coordinate::centre_x, Coordinate::top},
    {"bottomcenter", Coordinate::centre_x, Coordinate::bottom},
}};
// click_by_bbox accepts only the first nine names; the last four aliases are matched only with
// AnchorNames::all.
constexpr std::size_t click_anchor_count = 9;

nb::object coordinate(const Box &box, Coordinate which) {
    switch (which) {
    case Coordinate::left: return box.left;
    case Coordinate::top: return box.top;
    case Coordinate::right: return box.right;
    case Coordinate::bottom: return box.bottom;
    case Coordinate::centre_x: return centre(box.left, box.right);
    case Coordinate::centre_y: return centre(box.top, box.bottom);
    }
    // Reached only for a Coordinate value outside the six listed cases.
    return nb::none();
}

// min() and max() of two as the host's builtins decide them: the first wins ties.
nb::object host_min(const nb::object &a, const nb::object &b) { return b < a ? b : a; }
nb::object host_max(const nb::object &a, const nb::object &b) { return b > a ? b : a; }

}  // namespace

bool is_rect_named(nb::handle bbox) {
    // tp_name of a type defined in C can carry a module prefix, such as "pkg.Rect", so the type's
    // __name__ is compared as well.
    return std::strcmp(Py_TYPE(bbox.ptr())->tp_name, "Rect") == 0 ||
           nb::handle(reinterpret_cast<PyObject *>(Py_TYPE(bbox.ptr()))).attr("__name__").equal(nb::str("Rect"));
}

Box unpack_four(nb::handle iterable) {
    PyObject *raw_iter = PyObject_GetIter(iterable.ptr());
    if (raw_iter == nullptr) {
        PyTypeObject *type = Py_TYPE(iterable.ptr());
        // The TypeError is reworded into the host's unpacking message only for objects with
        // neither __iter__ nor the sequence protocol; a TypeError raised inside an __iter__ passes
        // through unchanged.
        if (PyErr_ExceptionMatches(PyExc_TypeError) && type->tp_iter == nullptr && !PySequence_Check(iterable.ptr())) {
            PyErr_Clear();
            raise(PyExc_TypeError,
                  "cannot unpack non-iterable " + std::string(type->tp_name).substr(0, 200) + " object");
        }
        throw nb::python_error();
    }
    nb::object iter = nb::steal(raw_iter);
    std::array<nb::object, 4> items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        PyObject *item = PyIter_Next(iter.ptr());
        if (item == nullptr) {
            if (PyErr_Occurred())
                throw nb::python_error();
            // `i` is the number of items received so far: a three-item list gives "expected 4, got
            // 3".
            raise(PyExc_ValueError, "not enough values to unpack (expected 4, got %zu)", i);
        }
        items[i] = nb::steal(item);
    }
    // One more item is pulled to detect excess, so a five-item sequence fails; from a generator,
    // this consumes its fifth item.
    PyObject *extra = PyIter_Next(iter.ptr());
    if (extra != nullptr) {
        Py_DECREF(extra);
        raise(PyExc_ValueError, "too many values to unpack (expected 4)");
    }
    // PyIter_Next returns null both at the end and on an error, so the error indicator decides
    // which happened.
    if (PyErr_Occurred())
        throw nb::python_error();
    return Box{items[0], items[1], items[2], items[3]};
}

Box unpack_box(nb::handle bbox) {
    if (is_rect_named(bbox))
        return unpack_four(rect_attributes(bbox));
    return unpack_four(bbox);
}

Box index_box(nb::handle bbox) {
    nb::object source = is_rect_named(bbox) ? rect_attributes(bbox) : nb::borrow(bbox);
    // Indexing only reads items 0 to 3, so a longer sequence is accepted, and a shorter one fails
    // with the host's own IndexError.
    return Box{source[0], source[1], source[2], source[3]};
}

// Floor division rounds toward negative infinity, unlike C++ division: (3 + 8) // 2 is 5, and (-3
// + 0) // 2 is -2.
nb::object centre(const nb::object &low, const nb::object &high) { return (low + high).floor_div(nb::int_(2)); }

std::pair<nb::object, nb::object> anchor_point(const Box &box, nb::handle pos, AnchorNames names) {
    nb::object lowered = pos.attr("lower")();
    std::size_t known = names == AnchorNames::all ? anchors.size() : click_anchor_count;
    // Names are compared after lowering, in table order, so "Center" matches the first entry.
    for (std::size_t i = 0; i < known; ++i) {
        if (lowered.equal(nb::str(anchors[i].name))) {
            nb::object x = coordinate(box, anchors[i].x);
            nb::object y = coordinate(box, anchors[i].y);
            return {x, y};
        }
    }
    raise(PyExc_ValueError, "Invalid position");
}

nb::object add_bias(const nb::object &value, nb::handle bias) {
    // A false bias such as None or 0 still goes through the host's addition with 0, so a float
    // value stays a float.
    return value + (truth(bias) ? nb::borrow(bias) : nb::object(nb::int_(0)));
}

nb::object safe_coordinate(const nb::object &low, const nb::object &high) {
    nb::object middle = centre(low, high);
    // low 100, high 110: middle 105 is only 5 past low, so 120 is wanted; then min(105, 120) is
    // 105 and max(105, 105) is 105.
    nb::object wanted = (middle - low) < nb::int_(20) ? nb::object(low + nb::int_(20)) : middle;
    // The upper bound is applied first, so for a box under 10 px the lower bound wins: low 100,
    // high 104 gives 105.
    return host_max(low + nb::int_(5), host_min(high - nb::int_(5), wanted));
}

}  // namespace deskwand::window
