// Element geometry functions (placeholder).
#include "module/subsystems.hpp"

namespace deskwand {
void define_geometry(nb::module_ &) {}
}  // namespace deskwand
