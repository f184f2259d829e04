// The native Windows backend: every WinApi call made with the real user32, gdi32 and kernel32.
#pragma once

#include <memory>

#include "platform/win_api.hpp"

namespace deskwand::platform {

// Only available where <windows.h> is (compiled on Windows targets only).
std::unique_ptr<WinApi> make_native_backend();

}  // namespace deskwand::platform
