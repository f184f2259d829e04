// How an element's screen rectangle relates to a window's: sixteen relations, a vertical test, a sentence.
#include <string>

#include "geometry/element_geometry.hpp"
#include "python/class_builder.hpp"
#include "python/host.hpp"
#include "python/python_semantics.hpp"

namespace deskwand::geometry {

namespace {

constexpr const char *check_doc =
    "\n"
    "    判断目标元素相对于主窗口的位置关系\n"
    "    \n"
    "    参数:\n"
    "        win: 主窗口元素 (uiautomation.Control对象)\n"
    "        ele: 目标元素 (uiautomation.Control对象)\n"
    "        bias: 偏移量，调整判断的边界 (默认为0)\n"
    "    \n"
    "    返回:\n"
    "        dict: 包含各种位置关系判断结果的字典\n"
    "    ";

constexpr const char *in_window_doc =
    "\n"
    "    判断元素是否在窗口内（仅垂直方向）\n"
    "    \n"
    "    参数:\n"
    "        win: 主窗口元素 (uiautomation.Control对象)\n"
    "        ele: 目标元素 (uiautomation.Control对象)\n"
    "        bias: 偏移量 (默认为0)\n"
    "    \n"
    "    返回:\n"
    "        bool: True表示元素在窗口内，False表示不在\n"
    "    ";

constexpr const char *description_doc =
    "\n"
    "    获取元素位置的文字描述\n"
    "    \n"
    "    参数:\n"
    "        win: 主窗口元素 (uiautomation.Control对象)\n"
    "        ele: 目标元素 (uiautomation.Control对象)\n"
    "        bias: 偏移量 (默认为0)\n"
    "    \n"
    "    返回:\n"
    "        str: 位置关系的文字描述\n"
    "    ";

// Reads each element's BoundingRectangle once and compares the edges with the Python comparison
// helpers, so each dict value is whatever those comparisons return. A negative bias grows the
// window instead. Example: window top 100, bottom 500, bias 10 gives the band 110..490; an element
// spanning 105..200 has its top above the window top, is not vertically inside, and is not
// completely above, since 200 > 110.
nb::dict check_element_position(nb::object win, nb::object ele, nb::object bias) {
    nb::object win_rect = win.attr("BoundingRectangle");
    nb::object ele_rect = ele.attr("BoundingRectangle");

    // The window shrinks by `bias` on every side; the element is taken as it is.
    nb::object win_top = add(win_rect.attr("top"), bias);
    nb::object win_bottom = sub(win_rect.attr("bottom"), bias);
    nb::object win_left = add(win_rect.attr("left"), bias);
    nb::object win_right = sub(win_rect.attr("right"), bias);
    nb::object ele_top = ele_rect.attr("top");
    nb::object ele_bottom = ele_rect.attr("bottom");
    nb::object ele_left = ele_rect.attr("left");
    nb::object ele_right = ele_rect.attr("right");

    nb::dict position;
    // The edge tests are strict, but the "completely" tests use <= and >=, so shared edges count
    // as touching, not overlapping: an element whose bottom equals the shrunk window top is
    // completely above and therefore separate.
    position["ele_top_above_win_top"] = lt(ele_top, win_top);
    position["ele_bottom_below_win_bottom"] = gt(ele_bottom, win_bottom);
    position["ele_completely_above_win"] = le(ele_bottom, win_top);
    position["ele_completely_below_win"] = ge(ele_top, win_bottom);
    // The right-hand comparison is handed over as a callable, so and_ decides whether it is
    // evaluated at all.
    position["ele_vertically_inside_win"] = and_(le(win_top, ele_top), [&] { return le(ele_bottom, win_bottom); });
    position["win_vertically_inside_ele"] = and_(le(ele_top, win_top), [&] { return le(win_bottom, ele_bottom); });
    position["ele_left_before_win_left"] = lt(ele_left, win_left);
    position["ele_right_after_win_right"] = gt(ele_right, win_right);
    position["ele_completely_left_of_win"] = le(ele_right, win_left);
    position["ele_completely_right_of_win"] = ge(ele_left, win_right);
    position["ele_horizontally_inside_win"] = and_(le(win_left, ele_left), [&] { return le(ele_right, win_right); });
    position["win_horizontally_inside_ele"] = and_(le(ele_left, win_left), [&] { return le(win_right, ele_right); });
    // Placeholders keep the combined relations' places in the key order; filled in below.
    for (const char *key :
         {"ele_completely_inside_win", "win_completely_inside_ele", "ele_and_win_overlap", "ele_and_win_separate"})
        position[key] = false;

    // The combined relations read the values already stored in the dict rather than recomputing
    // the comparisons; entry_later defers such a read into a callable for the lazy operand of and_
    // or or_.
    auto entry = [&](const char *key) { return nb::object(position[key]); };
    auto entry_later = [&](const char *key) { return [&entry, key] { return entry(key); }; };

    position["ele_completely_inside_win"] =
        and_(entry("ele_vertically_inside_win"), entry_later("ele_horizontally_inside_win"));
    position["win_completely_inside_ele"] =
        and_(entry("win_vertically_inside_ele"), entry_later("win_horizontally_inside_ele"));
    // Two boxes overlap on an axis unless one lies wholly on one side. Example: window 110..490
    // and element 480..600 vertically are neither above nor below, so they overlap; an element at
    // 490..600 is completely below.
    nb::object vertical_overlap = not_(or_(entry("ele_completely_above_win"), entry_later("ele_completely_below_win")));
    nb::object horizontal_overlap =
        not_(or_(entry("ele_completely_left_of_win"), entry_later("ele_completely_right_of_win")));
    position["ele_and_win_overlap"] = and_(vertical_overlap, [&] { return horizontal_overlap; });
    // Separate is defined as exactly the negation of overlap, so one of the two is always true.
    position["ele_and_win_separate"] = not_(entry("ele_and_win_overlap"));
    return position;
}

// The relations as the module currently defines them: a caller may replace the module's
// CheckElementPosition, and the derived functions follow that replacement.
nb::object current_relations(nb::handle win, nb::handle ele, nb::handle bias) {
    return module_attr("CheckElementPosition")(win, ele, bias);
}

// Only the vertical relation is looked at: an element wholly to the right of the window but within
// its vertical span still gives True.
nb::object is_element_in_window(nb::object win, nb::object ele, nb::object bias) {
    return current_relations(win, ele, bias)["ele_vertically_inside_win"];
}

// The tests run in a fixed order and the first that holds wins, so containment is reported before
// direction, and an element both above and to the left is described as above.
nb::str get_element_position_description(nb::object win, nb::object ele, nb::object bias) {
    nb::object position = current_relations(win, ele, bias);
    auto holds = [&](const char *key) { return truth(position[key]); };

    if (holds("ele_completely_inside_win"))
        return nb::str("元素完全在窗口内部");
    if (holds("win_completely_inside_ele"))
        return nb::str("窗口完全在元素内部");
    if (holds("ele_completely_above_win"))
        return nb::str("元素完全在窗口上方");
    if (holds("ele_completely_below_win"))
        return nb::str("元素完全在窗口下方");
    if (holds("ele_completely_left_of_win"))
        return nb::str("元素完全在窗口左侧");
    if (holds("ele_completely_right_of_win"))
        return nb::str("元素完全在窗口右侧");
    if (holds("ele_and_win_overlap")) {
        std::string text;
        // The first edge that sticks out is prefixed with the overlap sentence; each later one is
        // joined with a comma.
        auto mention = [&](const char *key, const char *part) {
            if (!holds(key))
                return;
            text += text.empty() ? "元素与窗口重叠，" : "，";
            text += part;
        };
        mention("ele_top_above_win_top", "元素顶部高于窗口顶部");
        mention("ele_bottom_below_win_bottom", "元素底部低于窗口底部");
        mention("ele_left_before_win_left", "元素左边超出窗口左边");
        mention("ele_right_after_win_right", "元素右边超出窗口右边");
        // The bare overlap sentence covers a relations dict where none of the four edge keys
        // holds, which the module's own relations give only when one box contains the other, a
        // case already returned above.
        return nb::str(text.empty() ? "元素与窗口重叠" : text.c_str());
    }
    // Reached only when the relations report no overlap.
    return nb::str("元素与窗口完全分离");
}

}  // namespace

// All three arguments accept None and bias defaults to 0. The two derived functions look
// CheckElementPosition up on the module at call time, so the order of these bindings does not tie
// them to this version.
void define_position_relations(nb::module_ &m) {
    m.attr("CheckElementPosition") =
        module_function("CheckElementPosition", "(win, ele, bias=0)", check_doc, &check_element_position,
                        nb::arg("win").none(), nb::arg("ele").none(), nb::arg("bias").none() = 0);
    m.attr("IsElementInWindow") =
        module_function("IsElementInWindow", "(win, ele, bias=0)", in_window_doc, &is_element_in_window,
                        nb::arg("win").none(), nb::arg("ele").none(), nb::arg("bias").none() = 0);
    m.attr("GetElementPositionDescription") = module_function(
        "GetElementPositionDescription", "(win, ele, bias=0)", description_doc, &get_element_position_description,
        nb::arg("win").none(), nb::arg("ele").none(), nb::arg("bias").none() = 0);
}

}  // namespace deskwand::geometry
