// Python str to and from UTF-16 code units, the text form of every wide Windows call.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <string_view>

namespace deskwand {

namespace nb = nanobind;

// The str's UTF-16 code units: characters beyond U+FFFF become surrogate pairs and lone
// surrogates pass through, as a wide-character copy of the str gives them. TypeError for
// anything but a str.
std::u16string to_utf16(nb::handle text);

// A str from UTF-16 code units. "surrogatepass" keeps lone surrogates, as the text Windows
// holds may have them; "replace" suits texts only meant to be read.
nb::str from_utf16(std::u16string_view text, const char *errors = "surrogatepass");

}  // namespace deskwand
