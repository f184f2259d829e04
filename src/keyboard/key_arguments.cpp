// Key codes from host values.
#include "keyboard/key_arguments.hpp"

#include "platform/python/calls.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::keyboard {

std::uint8_t virtual_key(nb::handle code) {
    return static_cast<std::uint8_t>(PyLong_AsUnsignedLongLongMask(platform::as_index(code).ptr()) & 0xFF);
}

}  // namespace deskwand::keyboard
