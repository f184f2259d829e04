// The element properties, control patterns and pattern calls of UI Automation the module uses: one row each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_api.hpp"

namespace deskwand::platform::uia {

// Every list of properties in the module is made from the rows below: the bits of a request's
// mask, the fields of ElementData, the native backend's property ids and VARIANT conversion, the
// simulated provider's given fields, and on the Python side the names `current` takes, the
// cached properties of Element (with their stub types) and the dicts of `tree()`. Adding a row
// adds the property everywhere those are made; docs/architecture.md has the recipe.
//
// Columns:
//   field    the ElementData field, the `prop` bit and the Python name
//   id       the UIA property id (UIA_*PropertyId); 0 for one made of several properties
//   kind     how its value is held and converted (PropertyKind)
//   carried  whether an Element carries it: in every request for an Element, a cached property
//            of Element and a key of tree()'s dicts (else it is read now, with current())
//   sim      `given` when a test sets it on a simulated element by the keyword of that name (a
//            field of ElementSpec, copied as it stands); `computed` when the simulated provider
//            works it out (sim_uia.cpp's fill)
//   type     its Python type as the stubs write it ("" for none: not seen from Python)
//   doc      the Python property's docstring
// The order is the order of the bits: append new rows at the end.
// clang-format off
#define DESKWAND_UIA_PROPERTIES(X)                                                                                     \
    X(name, 30005 /* UIA_NamePropertyId */, text, true, computed, "str",                                               \
      "The element's name (UIA Name): a button's caption, a field's label.")                                           \
    X(control_type, 30003 /* UIA_ControlTypePropertyId */, control_type, true, computed, "str",                        \
      "The control type's name: 'Button', 'Edit', 'ListItem', 'Pane', ...")                                             \
    X(class_name, 30012 /* UIA_ClassNamePropertyId */, text, true, computed, "str",                                    \
      "The class name its framework gives it (a window's class for windows).")                                         \
    X(automation_id, 30011 /* UIA_AutomationIdPropertyId */, text, true, given, "str",                                 \
      "The id its developer gave it (UIA AutomationId); '' when none.")                                                 \
    X(rect, 30001 /* UIA_BoundingRectanglePropertyId */, rect, true, computed, "Tuple[int, int, int, int]",             \
      "Its rectangle (left, top, right, bottom) in screen pixels, as of the request that produced it.")                 \
    X(process_id, 30002 /* UIA_ProcessIdPropertyId */, process_id, true, computed, "int",                              \
      "The id of the process that shows it.")                                                                           \
    X(hwnd, 30020 /* UIA_NativeWindowHandlePropertyId */, handle, true, computed, "int",                               \
      "Its own window handle, or 0 when it has none.")                                                                  \
    X(is_enabled, 30010 /* UIA_IsEnabledPropertyId */, flag, true, computed, "bool", "Whether it takes input.")       \
    X(is_offscreen, 30022 /* UIA_IsOffscreenPropertyId */, flag, true, computed, "bool",                               \
      "Whether it lies out of sight (scrolled away, hidden, minimized).")                                               \
    X(runtime_id, 30000 /* UIA_RuntimeIdPropertyId */, runtime_id, true, computed, "Tuple[int, ...]",                  \
      "UI Automation's id of the element while it exists.")                                                             \
    X(patterns, 0 /* the Is*PatternAvailable properties */, patterns, true, computed, "",                              \
      "The control patterns it supports (bits of `pattern`).")                                                          \
    X(value, 30045 /* UIA_ValueValuePropertyId */, text, false, computed, "str", "The Value pattern's text.")        \
    X(toggle_state, 30086 /* UIA_ToggleToggleStatePropertyId */, number, false, computed, "int",                       \
      "The Toggle pattern's state: off 0, on 1, indeterminate 2.")
// clang-format on

// How a property's value is held (its field's type) and converted.
enum class PropertyKind {
    text,          // std::u16string; a BSTR; a Python str
    control_type,  // an id (UIA_ButtonControlTypeId is 50000); a Python str, its name
    rect,          // Rect; four doubles (left, top, width, height); a Python 4-tuple
    process_id,    // unsigned long; a Python int
    handle,        // Handle; a Python int
    flag,          // bool; a Python bool
    number,        // int; a Python int
    runtime_id,    // std::vector<std::int32_t>; a SAFEARRAY of ints; a Python tuple of ints
    patterns,      // bits of `pattern`, read from the Is*PatternAvailable properties; not seen from Python
};

// clang-format off
template <PropertyKind> struct PropertyField;
template <> struct PropertyField<PropertyKind::text> { using type = std::u16string; };
template <> struct PropertyField<PropertyKind::control_type> { using type = int; };
template <> struct PropertyField<PropertyKind::rect> { using type = Rect; };
template <> struct PropertyField<PropertyKind::process_id> { using type = unsigned long; };
template <> struct PropertyField<PropertyKind::handle> { using type = Handle; };
template <> struct PropertyField<PropertyKind::flag> { using type = bool; };
template <> struct PropertyField<PropertyKind::number> { using type = int; };
template <> struct PropertyField<PropertyKind::runtime_id> { using type = std::vector<std::int32_t>; };
template <> struct PropertyField<PropertyKind::patterns> { using type = unsigned; };
template <PropertyKind kind> using property_field_t = typename PropertyField<kind>::type;
// clang-format on

// Where a simulated element's value of a property comes from.
enum class SimSource { given, computed };

// clang-format off
namespace property_index {
enum Index : unsigned {
#define DESKWAND_UIA_INDEX(field, ...) field,
    DESKWAND_UIA_PROPERTIES(DESKWAND_UIA_INDEX)
#undef DESKWAND_UIA_INDEX
    count
};
}  // namespace property_index
// clang-format on

// The properties a request can fetch, as bits of one mask. A search asks for those its
// criteria read and its results carry; the element is returned with exactly these cached.
namespace prop {
#define DESKWAND_UIA_BIT(field, ...) inline constexpr unsigned field = 1u << property_index::field;
DESKWAND_UIA_PROPERTIES(DESKWAND_UIA_BIT)
#undef DESKWAND_UIA_BIT
inline constexpr unsigned all = (1u << property_index::count) - 1;
// What an Element object carries: every carried row (the pattern states are read when asked).
#define DESKWAND_UIA_CARRIED(field, id, kind, carried, ...) | ((carried) ? field : 0u)
inline constexpr unsigned element = 0u DESKWAND_UIA_PROPERTIES(DESKWAND_UIA_CARRIED);
#undef DESKWAND_UIA_CARRIED
}  // namespace prop
static_assert(property_index::count <= 32, "a request's properties are the bits of one unsigned");

// One property's row, for code that goes through them all.
struct PropertyRow {
    unsigned bit;
    int id;
    std::string_view name;
    PropertyKind kind;
    bool carried;
    SimSource sim;
    const char *python_type;  // "" when not seen from Python
    const char *signature;    // the Python property's, "(self) -> str"
    const char *doc;
};

inline constexpr PropertyRow property_rows[] = {
#define DESKWAND_UIA_ROW(field, id, kind, carried, sim, type, doc)                                                     \
    {prop::field, id, #field, PropertyKind::kind, carried, SimSource::sim, type, "(self) -> " type, doc},
    DESKWAND_UIA_PROPERTIES(DESKWAND_UIA_ROW)
#undef DESKWAND_UIA_ROW
};

// The control patterns the module drives: the bit, the name a test gives it on the simulated
// desktop, its UI Automation name without "Pattern", UIA_*PatternId and
// UIA_Is*PatternAvailablePropertyId. Append new rows at the end.
#define DESKWAND_UIA_PATTERNS(X)                                                                                       \
    X(invoke, "Invoke", 10000, 30031)                                                                                  \
    X(value, "Value", 10002, 30043)                                                                                    \
    X(toggle, "Toggle", 10015, 30041)                                                                                  \
    X(selection_item, "SelectionItem", 10010, 30036)                                                                   \
    X(expand_collapse, "ExpandCollapse", 10005, 30028)                                                                 \
    X(scroll_item, "ScrollItem", 10017, 30035)                                                                         \
    X(scroll, "Scroll", 10004, 30034)

// clang-format off
namespace pattern_index {
enum Index : unsigned {
#define DESKWAND_UIA_INDEX(field, ...) field,
    DESKWAND_UIA_PATTERNS(DESKWAND_UIA_INDEX)
#undef DESKWAND_UIA_INDEX
    count
};
}  // namespace pattern_index
// clang-format on

// The control patterns, as bits of one mask.
namespace pattern {
#define DESKWAND_UIA_BIT(field, ...) inline constexpr unsigned field = 1u << pattern_index::field;
DESKWAND_UIA_PATTERNS(DESKWAND_UIA_BIT)
#undef DESKWAND_UIA_BIT
}  // namespace pattern

struct PatternRow {
    unsigned bit;
    std::string_view name;      // "selection_item"
    std::string_view uia_name;  // "SelectionItem"
    int id;                     // UIA_SelectionItemPatternId
    int available_id;           // UIA_IsSelectionItemPatternAvailablePropertyId
};

inline constexpr PatternRow pattern_rows[] = {
#define DESKWAND_UIA_ROW(field, uia_name, id, available_id) {pattern::field, #field, uia_name, id, available_id},
    DESKWAND_UIA_PATTERNS(DESKWAND_UIA_ROW)
#undef DESKWAND_UIA_ROW
};

// The pattern calls, each one request to the element's provider: the action, the pattern it
// needs and the call's UI Automation name (what a failure names). The call itself is made by
// each backend (native/uia_patterns.cpp, sim_uia.cpp's perform) and offered by Element
// (element_patterns.cpp).
#define DESKWAND_UIA_ACTIONS(X)                                                                                        \
    X(invoke, invoke, "Invoke")                        /* IUIAutomationInvokePattern::Invoke */                        \
    X(set_value, value, "SetValue")                    /* IUIAutomationValuePattern::SetValue(text) */                 \
    X(toggle, toggle, "Toggle")                        /* IUIAutomationTogglePattern::Toggle */                        \
    X(select, selection_item, "Select")                /* IUIAutomationSelectionItemPattern::Select */                 \
    X(expand, expand_collapse, "Expand")               /* IUIAutomationExpandCollapsePattern::Expand */                \
    X(collapse, expand_collapse, "Collapse")           /* IUIAutomationExpandCollapsePattern::Collapse */              \
    X(scroll_into_view, scroll_item, "ScrollIntoView") /* IUIAutomationScrollItemPattern::ScrollIntoView */            \
    X(scroll_up, scroll, "Scroll")   /* IUIAutomationScrollPattern::Scroll(NoAmount, SmallDecrement) */                \
    X(scroll_down, scroll, "Scroll") /* IUIAutomationScrollPattern::Scroll(NoAmount, SmallIncrement) */

enum class Action {
#define DESKWAND_UIA_ACTION(action, ...) action,
    DESKWAND_UIA_ACTIONS(DESKWAND_UIA_ACTION)
#undef DESKWAND_UIA_ACTION
};

}  // namespace deskwand::platform::uia
