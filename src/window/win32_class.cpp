// The Win32 class (placeholder).
#include "module/subsystems.hpp"

namespace deskwand {
void define_win32(nb::module_ &) {}
}  // namespace deskwand
