// Every shape type the overlay draws, described once: handle class, add_* method, canvas item, coordinates.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>

#include <nanobind/nanobind.h>

#include "overlay/tk/canvas_items.hpp"

namespace deskwand {
class ClassBuilder;
}

namespace deskwand::overlay {

namespace nb = nanobind;

// The values placing a shape as its add_* method takes them: Rect's corners, a round shape's
// centre and radius, a text's corner.
class Geometry {
public:
    static constexpr std::size_t max_size = 4;
    template <typename... Values>
        requires(std::is_constructible_v<nb::object, Values &&> && ...)
    explicit Geometry(Values &&...values)
        : values_{nb::object(std::forward<Values>(values))...}, size_(sizeof...(Values)) {
        static_assert(sizeof...(Values) <= max_size, "a geometry has at most Geometry::max_size values");
    }
    std::size_t size() const { return size_; }
    const nb::object &operator[](std::size_t i) const { return values_[i]; }
    const nb::object *begin() const { return values_.data(); }
    const nb::object *end() const { return values_.data() + size_; }

private:
    std::array<nb::object, max_size> values_;
    std::size_t size_ = 0;
};

// The options an add_* method takes: the colour of the shape's lines, their width and the
// colour inside (each left unset where the method has none; the item kind names each, see
// tk::PaintOptions), and the options of the shape type's own, as its draw function reads them.
struct Style {
    nb::object outline;
    nb::object width;
    nb::object fill;
    std::array<nb::object, 3> own{};
};

// One shape type. The class definitions (shapes.cpp), Overlay's add_* methods
// (overlay_class.cpp), the creation step (shape_creation.cpp), the colour and width setters
// of every handle (shapes.cpp) and the canvas item all read it. A new shape is one entry in
// the table of shape_types.cpp, beside the functions it names: its handle's methods and its
// add_* declaration (corner and round shapes reuse define_corner_handle and
// define_round_handle), its coordinate function where corners, a centred square or a point do
// not fit, and a draw function where one item with the paint options does not.
struct ShapeType {
    // The handle class, module.<class_name>, a subclass of _ShapeBase, and its own methods
    // (those that place and size it).
    const char *class_name;
    const char *class_doc;
    void (*define_handle)(ClassBuilder &cls, const ShapeType &type);
    // Whether the handle is made with the geometry after (overlay, item_id), as
    // Circle(overlay, item_id, cx, cy, r), or with none, as Rect(overlay, item_id).
    bool handle_keeps_geometry;

    // Overlay.<add_method>: `declare_add` adds it to the class with its signature and its
    // parameters (the geometry, then the style), its body calling add_shape.
    const char *add_method;
    void (*declare_add)(ClassBuilder &overlay, const ShapeType &type);
    // An outline that is false takes the fill colour (a point is then one disc).
    bool outline_defaults_to_fill;

    // The canvas item drawn (its kind names the options that carry the colours and the line
    // width), and its canvas coordinates for a geometry: `coords_count` numbers (even, two per
    // point), made through the overlay's _to_canvas / _rect_coords as attribute look-up finds
    // them (overrides apply).
    const tk::CanvasItemKind &canvas_item;
    std::size_t coords_count;
    nb::object (*canvas_coords)(nb::handle overlay, const Geometry &geometry);

    // Draws the shape on the GUI thread from its canvas coordinates (a tuple of coords_count)
    // and answers what the handle's _id becomes. Null: one item of canvas_item with the
    // style's paint options, its id answered.
    nb::object (*draw)(const ShapeType &type, nb::handle canvas, nb::handle coords, const Style &style) = nullptr;
    // What the colour and width setters configure, read when their step runs. Null: the
    // handle's _id.
    nb::object (*paint_target)(nb::handle shape) = nullptr;

    // The handle class as made by define_shapes; a replacement on the module that derives
    // from it is still this shape type.
    mutable PyObject *handle_class = nullptr;  // kept for the life of the process

    // class_name as an interned string, made on first use with the GIL held: the creation
    // step looks the class up on the module at every call, so a replacement takes effect.
    nb::handle class_name_object() const;
    mutable PyObject *class_name_interned = nullptr;  // kept for the life of the process
};

// In the order their classes are defined and their add_* methods appear on Overlay.
std::span<const ShapeType> shape_types();

// The shape type whose handle class `shape` is an instance of, or null (a _ShapeBase made
// directly, or a class of the caller's own).
const ShapeType *shape_type_of(nb::handle shape);

// An add_* method's body: posts the creation step to the GUI thread and waits for the new
// handle (shape_creation.cpp).
nb::object add_shape(const ShapeType &type, nb::object self, Geometry geometry, Style style);

}  // namespace deskwand::overlay
