// Messages sent with SendMessageCallback, confirmed by a WM_NULL behind them; the error of one the window did not take.
#include "platform/python/queued_send.hpp"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/message_names.hpp"
#include "platform/python/win_error.hpp"
#include "python/gil.hpp"

namespace deskwand::platform {

namespace {

// Tokens name one message among a thread's answers; any increasing number will do.
std::uintptr_t next_token() {
    static std::atomic<std::uintptr_t> counter{0};
    return ++counter;
}

}  // namespace

unsigned long window_failure_code(Handle hwnd, unsigned long code) {
    if (code == 0)
        code = winerror::timeout;  // Windows leaves 0 for a plain timeout on some versions
    if (code != winerror::timeout && !api().IsWindow(hwnd))
        return winerror::invalid_window_handle;
    return code;
}

QueuedSend send_queued(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, const SendDeadline &deadline) {
    const std::uintptr_t token = next_token();
    ReleasedGil unlocked;  // the window may be busy with other senders up to the whole bound
    if (!api().SendMessageCallbackW(hwnd, msg, wparam, lparam, token))
        return {Queued::not_queued, window_failure_code(hwnd, api().last_error())};
    WParam answer = 0;
    const bool confirmed = api().SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                                     deadline.left_ms(), &answer) != 0;
    const unsigned long code = confirmed ? 0 : api().last_error();
    // Asked in any case: a handler that destroyed its own window has still answered.
    if (api().sent_answered(token))
        return {Queued::handled};
    if (!confirmed)
        return {Queued::unconfirmed, window_failure_code(hwnd, code)};
    return {Queued::pumping};
}

void window_answers_within(Handle hwnd, unsigned msg, const SendDeadline &deadline) {
    unsigned long code = 0;
    {
        ReleasedGil unlocked;  // the window may take up to the whole bound
        WParam answer = 0;
        if (!api().SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, deadline.left_ms(),
                                       &answer))
            code = window_failure_code(hwnd, api().last_error());
    }
    if (code != 0)
        raise_not_taken(hwnd, msg, code);
}

LParam send_bounded_to_window(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) {
    const unsigned timeout = send_timeout_ms();
    WParam answer = 0;
    unsigned long code = 0;
    {
        ReleasedGil unlocked;  // the target may take its time, up to the bound
        if (!api().SendMessageTimeoutW(hwnd, msg, wparam, lparam, SMTO_NORMAL | SMTO_ABORTIFHUNG, timeout, &answer))
            code = window_failure_code(hwnd, api().last_error());
    }
    if (code != 0)
        raise_not_taken(hwnd, msg, code);
    return static_cast<LParam>(answer);
}

void raise_not_taken(Handle hwnd, unsigned msg, unsigned long code, const char *call) {
    if (code != winerror::access_denied)
        raise_send_failure(hwnd, msg, code);
    char detail[160];
    std::snprintf(detail, sizeof detail,
                  "window 0x%llX, %s; the window refuses messages from this process, as one running at a higher "
                  "integrity level does",
                  static_cast<unsigned long long>(hwnd), message_name(msg).c_str());
    raise_win_error(call, code, detail);
}

}  // namespace deskwand::platform
