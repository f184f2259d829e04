// The keyboard's definition steps: key tables, the clipboard, and the keyboard methods of Win32.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

class ClassBuilder;

// GlobalKeyNames, Keys, CharacterCodes, SpecialKeyNames; SetClipboardText.
void define_key_tables(nb::module_ &m);
void define_clipboard(nb::module_ &m);

// release_keys(window), and the exit step that lets running key deliveries give their keys back.
void define_key_recovery(nb::module_ &m);

// input, send_keys_shortcut and the shortcut presets, in that order.
void add_keyboard_methods(ClassBuilder &win32);

}  // namespace deskwand
