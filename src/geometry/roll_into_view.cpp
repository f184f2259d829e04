// Scrolls a window, through the element's own wheel methods, until an element lies in its visible area.
#include <optional>

#include "geometry/element_geometry.hpp"
#include "python/class_builder.hpp"
#include "python/host.hpp"
#include "python/ordinary_errors.hpp"
#include "python/python_semantics.hpp"

namespace deskwand::geometry {

namespace {

constexpr const char *roll_doc =
    "\n"
    "    将目标元素滚动到主窗口内可见区域\n"
    "\n"
    "    参数:\n"
    "        win: 主窗口元素 (uiautomation.Control对象)\n"
    "        ele: 目标元素 (uiautomation.Control对象)\n"
    "        bias: 偏移量，元素边缘需要超过这个量才算完全在窗口内 (默认为0)\n"
    "    ";

constexpr int max_attempts = 20;
constexpr double pause_after_scroll = 0.1;
// Three scrolls in a row that move the element by less than this many pixels mean the
// window cannot scroll any further in that direction.
constexpr long min_movement = 3;
constexpr int max_still_scrolls = 3;

// Reads the element's rectangle for this attempt. Yields nothing when the element has an
// empty (all-zero) rectangle or when reading it fails: either way it cannot be scrolled to.
std::optional<nb::object> readable_rect(nb::handle ele) {
    // An unreadable rectangle ends the attempts quietly.
    return on_ordinary_error(
        [&]() -> std::optional<nb::object> {
            nb::object rect = ele.attr("BoundingRectangle");
            bool empty =
                truth(and_(eq(rect.attr("top"), nb::int_(0)), [&] { return eq(rect.attr("bottom"), nb::int_(0)); }));
            if (empty)
                return std::nullopt;
            return rect;
        },
        [](nb::python_error &) -> std::optional<nb::object> { return std::nullopt; });
}

void scroll(nb::handle win, const char *wheel) {
    win.attr(wheel)();
    host_sleep(pause_after_scroll);
}

void roll_into_view(nb::object win, nb::object ele, nb::object /*equal*/, nb::object bias) {
    nb::object win_rect = win.attr("BoundingRectangle");
    nb::object ele_rect = ele.attr("BoundingRectangle");
    // The visible area is measured once; only the element is looked at again after scrolling.
    nb::object win_top = add(win_rect.attr("top"), bias);
    nb::object win_bottom = sub(win_rect.attr("bottom"), bias);
    nb::object win_height = sub(win_bottom, win_top);
    nb::object ele_height = ele_rect.attr("height")();
    // An element taller than the area can never fit, so aim its centre into the area instead.
    const bool centre_target = truth(gt(ele_height, win_height));

    int attempt = 0;
    int no_movement_count = 0;
    const nb::int_ zero(0), min_move(min_movement);
    while (attempt < max_attempts) {
        if (!truth(ele.attr("Exists")(zero)))
            break;
        std::optional<nb::object> current_ele_rect = readable_rect(ele);
        if (!current_ele_rect)
            break;

        nb::object current_top;
        if (centre_target) {
            nb::object current_ycenter = current_ele_rect->attr("ycenter")();
            current_top = current_ele_rect->attr("top");
            if (truth(and_(le(win_top, current_ycenter), [&] { return le(current_ycenter, win_bottom); })))
                break;
            if (truth(lt(current_ycenter, win_top)))
                scroll(win, "WheelUp");
            else if (truth(gt(current_ycenter, win_bottom)))
                scroll(win, "WheelDown");
        } else {
            current_top = current_ele_rect->attr("top");
            nb::object current_bottom = current_ele_rect->attr("bottom");
            if (truth(and_(le(win_top, current_top), [&] { return le(current_bottom, win_bottom); })))
                break;
            if (truth(lt(current_top, win_top)))
                scroll(win, "WheelUp");
            else if (truth(gt(current_bottom, win_bottom)))
                scroll(win, "WheelDown");
            else
                break;
        }

        // The first scroll may only start a smooth scroll, so movement is judged from the second on.
        if (attempt > 0) {
            nb::object new_top = ele.attr("BoundingRectangle").attr("top");
            if (truth(lt(absolute(sub(new_top, current_top)), min_move))) {
                ++no_movement_count;
                if (no_movement_count >= max_still_scrolls)
                    break;
            } else {
                no_movement_count = 0;
            }
        }
        ++attempt;
    }

    if (attempt >= max_attempts)
        host_print(nb::str("Warning: 滚动操作达到最大尝试次数(20)，可能元素无法完全滚动到视图内"));
}

}  // namespace

void define_roll_into_view(nb::module_ &m) {
    m.attr("RollIntoView") = module_function("RollIntoView", "(win, ele, equal=True, bias=0)", roll_doc,
                                             &roll_into_view, nb::arg("win").none(), nb::arg("ele").none(),
                                             nb::arg("equal").none() = true, nb::arg("bias").none() = 0);
}

}  // namespace deskwand::geometry
