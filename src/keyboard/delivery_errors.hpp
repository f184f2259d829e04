// The errors a key delivery or typed text raises, one code per cause.
#pragma once

#include "keyboard/thread_keys.hpp"

namespace deskwand::keyboard {

// Raises deskwand.error for `failure` about `hwnd`: "<call> failed: <text> (window 0x...,
// WM_...)"; for a window that refuses input (5) the detail says so.
[[noreturn]] void raise_delivery_failure(platform::Handle hwnd, const DeliveryFailure &failure);

// RuntimeError for keys addressed to a window of the calling thread (`what`: the method).
[[noreturn]] void raise_own_thread_window(const char *what, platform::Handle hwnd);

}  // namespace deskwand::keyboard
