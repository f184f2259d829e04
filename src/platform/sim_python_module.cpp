// The deskwand.simulated submodule (placeholder).
#include "module/subsystems.hpp"

namespace deskwand {
void define_simulated_module(nb::module_ &) {}
}  // namespace deskwand
