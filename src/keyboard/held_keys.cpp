// Key codes from host values and the release of held keys.
#include "keyboard/held_keys.hpp"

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

void HeldKeys::press_globally(std::uint8_t vk) {
    platform::keybd_event(vk, 0, 0);
    held_.push_back(vk);
}

void HeldKeys::release_all() {
    while (!held_.empty()) {
        const std::uint8_t vk = held_.back();
        held_.pop_back();
        platform::keybd_event(vk, 0, platform::KEYEVENTF_KEYUP);
    }
}

HeldKeys::~HeldKeys() {
    // Best effort while another error is already on its way out: a key whose release fails
    // has been popped, so the loop still reaches the keys pressed before it.
    while (!held_.empty()) {
        try {
            release_all();
        } catch (...) {}
    }
}

}  // namespace deskwand::keyboard
