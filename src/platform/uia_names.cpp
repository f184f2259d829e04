// UI Automation's names: control types by id, control patterns and the pattern calls the module makes.
#include <algorithm>
#include <array>
#include <string_view>

#include "platform/uia_api.hpp"

namespace deskwand::platform::uia {

namespace {

// Control type ids are turned into indexes into control_types by subtracting this base. For
// example, 50004 gives index 4, which is "Edit".
constexpr int first_control_type = 50000;  // UIA_ButtonControlTypeId

// In id order from UIA_ButtonControlTypeId (50000) to UIA_AppBarControlTypeId (50040).
constexpr std::array<std::string_view, 41> control_types = {
    "Button", "Calendar", "CheckBox",  "ComboBox",     "Edit",        "Hyperlink", "Image",    "ListItem", "List",
    "Menu",   "MenuBar",  "MenuItem",  "ProgressBar",  "RadioButton", "ScrollBar", "Slider",   "Spinner",  "StatusBar",
    "Tab",    "TabItem",  "Text",      "ToolBar",      "ToolTip",     "Tree",      "TreeItem", "Custom",   "Group",
    "Thumb",  "DataGrid", "DataItem",  "Document",     "SplitButton", "Window",    "Pane",     "Header",   "HeaderItem",
    "Table",  "TitleBar", "Separator", "SemanticZoom", "AppBar",
};

}  // namespace

// Any id outside the table gives an empty view. For example, 49999 gives index -1 and 50041 gives
// index 41, and both return "".
std::string_view control_type_name(int id) {
    const int index = id - first_control_type;
    if (index < 0 || index >= static_cast<int>(control_types.size()))
        return {};
    return control_types[static_cast<std::size_t>(index)];
}

// A linear, case-sensitive search that widens each ASCII table character to char16_t for the
// comparison. "Edit" gives 50004, while "edit" and "Editor" give 0.
int control_type_id(std::u16string_view name) {
    for (std::size_t i = 0; i < control_types.size(); ++i) {
        std::string_view known = control_types[i];
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(), [](char a, char16_t b) { return char16_t(a) == b; }))
            return first_control_type + static_cast<int>(i);
    }
    return 0;
}

// The cases are generated from the DESKWAND_UIA_ACTIONS rows, and each row's `needs` column names
// the pattern bit. The return after the switch covers an Action value that no row lists.
unsigned pattern_of(Action action) {
    switch (action) {
#define DESKWAND_UIA_CASE(action, needs, name)                                                                         \
    case Action::action: return pattern::needs;
        DESKWAND_UIA_ACTIONS(DESKWAND_UIA_CASE)
#undef DESKWAND_UIA_CASE
    }
    return 0;
}

// Generated from the same rows as pattern_of, but returning the row's name column. An unlisted
// value gives "".
std::string_view action_name(Action action) {
    switch (action) {
#define DESKWAND_UIA_CASE(action, needs, name)                                                                         \
    case Action::action: return name;
        DESKWAND_UIA_ACTIONS(DESKWAND_UIA_CASE)
#undef DESKWAND_UIA_CASE
    }
    return "";
}

// Matches the exact bit value. A value with several bits set, or none, finds no row and gives "".
std::string_view pattern_name(unsigned pattern_bit) {
    for (const PatternRow &p : pattern_rows)
        if (p.bit == pattern_bit)
            return p.uia_name;
    return "";
}

}  // namespace deskwand::platform::uia
