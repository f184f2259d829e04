// Key messages posted to a window with its thread's keyboard state set to match them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_api.hpp"

namespace deskwand::keyboard {

// Where a delivery stopped: the Windows call that failed and its error code (0: delivered).
// One code per cause: 1400 the window is gone (also when Windows or Wine answered 5 for a
// window whose thread ended), 1460 the send bound ran out, 5 the window exists and refuses
// input from this process (`refused`: it runs at a higher integrity level).
struct DeliveryFailure {
    const char *call = nullptr;
    unsigned msg = 0;  // the message of a failed send or post
    bool has_msg = false;
    unsigned long code = 0;
    bool refused = false;
    explicit operator bool() const { return code != 0; }
};

// The failure of `call` about `hwnd` with the calling thread's last error, classified as above.
DeliveryFailure window_failure(platform::Handle hwnd, const char *call, unsigned msg, bool has_msg);
// The same for a code already read.
DeliveryFailure window_failure(platform::Handle hwnd, const char *call, unsigned msg, bool has_msg, unsigned long code);

// The message a key goes as: with Alt down (and Ctrl up) and for F10, Windows delivers a
// system key (WM_SYSKEYDOWN / WM_SYSKEYUP), which the window's translation makes WM_SYSCHAR
// and its default procedure a menu command; any other key is WM_KEYDOWN / WM_KEYUP. The
// lParam carries a repeat count of 1, the context bit (29) while Alt is down, and for a
// release the previous-state and transition bits.
struct KeyMessage {
    unsigned msg;
    platform::LParam lparam;
};
KeyMessage key_message(std::uint8_t vk, bool down, bool alt_down, bool ctrl_down);

// Delivers a combination: every key is marked down in the keyboard state of the window's
// thread and posted, in order; once the thread has taken them, every key is posted as
// released, last pressed first, and the thread's keyboard state is given back as it was. A
// window decides whether Ctrl or Alt is down from that state (GetKeyState), so the
// combination holds whether or not the window is in the foreground, and no key is ever
// pressed for the rest of the system. The calling thread's input is attached to the window's
// thread for the duration, and deliveries to one window thread, from any thread or process
// of the user, take turns (ThreadKeyLock). Nothing is posted to a window that does not answer
// within `timeout_ms`.
//
// A window that goes away once it has keys (a dialog closed by Enter, a menu by Escape) is a
// delivered combination: no failure. A window of the calling thread fails with 1400 never;
// it is refused up front (`own_thread` is set) because its keys would be read only after the
// state is given back.
//
// Makes Windows calls only (no Python): call it with the GIL released. Every path, a failure
// included, restores the keyboard state and detaches before it returns.
struct Delivery {
    DeliveryFailure failure;
    bool own_thread = false;
};
Delivery deliver_keys(platform::Handle hwnd, const std::vector<std::uint8_t> &keys, unsigned timeout_ms);

// Gives back every key marked down in the window thread's keyboard state that is not down on
// the keyboard (GetAsyncKeyState): what a caller killed in the middle of a delivery left.
// Returns the keys given back; a failure in `failure`.
std::vector<std::uint8_t> release_thread_keys(platform::Handle hwnd, unsigned timeout_ms, DeliveryFailure &failure);

// At interpreter exit: new deliveries do not start (delivery_refused_for_exit()); waits up to
// `seconds` for the running ones to end, each giving its keys back. Returns whether they all
// ended.
bool finish_deliveries_for_exit(double seconds);
bool delivery_refused_for_exit();

}  // namespace deskwand::keyboard
