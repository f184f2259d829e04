// Bounding-box reading, anchor points and the wheel's safe point, with the host's number rules.
#pragma once

#include <utility>

#include <nanobind/nanobind.h>

namespace deskwand::window {

namespace nb = nanobind;

// The four edges exactly as the caller's objects: ints of any size, floats, or anything else
// that supports the arithmetic (which is why nothing is converted to C numbers here).
struct Box {
    nb::object left, top, right, bottom;
};

// True when the type of `bbox` is named "Rect" (the name is compared, not the type).
bool is_rect_named(nb::handle bbox);

// `l, t, r, b = bbox`, with a "Rect"-named object read through its attributes first; the
// host's unpacking errors for anything that does not yield exactly four items.
Box unpack_box(nb::handle bbox);

// bbox[0] .. bbox[3] (further items ignored), with a "Rect"-named object read through its
// attributes first.
Box index_box(nb::handle bbox);

// Exactly four items by iteration, with the host's messages for every other shape.
Box unpack_four(nb::handle iterable);

// Which anchor names a method accepts: all thirteen, or the first nine only.
enum class AnchorNames { all, corners_and_edges };

// The point of the named anchor (name lower-cased by the host first); ValueError
// "Invalid position" when the name is not among `names`.
std::pair<nb::object, nb::object> anchor_point(const Box &box, nb::handle pos, AnchorNames names);

// value + bias, where a false bias (0, None, False, empty) counts as 0.
nb::object add_bias(const nb::object &value, nb::handle bias);

// The wheel's point along one axis: the centre, pushed 20 px in from the low edge for small
// boxes, then kept 5 px inside both edges (upper bound first).
nb::object safe_coordinate(const nb::object &low, const nb::object &high);

// (low + high) // 2, floor division as the host does it.
nb::object centre(const nb::object &low, const nb::object &high);

}  // namespace deskwand::window
