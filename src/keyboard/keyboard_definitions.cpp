// The keyboard methods of Win32: text input, key combinations and the shortcut presets.
#include "keyboard/definitions.hpp"
#include "keyboard/keyboard_methods.hpp"
#include "platform/virtual_keys.hpp"
#include "python/class_builder.hpp"

namespace deskwand {

namespace {

constexpr const char *input_doc =
    "\n        Input text.\n        \n        Args:\n            content: The text to input.\n"
    "            delay: The delay between each character. Default is random between 0.01 and 0.05\n        ";

constexpr const char *send_keys_shortcut_doc =
    "\n        Send a key combination.\n\n        Args:\n            keys: The key combination. str\n\n"
    "        Example:\n            send_keys_shortcut('{LCTRL}{V}')  # Paste\n        ";

struct Preset {
    const char *name;
    const char *doc;
    int letter_code;
};

constexpr Preset presets[] = {
    {"shortcut_paste", "\n        Paste the clipboard content.\n        ", platform::character_key('V')},
    {"shortcut_copy", "\n        Copy the selected content.\n        ", platform::character_key('C')},
    {"shortcut_search", "\n        Open the search dialog.\n        ", platform::character_key('F')},
    {"shortcut_select_all", "\n        Select all text.\n        ", platform::character_key('A')},
};

}  // namespace

void add_keyboard_methods(ClassBuilder &win32) {
    win32.method(
        "input", "(self, content: str, delay: float = -1)", input_doc,
        [](nb::handle self, nb::handle content, nb::handle delay) { keyboard::input_text(self, content, delay); },
        nb::arg("self"), nb::arg("content"), nb::arg("delay") = -1);
    win32.method(
        "send_keys_shortcut", "(self, keys: str)", send_keys_shortcut_doc,
        [](nb::handle self, nb::handle keys) { keyboard::send_keys_shortcut(self, keys); }, nb::arg("self"),
        nb::arg("keys"));
    for (const Preset &preset : presets) {
        const int letter_code = preset.letter_code;
        win32.method(
            preset.name, "(self)", preset.doc,
            [letter_code](nb::handle self) { keyboard::send_control_shortcut(self, letter_code); }, nb::arg("self"));
    }
}

}  // namespace deskwand
