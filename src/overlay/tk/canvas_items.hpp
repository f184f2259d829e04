// Canvas items made with one interpreter call wherever tkinter's own create_<kind> would do just that.
#pragma once

#include <string>

#include <nanobind/nanobind.h>

namespace deskwand::tk {

namespace nb = nanobind;

// One kind of canvas item ("rectangle", "oval", "polygon", ...) as tkinter's
// Canvas.create_<kind> makes it, from its coordinates and its -outline, -width and -fill
// options. Made once per kind and kept for the life of the process; used on a GUI thread with
// the GIL held.
class CanvasItemKind {
public:
    // `kind` is Tk's item type; the text must outlive the object (a string literal).
    explicit CanvasItemKind(const char *kind);
    ~CanvasItemKind();
    CanvasItemKind(const CanvasItemKind &) = delete;
    CanvasItemKind &operator=(const CanvasItemKind &) = delete;

    const char *kind() const { return kind_; }

    // canvas.create_<kind>(*coords, outline=outline, width=width, fill=fill): the new item's id.
    // `coords` is a tuple.
    nb::object create(nb::handle canvas, nb::handle coords, nb::handle outline, nb::handle width,
                      nb::handle fill) const;

private:
    bool direct_applies(nb::handle canvas, nb::handle coords, nb::handle outline, nb::handle width,
                        nb::handle fill) const;

    const char *kind_;
    std::string method_;    // create_<kind>
    std::string qualname_;  // Canvas.create_<kind>
    // Made on first use with the GIL held; a cache, hence mutable.
    mutable nb::handle kind_name_;    // interned, kept for the life of the process
    mutable nb::handle method_name_;  // interned, kept for the life of the process
    mutable nb::object verified_;     // tkinter's create_<kind>, once checked
};

}  // namespace deskwand::tk
