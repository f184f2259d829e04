// Keys pressed during one combination, released in reverse order even when the call fails.
#pragma once

#include <cstdint>
#include <vector>

#include <nanobind/nanobind.h>

namespace deskwand::keyboard {

namespace nb = nanobind;

// A key code as keybd_event takes it: the host's integer reduced to its low byte, the way
// the host's Windows module converts it; anything that is not an integer raises TypeError.
std::uint8_t virtual_key(nb::handle code);

// A message parameter from a host integer (its low 64 bits); TypeError for non-integers.
std::uintptr_t message_param(nb::handle value);

// The window handle bound to a Win32 object, read from `self.hwnd` at the time of the call.
std::intptr_t bound_window(nb::handle self);

// Keys held down by one call. release_all() lets them go, last pressed first; if the call
// leaves early through an exception, the destructor does the same so that no modifier stays
// down system-wide.
class HeldKeys {
public:
    HeldKeys() = default;
    HeldKeys(const HeldKeys &) = delete;
    HeldKeys &operator=(const HeldKeys &) = delete;
    ~HeldKeys();

    // Presses `vk` system-wide and holds it.
    void press_globally(std::uint8_t vk);
    // Records a key pressed by a message to the window; it is released system-wide too.
    void hold(std::uint8_t vk) { held_.push_back(vk); }
    void release_all();

private:
    std::vector<std::uint8_t> held_;
};

}  // namespace deskwand::keyboard
