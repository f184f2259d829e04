// The key-code tables GlobalKeyNames, Keys, CharacterCodes and SpecialKeyNames, from one key list over Windows' virtual
// keys.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/definitions.hpp"
#include "platform/virtual_keys.hpp"
#include "python/class_builder.hpp"

namespace deskwand {

namespace {

// How a row of the key list expands into `Keys` attributes.
enum class Series {
    single,    // one attribute, the row's name
    digits,    // name + '0'..'9'
    letters,   // name + 'A'..'Z'
    numbered,  // name + "1", "2", ... (function keys)
    numpad,    // name + "0".."9" (numeric keypad)
};

// One row of the key list. `names` lists the SpecialKeyNames entries the row's key answers
// to, in table order, separated by spaces; "@" stands for the attribute's own name without
// its "VK_" prefix, so most rows just say "@". Rows with no names (digits, letters and the
// three alias attributes) are reached only through CharacterCodes or their twin.
struct KeyRow {
    std::string_view name;
    int code;
    std::string_view names;
    Series series = Series::single;
    int count = 1;
};

constexpr std::string_view own = "@";

using platform::character_key;
using platform::virtual_key;

// The Windows key of that name, under the same name.
consteval KeyRow key(std::string_view windows_name, std::string_view names = own) {
    return KeyRow{windows_name, virtual_key(windows_name), names};
}

// The Windows key `windows_name` under a spelling of Keys' own (an alias or an old spelling).
consteval KeyRow spelled(std::string_view attribute, std::string_view windows_name, std::string_view names) {
    return KeyRow{attribute, virtual_key(windows_name), names};
}

// Every `Keys` attribute in definition order; the two dictionaries are derived from it.
constexpr std::array key_list{
    key("VK_LBUTTON"),
    key("VK_RBUTTON"),
    key("VK_CANCEL"),
    key("VK_MBUTTON"),
    key("VK_XBUTTON1"),
    key("VK_XBUTTON2"),
    key("VK_BACK"),
    key("VK_TAB"),
    key("VK_CLEAR"),
    key("VK_RETURN", "@ ENTER"),
    spelled("VK_ENTER", "VK_RETURN", ""),
    key("VK_SHIFT"),
    key("VK_CONTROL", "CTRL @"),
    key("VK_MENU", "ALT"),
    key("VK_PAUSE"),
    key("VK_CAPITAL"),
    key("VK_KANA"),
    spelled("VK_HANGUEL", "VK_HANGEUL", own),
    key("VK_HANGUL"),
    key("VK_JUNJA"),
    key("VK_FINAL"),
    key("VK_HANJA"),
    key("VK_KANJI"),
    key("VK_ESCAPE", "ESC @"),
    key("VK_CONVERT"),
    key("VK_NONCONVERT"),
    key("VK_ACCEPT"),
    key("VK_MODECHANGE"),
    key("VK_SPACE"),
    key("VK_PRIOR", "@ PAGEUP"),
    spelled("VK_PAGEUP", "VK_PRIOR", ""),
    key("VK_NEXT", "@ PAGEDOWN"),
    spelled("VK_PAGEDOWN", "VK_NEXT", ""),
    key("VK_END"),
    key("VK_HOME"),
    key("VK_LEFT"),
    key("VK_UP"),
    key("VK_RIGHT"),
    key("VK_DOWN"),
    key("VK_SELECT"),
    key("VK_PRINT"),
    key("VK_EXECUTE"),
    key("VK_SNAPSHOT", "@ PRINTSCREEN"),
    key("VK_INSERT", "@ INS"),
    key("VK_DELETE", "@ DEL"),
    key("VK_HELP"),
    KeyRow{"VK_", character_key('0'), "", Series::digits, 10},
    KeyRow{"VK_", character_key('A'), "", Series::letters, 26},
    key("VK_LWIN", "WIN @"),
    key("VK_RWIN"),
    key("VK_APPS"),
    key("VK_SLEEP"),
    KeyRow{"VK_NUMPAD", virtual_key("VK_NUMPAD0"), own, Series::numpad, 10},
    key("VK_MULTIPLY"),
    key("VK_ADD"),
    key("VK_SEPARATOR"),
    key("VK_SUBTRACT"),
    key("VK_DECIMAL"),
    key("VK_DIVIDE"),
    KeyRow{"VK_F", virtual_key("VK_F1"), own, Series::numbered, 24},
    key("VK_NUMLOCK"),
    key("VK_SCROLL"),
    key("VK_LSHIFT"),
    key("VK_RSHIFT"),
    key("VK_LCONTROL", "@ LCTRL"),
    key("VK_RCONTROL", "@ RCTRL"),
    key("VK_LMENU", "LALT"),
    key("VK_RMENU", "RALT"),
    key("VK_BROWSER_BACK"),
    key("VK_BROWSER_FORWARD"),
    key("VK_BROWSER_REFRESH"),
    key("VK_BROWSER_STOP"),
    key("VK_BROWSER_SEARCH"),
    key("VK_BROWSER_FAVORITES"),
    key("VK_BROWSER_HOME"),
    key("VK_VOLUME_MUTE"),
    key("VK_VOLUME_DOWN"),
    key("VK_VOLUME_UP"),
    key("VK_MEDIA_NEXT_TRACK"),
    key("VK_MEDIA_PREV_TRACK"),
    key("VK_MEDIA_STOP"),
    key("VK_MEDIA_PLAY_PAUSE"),
    key("VK_LAUNCH_MAIL"),
    key("VK_LAUNCH_MEDIA_SELECT"),
    key("VK_LAUNCH_APP1"),
    key("VK_LAUNCH_APP2"),
    key("VK_OEM_1"),
    key("VK_OEM_PLUS"),
    key("VK_OEM_COMMA"),
    key("VK_OEM_MINUS"),
    key("VK_OEM_PERIOD"),
    key("VK_OEM_2"),
    key("VK_OEM_3"),
    key("VK_OEM_4"),
    key("VK_OEM_5"),
    key("VK_OEM_6"),
    key("VK_OEM_7"),
    key("VK_OEM_8"),
    key("VK_OEM_102"),
    key("VK_PROCESSKEY"),
    key("VK_PACKET"),
    key("VK_ATTN"),
    key("VK_CRSEL"),
    key("VK_EXSEL"),
    key("VK_EREOF"),
    key("VK_PLAY"),
    key("VK_ZOOM"),
    key("VK_NONAME"),
    key("VK_PA1"),
    key("VK_OEM_CLEAR"),
};

// The name of the index-th attribute of a row ("VK_F" and 11 give "VK_F12"), built at
// compile time for the check below and at import for the class.
struct AttributeName {
    char text[32] = {};
    std::size_t size = 0;

    constexpr void append(std::string_view part) {
        for (char c : part)
            text[size++] = c;
    }
    constexpr void append(char c) { text[size++] = c; }
    constexpr std::string_view view() const { return {text, size}; }
};

constexpr AttributeName attribute_name(const KeyRow &row, int index) {
    AttributeName name;
    name.append(row.name);
    switch (row.series) {
    case Series::single: break;
    case Series::digits:
    case Series::numpad: name.append(static_cast<char>('0' + index)); break;
    case Series::letters: name.append(static_cast<char>('A' + index)); break;
    case Series::numbered:
        if (index + 1 >= 10)
            name.append(static_cast<char>('0' + (index + 1) / 10));
        name.append(static_cast<char>('0' + (index + 1) % 10));
        break;
    }
    return name;
}

// Every attribute that bears a Windows name has that key's code, and a digit or letter
// attribute its character's code: the series count on consecutive codes, checked here.
consteval bool codes_agree_with_windows() {
    constexpr std::string_view prefix = "VK_";
    for (const KeyRow &row : key_list) {
        for (int i = 0; i < row.count; ++i) {
            const AttributeName name = attribute_name(row, i);
            const std::string_view bare = name.view().substr(prefix.size());
            if (platform::is_virtual_key_name(name.view())) {
                if (virtual_key(name.view()) != row.code + i)
                    return false;
            } else if (bare.size() == 1 && character_key(bare[0]) != row.code + i) {
                return false;
            }
        }
    }
    return true;
}
static_assert(codes_agree_with_windows());

// Typed characters other than digits and letters, in CharacterCodes order, with the Keys
// attribute each one types.
struct TypedCharacter {
    const char *character;
    const char *attribute;
};

constexpr std::array typed_punctuation{
    TypedCharacter{" ", "VK_SPACE"},     TypedCharacter{"`", "VK_OEM_3"},      TypedCharacter{"-", "VK_OEM_MINUS"},
    TypedCharacter{"=", "VK_OEM_PLUS"},  TypedCharacter{"[", "VK_OEM_4"},      TypedCharacter{"]", "VK_OEM_6"},
    TypedCharacter{"\\", "VK_OEM_5"},    TypedCharacter{";", "VK_OEM_1"},      TypedCharacter{"'", "VK_OEM_7"},
    TypedCharacter{",", "VK_OEM_COMMA"}, TypedCharacter{".", "VK_OEM_PERIOD"}, TypedCharacter{"/", "VK_OEM_2"},
};

// The modifier names pressed system-wide by key combinations.
constexpr std::array global_key_names{"CONTROL", "ALT", "SHIFT", "WIN", "CTRL", "LWIN", "RWIN"};

struct KeyAttribute {
    std::string name;  // "VK_..."
    int code;
    std::vector<std::string> special_names;
};

std::vector<std::string> special_names_of(std::string_view names, std::string_view own_name) {
    std::vector<std::string> result;
    while (!names.empty()) {
        std::size_t end = names.find(' ');
        std::string_view word = names.substr(0, end);
        result.emplace_back(word == own ? own_name : word);
        names = end == std::string_view::npos ? std::string_view() : names.substr(end + 1);
    }
    return result;
}

std::vector<KeyAttribute> key_attributes() {
    constexpr std::string_view prefix = "VK_";
    std::vector<KeyAttribute> attributes;
    for (const KeyRow &row : key_list) {
        for (int i = 0; i < row.count; ++i) {
            std::string name(attribute_name(row, i).view());
            std::string_view bare = std::string_view(name).substr(prefix.size());
            attributes.push_back({name, row.code + i, special_names_of(row.names, bare)});
        }
    }
    return attributes;
}

// A one-character attribute name after "VK_" is a digit or a letter the key types.
bool types_its_name(const std::string &attribute) { return attribute.size() == 4; }

}  // namespace

void define_key_tables(nb::module_ &m) {
    nb::list global_names;
    for (const char *name : global_key_names)
        global_names.append(name);
    m.attr("GlobalKeyNames") = global_names;

    const std::vector<KeyAttribute> attributes = key_attributes();

    ClassBuilder keys_builder("Keys", "Key codes from Win32.");
    for (const KeyAttribute &key : attributes)
        keys_builder.attribute(key.name.c_str(), nb::int_(key.code));
    nb::object keys = keys_builder.build();
    m.attr("Keys") = keys;

    // Both dictionaries take their values from the class as built, so they hold plain ints
    // that later assignments to Keys attributes do not change.
    nb::dict character_codes;
    for (const KeyAttribute &key : attributes) {
        if (!types_its_name(key.name))
            continue;
        const char typed = key.name.back();
        nb::object code = keys.attr(key.name.c_str());
        if (typed >= 'A' && typed <= 'Z')
            character_codes[nb::str(std::string(1, static_cast<char>(typed - 'A' + 'a')).c_str())] = code;
        character_codes[nb::str(std::string(1, typed).c_str())] = code;
    }
    for (const TypedCharacter &typed : typed_punctuation)
        character_codes[typed.character] = keys.attr(typed.attribute);
    m.attr("CharacterCodes") = character_codes;

    nb::dict special_key_names;
    for (const KeyAttribute &key : attributes)
        for (const std::string &name : key.special_names)
            special_key_names[name.c_str()] = keys.attr(key.name.c_str());
    m.attr("SpecialKeyNames") = special_key_names;
}

}  // namespace deskwand
