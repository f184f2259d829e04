// Key tables, clipboard and the keyboard methods of Win32 (placeholder).
#include "module/class_builder.hpp"
#include "module/subsystems.hpp"

namespace deskwand {
void define_key_tables(nb::module_ &) {}
void define_clipboard(nb::module_ &) {}
void add_keyboard_methods(ClassBuilder &) {}
}  // namespace deskwand
