// Key codes, message parameters and the bound window handle from host values.
#include "keyboard/key_arguments.hpp"

#include "platform/python/calls.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::keyboard {

std::uint8_t virtual_key(nb::handle code) {
    return static_cast<std::uint8_t>(PyLong_AsUnsignedLongLongMask(platform::as_index(code).ptr()) & 0xFF);
}

std::uintptr_t message_param(nb::handle value) {
    return static_cast<std::uintptr_t>(PyLong_AsUnsignedLongLongMask(platform::as_index(value).ptr()));
}

std::intptr_t bound_window(nb::handle self) { return platform::to_handle(self.attr("hwnd")); }

}  // namespace deskwand::keyboard
