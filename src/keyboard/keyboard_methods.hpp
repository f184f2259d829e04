// The keyboard behaviour of Win32 objects, as plain functions of `self`.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand::keyboard {

namespace nb = nanobind;

// Win32.send_keys_shortcut: braced names, modifiers system-wide, other keys posted.
void send_keys_shortcut(nb::handle self, nb::handle keys);

// The Ctrl+<letter> presets: control key system-wide, the letter sent to the window.
void send_control_shortcut(nb::handle self, int letter_code);

// Win32.input: WM_CHAR per character, line feeds pasted, a pause after the others.
void input_text(nb::handle self, nb::handle content, nb::handle delay);

}  // namespace deskwand::keyboard
