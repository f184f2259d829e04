// The errors of key deliveries and typed text: a gone window, the bound, a refusing window, the caller's own window.
#include "keyboard/delivery_errors.hpp"

#include <cstdio>
#include <string>

#include "platform/message_names.hpp"
#include "platform/python/calls.hpp"
#include "platform/python/win_error.hpp"
#include "python/raise.hpp"

namespace deskwand::keyboard {

namespace {

std::string window_name(platform::Handle hwnd) {
    char window[32];
    std::snprintf(window, sizeof window, "window 0x%llX", static_cast<unsigned long long>(hwnd));
    return window;
}

}  // namespace

void raise_delivery_failure(platform::Handle hwnd, const DeliveryFailure &failure) {
    if (!failure.refused)
        platform::raise_window_failure(failure.call, hwnd, failure.msg, failure.has_msg, failure.code);
    std::string detail = window_name(hwnd);
    if (failure.has_msg)
        detail += ", " + platform::message_name(failure.msg);
    detail += "; the window refuses input from this process, as a window of a higher integrity level does";
    platform::raise_win_error(failure.call, failure.code, detail);
}

void raise_own_thread_window(const char *what, platform::Handle hwnd) {
    raise(PyExc_RuntimeError, std::string(what) + ": " + window_name(hwnd) +
                                  " belongs to the calling thread, which cannot take the keys while it waits "
                                  "for them to be taken; send them from another thread");
}

}  // namespace deskwand::keyboard
