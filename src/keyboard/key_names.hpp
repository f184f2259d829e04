// Extraction of the braced key names from a key-combination string.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand::keyboard {

namespace nb = nanobind;

// The names that `re.findall(r'\{(.*?)\}', keys)` finds: each "{" opens a name that runs to
// the nearest following "}" unless a line feed comes first; the scan resumes after the "}".
// `keys` must be a str (a TypeError like the regular expression's otherwise).
nb::list extract_key_names(nb::handle keys);

}  // namespace deskwand::keyboard
