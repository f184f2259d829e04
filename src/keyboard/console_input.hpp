// Text into a console window's input buffer, for input() when the target is a console.
#pragma once

#include <nanobind/nanobind.h>

#include "platform/win_api.hpp"

namespace deskwand::keyboard {

namespace nb = nanobind;

// Whether the window is a console's window: "ConsoleWindowClass" (Windows' console host) or
// "WineConsoleClass" (Wine's).
bool is_console_window(platform::Handle hwnd);

// Writes the text into the input buffer of the console whose window `self` is, as key events
// (a key-down and a key-up per UTF-16 unit, a line feed as the Enter key), all at once.
void console_input(nb::handle self, nb::handle content);

}  // namespace deskwand::keyboard
