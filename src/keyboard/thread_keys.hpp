// Key messages posted to a window with its thread's keyboard state set to match them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_api.hpp"

namespace deskwand::keyboard {

// Where a delivery stopped: the Windows call that failed and its error code (0: delivered).
struct DeliveryFailure {
    const char *call = nullptr;
    unsigned msg = 0;  // the message of a failed send or post
    bool has_msg = false;
    unsigned long code = 0;
    explicit operator bool() const { return code != 0; }
};

// Delivers a combination: every key is marked down in the keyboard state of the window's
// thread and posted as WM_KEYDOWN, in order; once the thread has taken them, every key is
// posted as WM_KEYUP, last pressed first, and the thread's keyboard state is given back as it
// was. A window decides whether Ctrl is down from that state (GetKeyState), so the combination
// holds whether or not the window is in the foreground, and no key is ever pressed for the
// rest of the system. The calling thread's input is attached to the window's thread for the
// duration. Nothing is posted to a window that does not answer within `timeout_ms`.
//
// Makes Windows calls only (no Python): call it with the GIL released. Every path, a failure
// included, restores the keyboard state and detaches before it returns.
DeliveryFailure deliver_keys(platform::Handle hwnd, const std::vector<std::uint8_t> &keys, unsigned timeout_ms);

}  // namespace deskwand::keyboard
