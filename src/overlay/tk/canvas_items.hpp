// Canvas items made with one interpreter call wherever tkinter's own create_<kind> would do just that.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include <nanobind/nanobind.h>

namespace deskwand::tk {

namespace nb = nanobind;

// The name of an item option ("outline", "arrow", ...), as tkinter takes it as a keyword and as
// Tk takes it ("-outline"). Constant-initialised; the two strings are interned on first use
// with the GIL held and kept for the life of the process.
class OptionName {
public:
    explicit constexpr OptionName(const char *name) : name_(name) {}
    const char *name() const { return name_; }
    nb::handle keyword() const;  // "outline"
    nb::handle tk_flag() const;  // "-outline"

private:
    const char *name_;
    mutable PyObject *keyword_ = nullptr;
    mutable PyObject *flag_ = nullptr;
};

extern const OptionName outline_option;
extern const OptionName fill_option;
extern const OptionName width_option;

// The options an item is made with, in the order given (tkinter passes keyword options on in
// their order).
class ItemOptions {
public:
    static constexpr std::size_t max_size = 8;
    // Adds `value` under `name`; a null name (an option the item kind does not have) or an
    // unset value adds nothing.
    ItemOptions &add(const OptionName *name, nb::object value);
    std::size_t size() const { return size_; }
    const OptionName &name(std::size_t i) const { return *names_[i]; }
    const nb::object &value(std::size_t i) const { return values_[i]; }
    nb::dict as_keywords() const;

private:
    std::array<const OptionName *, max_size> names_{};
    std::array<nb::object, max_size> values_;
    std::size_t size_ = 0;
};

// Which of an item kind's options carry what every shape has: the colour of its lines (a
// rectangle's outline, a line's own colour), the colour inside it, the width of its lines.
// Null where the kind has no such option: a line has no inside, a text has no outline, and a
// text's "width" is its wrap length, not a line width.
struct PaintOptions {
    const OptionName *line_colour;
    const OptionName *inside_colour;
    const OptionName *line_width;
};

// Those of rectangles and ovals: "outline", "fill" and "width".
inline constexpr PaintOptions outlined_paint{&outline_option, &fill_option, &width_option};

// One kind of canvas item ("rectangle", "oval", "line", "text", ...) as tkinter's
// Canvas.create_<kind> makes it, from its coordinates (any even count) and options. Made once
// per kind and kept for the life of the process; used on a GUI thread with the GIL held.
class CanvasItemKind {
public:
    // `kind` is Tk's item type; the text must outlive the object (a string literal).
    CanvasItemKind(const char *kind, PaintOptions paint);
    ~CanvasItemKind();
    CanvasItemKind(const CanvasItemKind &) = delete;
    CanvasItemKind &operator=(const CanvasItemKind &) = delete;

    const char *kind() const { return kind_; }
    const PaintOptions &paint() const { return paint_; }

    // The paint options for a line colour, a width and an inside colour, in that order, each
    // under the kind's own name and left out where the kind has none (or the value is unset).
    ItemOptions paint_options(nb::object line_colour, nb::object width, nb::object inside_colour) const;

    // canvas.create_<kind>(*coords, **options): the new item's id. `coords` is a tuple.
    nb::object create(nb::handle canvas, nb::handle coords, const ItemOptions &options) const;

private:
    bool direct_applies(nb::handle canvas, nb::handle coords, const ItemOptions &options) const;

    const char *kind_;
    PaintOptions paint_;
    std::string method_;    // create_<kind>
    std::string qualname_;  // Canvas.create_<kind>
    // Made on first use with the GIL held; a cache, hence mutable.
    mutable nb::handle kind_name_;    // interned, kept for the life of the process
    mutable nb::handle method_name_;  // interned, kept for the life of the process
    mutable nb::object verified_;     // tkinter's create_<kind>, once checked
};

}  // namespace deskwand::tk
