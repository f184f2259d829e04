// Windows' virtual-key codes under their Windows names: the one table every key list is built from.
#pragma once

#include <string_view>

namespace deskwand::platform {

struct VirtualKey {
    std::string_view name;  // "VK_..." as the Windows headers spell it
    int code;
};

// Every virtual key the Windows headers name, in win32con's attribute order. Several names
// share a code where Windows keeps an old spelling or a second language's name for one key
// (VK_KANA / VK_HANGEUL / VK_HANGUL, VK_HANJA / VK_KANJI).
inline constexpr VirtualKey virtual_keys[] = {
    {"VK_LBUTTON", 0x01},
    {"VK_RBUTTON", 0x02},
    {"VK_CANCEL", 0x03},
    {"VK_MBUTTON", 0x04},
    {"VK_XBUTTON1", 0x05},
    {"VK_XBUTTON2", 0x06},
    {"VK_BACK", 0x08},
    {"VK_TAB", 0x09},
    {"VK_CLEAR", 0x0C},
    {"VK_RETURN", 0x0D},
    {"VK_SHIFT", 0x10},
    {"VK_CONTROL", 0x11},
    {"VK_MENU", 0x12},
    {"VK_PAUSE", 0x13},
    {"VK_CAPITAL", 0x14},
    {"VK_KANA", 0x15},
    {"VK_HANGEUL", 0x15},
    {"VK_HANGUL", 0x15},
    {"VK_JUNJA", 0x17},
    {"VK_FINAL", 0x18},
    {"VK_HANJA", 0x19},
    {"VK_KANJI", 0x19},
    {"VK_ESCAPE", 0x1B},
    {"VK_CONVERT", 0x1C},
    {"VK_NONCONVERT", 0x1D},
    {"VK_ACCEPT", 0x1E},
    {"VK_MODECHANGE", 0x1F},
    {"VK_SPACE", 0x20},
    {"VK_PRIOR", 0x21},
    {"VK_NEXT", 0x22},
    {"VK_END", 0x23},
    {"VK_HOME", 0x24},
    {"VK_LEFT", 0x25},
    {"VK_UP", 0x26},
    {"VK_RIGHT", 0x27},
    {"VK_DOWN", 0x28},
    {"VK_SELECT", 0x29},
    {"VK_PRINT", 0x2A},
    {"VK_EXECUTE", 0x2B},
    {"VK_SNAPSHOT", 0x2C},
    {"VK_INSERT", 0x2D},
    {"VK_DELETE", 0x2E},
    {"VK_HELP", 0x2F},
    {"VK_LWIN", 0x5B},
    {"VK_RWIN", 0x5C},
    {"VK_APPS", 0x5D},
    {"VK_SLEEP", 0x5F},
    {"VK_NUMPAD0", 0x60},
    {"VK_NUMPAD1", 0x61},
    {"VK_NUMPAD2", 0x62},
    {"VK_NUMPAD3", 0x63},
    {"VK_NUMPAD4", 0x64},
    {"VK_NUMPAD5", 0x65},
    {"VK_NUMPAD6", 0x66},
    {"VK_NUMPAD7", 0x67},
    {"VK_NUMPAD8", 0x68},
    {"VK_NUMPAD9", 0x69},
    {"VK_MULTIPLY", 0x6A},
    {"VK_ADD", 0x6B},
    {"VK_SEPARATOR", 0x6C},
    {"VK_SUBTRACT", 0x6D},
    {"VK_DECIMAL", 0x6E},
    {"VK_DIVIDE", 0x6F},
    {"VK_F1", 0x70},
    {"VK_F2", 0x71},
    {"VK_F3", 0x72},
    {"VK_F4", 0x73},
    {"VK_F5", 0x74},
    {"VK_F6", 0x75},
    {"VK_F7", 0x76},
    {"VK_F8", 0x77},
    {"VK_F9", 0x78},
    {"VK_F10", 0x79},
    {"VK_F11", 0x7A},
    {"VK_F12", 0x7B},
    {"VK_F13", 0x7C},
    {"VK_F14", 0x7D},
    {"VK_F15", 0x7E},
    {"VK_F16", 0x7F},
    {"VK_F17", 0x80},
    {"VK_F18", 0x81},
    {"VK_F19", 0x82},
    {"VK_F20", 0x83},
    {"VK_F21", 0x84},
    {"VK_F22", 0x85},
    {"VK_F23", 0x86},
    {"VK_F24", 0x87},
    {"VK_NUMLOCK", 0x90},
    {"VK_SCROLL", 0x91},
    {"VK_LSHIFT", 0xA0},
    {"VK_RSHIFT", 0xA1},
    {"VK_LCONTROL", 0xA2},
    {"VK_RCONTROL", 0xA3},
    {"VK_LMENU", 0xA4},
    {"VK_RMENU", 0xA5},
    {"VK_BROWSER_BACK", 0xA6},
    {"VK_BROWSER_FORWARD", 0xA7},
    {"VK_BROWSER_REFRESH", 0xA8},
    {"VK_BROWSER_STOP", 0xA9},
    {"VK_BROWSER_SEARCH", 0xAA},
    {"VK_BROWSER_FAVORITES", 0xAB},
    {"VK_BROWSER_HOME", 0xAC},
    {"VK_VOLUME_MUTE", 0xAD},
    {"VK_VOLUME_DOWN", 0xAE},
    {"VK_VOLUME_UP", 0xAF},
    {"VK_MEDIA_NEXT_TRACK", 0xB0},
    {"VK_MEDIA_PREV_TRACK", 0xB1},
    {"VK_MEDIA_STOP", 0xB2},
    {"VK_MEDIA_PLAY_PAUSE", 0xB3},
    {"VK_LAUNCH_MAIL", 0xB4},
    {"VK_LAUNCH_MEDIA_SELECT", 0xB5},
    {"VK_LAUNCH_APP1", 0xB6},
    {"VK_LAUNCH_APP2", 0xB7},
    {"VK_OEM_1", 0xBA},
    {"VK_OEM_PLUS", 0xBB},
    {"VK_OEM_COMMA", 0xBC},
    {"VK_OEM_MINUS", 0xBD},
    {"VK_OEM_PERIOD", 0xBE},
    {"VK_OEM_2", 0xBF},
    {"VK_OEM_3", 0xC0},
    {"VK_OEM_4", 0xDB},
    {"VK_OEM_5", 0xDC},
    {"VK_OEM_6", 0xDD},
    {"VK_OEM_7", 0xDE},
    {"VK_OEM_8", 0xDF},
    {"VK_OEM_102", 0xE2},
    {"VK_PROCESSKEY", 0xE5},
    {"VK_PACKET", 0xE7},
    {"VK_ATTN", 0xF6},
    {"VK_CRSEL", 0xF7},
    {"VK_EXSEL", 0xF8},
    {"VK_EREOF", 0xF9},
    {"VK_PLAY", 0xFA},
    {"VK_ZOOM", 0xFB},
    {"VK_NONAME", 0xFC},
    {"VK_PA1", 0xFD},
    {"VK_OEM_CLEAR", 0xFE},
};

// Whether the Windows headers name a virtual key so.
constexpr bool is_virtual_key_name(std::string_view name) {
    for (const VirtualKey &key : virtual_keys)
        if (key.name == name)
            return true;
    return false;
}

// The code of the virtual key Windows calls `name`. Used in constant expressions only, so a
// name missing from the table stops the build (the throw is not a constant expression).
consteval int virtual_key(std::string_view name) {
    for (const VirtualKey &key : virtual_keys)
        if (key.name == name)
            return key.code;
    throw "not a Windows virtual-key name";
}

// The digit and letter keys have no names in the Windows headers: their codes are the
// characters' own, '0'..'9' and 'A'..'Z'.
consteval int character_key(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
        return c;
    throw "only digits and capital letters are virtual keys by their character";
}

// The modifiers Windows reports both as one generic key and as a left and a right one.
struct Modifier {
    int generic, left, right;
};
inline constexpr Modifier modifiers[] = {
    {virtual_key("VK_SHIFT"), virtual_key("VK_LSHIFT"), virtual_key("VK_RSHIFT")},
    {virtual_key("VK_CONTROL"), virtual_key("VK_LCONTROL"), virtual_key("VK_RCONTROL")},
    {virtual_key("VK_MENU"), virtual_key("VK_LMENU"), virtual_key("VK_RMENU")},
};

// The generic key Windows keeps beside a left or right modifier, so that GetKeyState(VK_CONTROL)
// says down while the left Ctrl is; 0 for any other key.
constexpr int generic_modifier(int vk) {
    for (const Modifier &m : modifiers)
        if (vk == m.left || vk == m.right)
            return m.generic;
    return 0;
}

// Whether a modifier (its generic code) is down in a 256-byte keyboard state, as the generic
// key or either of its sides.
constexpr bool modifier_down(const unsigned char *state, int generic) {
    for (const Modifier &m : modifiers)
        if (m.generic == generic)
            return ((state[m.generic] | state[m.left] | state[m.right]) & 0x80) != 0;
    return (state[generic] & 0x80) != 0;
}

}  // namespace deskwand::platform
