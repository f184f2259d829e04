// The window spy's definition step: `main`, the `deskwand` console command.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

void define_spy(nb::module_ &m);

}  // namespace deskwand
