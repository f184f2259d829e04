// Overlay classes and the singleton (placeholder).
#include "module/subsystems.hpp"

namespace deskwand {
void define_shapes(nb::module_ &) {}
void define_overlay(nb::module_ &) {}
void define_singleton(nb::module_ &) {}
}  // namespace deskwand
