// The native UI Automation backend: element requests made through the system's UI Automation.
#pragma once

#include "platform/uia_api.hpp"

namespace deskwand::platform::uia {

// Only available where <windows.h> is (compiled on Windows targets only).
UiaApi &native_uia();

}  // namespace deskwand::platform::uia
