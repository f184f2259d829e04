// UI Automation's names: control types by id, control patterns and the pattern calls the module makes.
#include <algorithm>
#include <array>
#include <string_view>

#include "platform/uia_api.hpp"

namespace deskwand::platform::uia {

namespace {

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

std::string_view control_type_name(int id) {
    const int index = id - first_control_type;
    if (index < 0 || index >= static_cast<int>(control_types.size()))
        return {};
    return control_types[static_cast<std::size_t>(index)];
}

int control_type_id(std::u16string_view name) {
    for (std::size_t i = 0; i < control_types.size(); ++i) {
        std::string_view known = control_types[i];
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(), [](char a, char16_t b) { return char16_t(a) == b; }))
            return first_control_type + static_cast<int>(i);
    }
    return 0;
}

unsigned pattern_of(Action action) {
    switch (action) {
    case Action::invoke: return pattern::invoke;
    case Action::set_value: return pattern::value;
    case Action::toggle: return pattern::toggle;
    case Action::select: return pattern::selection_item;
    case Action::expand:
    case Action::collapse: return pattern::expand_collapse;
    case Action::scroll_into_view: return pattern::scroll_item;
    case Action::scroll_up:
    case Action::scroll_down: return pattern::scroll;
    }
    return 0;
}

std::string_view action_name(Action action) {
    switch (action) {
    case Action::invoke: return "Invoke";
    case Action::set_value: return "SetValue";
    case Action::toggle: return "Toggle";
    case Action::select: return "Select";
    case Action::expand: return "Expand";
    case Action::collapse: return "Collapse";
    case Action::scroll_into_view: return "ScrollIntoView";
    case Action::scroll_up:
    case Action::scroll_down: return "Scroll";
    }
    return "";
}

std::string_view pattern_name(unsigned pattern_bit) {
    switch (pattern_bit) {
    case pattern::invoke: return "Invoke";
    case pattern::value: return "Value";
    case pattern::toggle: return "Toggle";
    case pattern::selection_item: return "SelectionItem";
    case pattern::expand_collapse: return "ExpandCollapse";
    case pattern::scroll_item: return "ScrollItem";
    case pattern::scroll: return "Scroll";
    }
    return "";
}

}  // namespace deskwand::platform::uia
