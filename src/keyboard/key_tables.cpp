// The key-code tables GlobalKeyNames, Keys, CharacterCodes and SpecialKeyNames, from one key list.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "python/class_builder.hpp"
#include "keyboard/definitions.hpp"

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

// Every `Keys` attribute in definition order; the two dictionaries are derived from it.
constexpr std::array key_list{
    KeyRow{"VK_LBUTTON", 1, own},
    KeyRow{"VK_RBUTTON", 2, own},
    KeyRow{"VK_CANCEL", 3, own},
    KeyRow{"VK_MBUTTON", 4, own},
    KeyRow{"VK_XBUTTON1", 5, own},
    KeyRow{"VK_XBUTTON2", 6, own},
    KeyRow{"VK_BACK", 8, own},
    KeyRow{"VK_TAB", 9, own},
    KeyRow{"VK_CLEAR", 12, own},
    KeyRow{"VK_RETURN", 13, "@ ENTER"},
    KeyRow{"VK_ENTER", 13, ""},
    KeyRow{"VK_SHIFT", 16, own},
    KeyRow{"VK_CONTROL", 17, "CTRL @"},
    KeyRow{"VK_MENU", 18, "ALT"},
    KeyRow{"VK_PAUSE", 19, own},
    KeyRow{"VK_CAPITAL", 20, own},
    KeyRow{"VK_KANA", 21, own},
    KeyRow{"VK_HANGUEL", 21, own},
    KeyRow{"VK_HANGUL", 21, own},
    KeyRow{"VK_JUNJA", 23, own},
    KeyRow{"VK_FINAL", 24, own},
    KeyRow{"VK_HANJA", 25, own},
    KeyRow{"VK_KANJI", 25, own},
    KeyRow{"VK_ESCAPE", 27, "ESC @"},
    KeyRow{"VK_CONVERT", 28, own},
    KeyRow{"VK_NONCONVERT", 29, own},
    KeyRow{"VK_ACCEPT", 30, own},
    KeyRow{"VK_MODECHANGE", 31, own},
    KeyRow{"VK_SPACE", 32, own},
    KeyRow{"VK_PRIOR", 33, "@ PAGEUP"},
    KeyRow{"VK_PAGEUP", 33, ""},
    KeyRow{"VK_NEXT", 34, "@ PAGEDOWN"},
    KeyRow{"VK_PAGEDOWN", 34, ""},
    KeyRow{"VK_END", 35, own},
    KeyRow{"VK_HOME", 36, own},
    KeyRow{"VK_LEFT", 37, own},
    KeyRow{"VK_UP", 38, own},
    KeyRow{"VK_RIGHT", 39, own},
    KeyRow{"VK_DOWN", 40, own},
    KeyRow{"VK_SELECT", 41, own},
    KeyRow{"VK_PRINT", 42, own},
    KeyRow{"VK_EXECUTE", 43, own},
    KeyRow{"VK_SNAPSHOT", 44, "@ PRINTSCREEN"},
    KeyRow{"VK_INSERT", 45, "@ INS"},
    KeyRow{"VK_DELETE", 46, "@ DEL"},
    KeyRow{"VK_HELP", 47, own},
    KeyRow{"VK_", 48, "", Series::digits, 10},
    KeyRow{"VK_", 65, "", Series::letters, 26},
    KeyRow{"VK_LWIN", 91, "WIN @"},
    KeyRow{"VK_RWIN", 92, own},
    KeyRow{"VK_APPS", 93, own},
    KeyRow{"VK_SLEEP", 95, own},
    KeyRow{"VK_NUMPAD", 96, own, Series::numpad, 10},
    KeyRow{"VK_MULTIPLY", 106, own},
    KeyRow{"VK_ADD", 107, own},
    KeyRow{"VK_SEPARATOR", 108, own},
    KeyRow{"VK_SUBTRACT", 109, own},
    KeyRow{"VK_DECIMAL", 110, own},
    KeyRow{"VK_DIVIDE", 111, own},
    KeyRow{"VK_F", 112, own, Series::numbered, 24},
    KeyRow{"VK_NUMLOCK", 144, own},
    KeyRow{"VK_SCROLL", 145, own},
    KeyRow{"VK_LSHIFT", 160, own},
    KeyRow{"VK_RSHIFT", 161, own},
    KeyRow{"VK_LCONTROL", 162, "@ LCTRL"},
    KeyRow{"VK_RCONTROL", 163, "@ RCTRL"},
    KeyRow{"VK_LMENU", 164, "LALT"},
    KeyRow{"VK_RMENU", 165, "RALT"},
    KeyRow{"VK_BROWSER_BACK", 166, own},
    KeyRow{"VK_BROWSER_FORWARD", 167, own},
    KeyRow{"VK_BROWSER_REFRESH", 168, own},
    KeyRow{"VK_BROWSER_STOP", 169, own},
    KeyRow{"VK_BROWSER_SEARCH", 170, own},
    KeyRow{"VK_BROWSER_FAVORITES", 171, own},
    KeyRow{"VK_BROWSER_HOME", 172, own},
    KeyRow{"VK_VOLUME_MUTE", 173, own},
    KeyRow{"VK_VOLUME_DOWN", 174, own},
    KeyRow{"VK_VOLUME_UP", 175, own},
    KeyRow{"VK_MEDIA_NEXT_TRACK", 176, own},
    KeyRow{"VK_MEDIA_PREV_TRACK", 177, own},
    KeyRow{"VK_MEDIA_STOP", 178, own},
    KeyRow{"VK_MEDIA_PLAY_PAUSE", 179, own},
    KeyRow{"VK_LAUNCH_MAIL", 180, own},
    KeyRow{"VK_LAUNCH_MEDIA_SELECT", 181, own},
    KeyRow{"VK_LAUNCH_APP1", 182, own},
    KeyRow{"VK_LAUNCH_APP2", 183, own},
    KeyRow{"VK_OEM_1", 186, own},
    KeyRow{"VK_OEM_PLUS", 187, own},
    KeyRow{"VK_OEM_COMMA", 188, own},
    KeyRow{"VK_OEM_MINUS", 189, own},
    KeyRow{"VK_OEM_PERIOD", 190, own},
    KeyRow{"VK_OEM_2", 191, own},
    KeyRow{"VK_OEM_3", 192, own},
    KeyRow{"VK_OEM_4", 219, own},
    KeyRow{"VK_OEM_5", 220, own},
    KeyRow{"VK_OEM_6", 221, own},
    KeyRow{"VK_OEM_7", 222, own},
    KeyRow{"VK_OEM_8", 223, own},
    KeyRow{"VK_OEM_102", 226, own},
    KeyRow{"VK_PROCESSKEY", 229, own},
    KeyRow{"VK_PACKET", 231, own},
    KeyRow{"VK_ATTN", 246, own},
    KeyRow{"VK_CRSEL", 247, own},
    KeyRow{"VK_EXSEL", 248, own},
    KeyRow{"VK_EREOF", 249, own},
    KeyRow{"VK_PLAY", 250, own},
    KeyRow{"VK_ZOOM", 251, own},
    KeyRow{"VK_NONAME", 252, own},
    KeyRow{"VK_PA1", 253, own},
    KeyRow{"VK_OEM_CLEAR", 254, own},
};

// Typed characters other than digits and letters, in CharacterCodes order, with the Keys
// attribute each one types.
struct TypedCharacter {
    const char *character;
    const char *attribute;
};

constexpr std::array typed_punctuation{
    TypedCharacter{" ", "VK_SPACE"},      TypedCharacter{"`", "VK_OEM_3"},
    TypedCharacter{"-", "VK_OEM_MINUS"},  TypedCharacter{"=", "VK_OEM_PLUS"},
    TypedCharacter{"[", "VK_OEM_4"},      TypedCharacter{"]", "VK_OEM_6"},
    TypedCharacter{"\\", "VK_OEM_5"},     TypedCharacter{";", "VK_OEM_1"},
    TypedCharacter{"'", "VK_OEM_7"},      TypedCharacter{",", "VK_OEM_COMMA"},
    TypedCharacter{".", "VK_OEM_PERIOD"}, TypedCharacter{"/", "VK_OEM_2"},
};

// The modifier names pressed system-wide by key combinations.
constexpr std::array global_key_names{"CONTROL", "ALT", "SHIFT", "WIN", "CTRL", "LWIN", "RWIN"};

struct KeyAttribute {
    std::string name;  // "VK_..."
    int code;
    std::vector<std::string> special_names;
};

std::string suffix(const KeyRow &row, int index) {
    switch (row.series) {
    case Series::single: return {};
    case Series::digits:
    case Series::numpad: return std::string(1, static_cast<char>('0' + index));
    case Series::letters: return std::string(1, static_cast<char>('A' + index));
    case Series::numbered: return std::to_string(index + 1);
    }
    return {};
}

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
            std::string name = std::string(row.name) + suffix(row, i);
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
