// The objects bound as win32gui, win32api, win32con, win32ui and user32 (placeholder).
#include "module/subsystems.hpp"

namespace deskwand {
nb::object make_win32gui() { return nb::none(); }
nb::object make_win32api() { return nb::none(); }
nb::object make_win32con() { return nb::none(); }
nb::object make_win32ui() { return nb::none(); }
nb::object make_user32() { return nb::none(); }
}  // namespace deskwand
