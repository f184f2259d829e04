// hover_by_bbox and click_by_bbox of Win32: aim at a named anchor of a screen rectangle.
#include "python/truth.hpp"
#include "window/bbox_anchor.hpp"
#include "window/win32_parts.hpp"

namespace deskwand::window {

namespace {

// Everything that can fail about the box, the anchor or the offsets fails here, before any
// input is sent or the window is activated.
std::pair<nb::object, nb::object> aimed_point(nb::handle bbox, nb::handle pos, nb::handle xbias, nb::handle ybias,
                                              AnchorNames names) {
    // unpack_box is the strict reader, so a box that does not have exactly four items fails here.
    Box box = unpack_box(bbox);
    auto [x, y] = anchor_point(box, pos, names);
    // The biases are added after the anchor is chosen, so they shift whichever point the name
    // selects.
    nb::object biased_x = add_bias(x, xbias);
    nb::object biased_y = add_bias(y, ybias);
    return {biased_x, biased_y};
}

void hover_by_bbox(nb::handle self, nb::handle bbox, nb::handle pos, nb::handle xbias, nb::handle ybias) {
    // hover accepts all thirteen anchor names, more than the five listed in the signature.
    auto [x, y] = aimed_point(bbox, pos, xbias, ybias, AnchorNames::all);
    // hover is called only after aimed_point succeeds, so a bad box, name or bias moves nothing.
    self.attr("hover")(x, y);
}

void click_by_bbox(nb::handle self, nb::handle bbox, nb::handle pos, nb::handle button, nb::handle double_click,
                   nb::handle xbias, nb::handle ybias, nb::handle activate, nb::handle move) {
    // click is limited to the first nine anchor names, and all checks run before any click or
    // activation.
    auto [x, y] = aimed_point(bbox, pos, xbias, ybias, AnchorNames::corners_and_edges);
    // The button is click's to validate, so a double click never looks at it.
    if (truth(double_click))
        self.attr("double_click")(x, y, activate, nb::arg("move") = move);
    else
        self.attr("click")(x, y, button, activate, nb::arg("move") = move);
}

}  // namespace

// Every argument is declared with .none(), so None reaches the C++ code: a None bias counts as 0,
// while a None pos fails when .lower() is called on it.
void add_bbox_methods(ClassBuilder &win32) {
    win32.method(
        "hover_by_bbox",
        "(self, bbox, pos: Literal['center', 'top', 'bottom', 'right', 'left'] = 'center', "
        "xbias: int = 0, ybias: int = 0)",
        "\n" DESKWAND_DOC_LINE(
            "Move the mouse to the specified position relative to the bounding box.") "\n" DESKWAND_DOC_LINE("Args:")
            DESKWAND_ARG_LINE("bbox: The bounding box (left, top, right, bottom).")
                DESKWAND_ARG_LINE("pos: The position to move to. Default is \"center\".")
                    DESKWAND_ARG_LINE("xbias: The x-coordinate bias. Default is 0.")
                        DESKWAND_ARG_LINE("ybias: The y-coordinate bias. Default is 0.") "        ",
        hover_by_bbox, nb::arg("self"), nb::arg("bbox").none(), nb::arg("pos").none() = "center",
        nb::arg("xbias").none() = 0, nb::arg("ybias").none() = 0);
    // The defaults are 'center', 'left', False and biases of 0; activate and move are passed
    // unchanged to click or double_click.
    win32.method("click_by_bbox",
                 "(self, bbox, pos: Literal['center', 'top', 'bottom', 'right', 'left'] = 'center', "
                 "button: Literal['left', 'right', 'mid'] = 'left', double_click: bool = False, xbias: int = 0, "
                 "ybias: int = 0, activate: bool = False, move: bool = False)",
                 "\n" DESKWAND_DOC_LINE(
                     "Click at the specified position relative to the bounding box.") "\n" DESKWAND_DOC_LINE("Args:")
                     DESKWAND_ARG_LINE("bbox: The bounding box (left, top, right, bottom).")
                         DESKWAND_ARG_LINE("pos: The position to click. Default is \"center\".")
                             DESKWAND_ARG_LINE("button: The button to click. Default is \"left\". When `double_click` "
                                               "is True, this argument is ignored.")
                                 DESKWAND_ARG_LINE("double_click: Whether to double click. Default is False.")
                                     DESKWAND_ARG_LINE("xbias: The x-coordinate bias. Default is 0.")
                                         DESKWAND_ARG_LINE("ybias: The y-coordinate bias. Default is 0.") "        ",
                 click_by_bbox, nb::arg("self"), nb::arg("bbox").none(), nb::arg("pos").none() = "center",
                 nb::arg("button").none() = "left", nb::arg("double_click").none() = false, nb::arg("xbias").none() = 0,
                 nb::arg("ybias").none() = 0, nb::arg("activate").none() = false, nb::arg("move").none() = false);
}

}  // namespace deskwand::window
