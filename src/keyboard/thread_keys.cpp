// Key combinations delivered through the target thread's keyboard state, never the system's.
#include "keyboard/thread_keys.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "keyboard/thread_key_lock.hpp"
#include "platform/virtual_keys.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::keyboard {

namespace {

using platform::api;
using platform::Handle;
using KeyState = std::array<std::uint8_t, 256>;

constexpr std::uint8_t down_bit = 0x80;
constexpr std::uint8_t vk_control = platform::virtual_key("VK_CONTROL");
constexpr std::uint8_t vk_menu = platform::virtual_key("VK_MENU");  // Alt
constexpr std::uint8_t vk_f10 = platform::virtual_key("VK_F10");
constexpr platform::LParam context_bit = platform::LParam{1} << 29;  // Alt is down
constexpr platform::LParam released_bits = static_cast<platform::LParam>(0xC0000000u);

// Deliveries running now, and whether the interpreter is exiting.
std::atomic<bool> exiting{false};
std::mutex flight_mutex;
std::condition_variable flight_done;
int in_flight = 0;

class InFlight {
public:
    InFlight() {
        std::lock_guard<std::mutex> lock(flight_mutex);
        ++in_flight;
    }
    ~InFlight() {
        std::lock_guard<std::mutex> lock(flight_mutex);
        if (--in_flight == 0)
            flight_done.notify_all();
    }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;
};

// One WM_NULL answered within `timeout_ms`: the window's thread is at its message loop. One
// send for the whole bound: a window that takes its time over every message would never answer
// a shorter one.
DeliveryFailure answered(Handle hwnd, unsigned timeout_ms) {
    platform::WParam answer = 0;
    if (api().SendMessageTimeoutW(hwnd, platform::WM_NULL, 0, 0, platform::SMTO_ABORTIFHUNG, timeout_ms, &answer))
        return {};
    return window_failure(hwnd, "SendMessageTimeout", platform::WM_NULL, true);
}

// Whether the window's thread has taken (and translated) the keys posted to it before. A sent
// message is handled before posted ones, so the first answered WM_NULL only says that the
// thread reached its message loop; the posted keys come next in that loop. A later WM_NULL
// proves the keys were taken only if it reached the thread after the thread had gone back for
// its next message: asked at once, Wine's server can hand it over first (a third of the
// letters of 800 combinations were read after their Ctrl was given back). So between
// questions the window's thread gets twice as long as the slowest answer so far took (a
// thread that was kept from running answers late, and may be kept again), at least 0.3 ms and
// at most 10 ms, the calling thread yielding its processor meanwhile: no sleep, which Windows
// stretches to a scheduler tick, and no time fixed for every window. Four answers in all.
DeliveryFailure drain(Handle hwnd, unsigned timeout_ms) {
    using Clock = std::chrono::steady_clock;
    constexpr int rounds = 4;
    constexpr auto least = std::chrono::microseconds(300);
    constexpr auto most = std::chrono::milliseconds(10);
    Clock::duration slowest{};
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point asked = Clock::now();
        if (DeliveryFailure failure = answered(hwnd, timeout_ms))
            return failure;
        if (round == rounds - 1)
            break;
        const Clock::time_point now = Clock::now();
        slowest = std::max(slowest, now - asked);
        const Clock::time_point next = now + std::clamp<Clock::duration>(2 * slowest, least, most);
        while (Clock::now() < next)
            std::this_thread::yield();
    }
    return {};
}

// The calling thread's input attached to the window's thread, and the keyboard state of both
// as it was, given back (only the keys this delivery changed) when the object goes.
class BorrowedKeyboardState {
public:
    // `forget_stale`: keys marked down in the state but not down on the keyboard are given
    // back too (a killed caller's).
    BorrowedKeyboardState(Handle hwnd, unsigned long target_thread, bool forget_stale) {
        const unsigned long me = api().GetCurrentThreadId();
        if (me != target_thread) {
            if (!api().AttachThreadInput(me, target_thread, true)) {
                failure_ = window_failure(hwnd, "AttachThreadInput", 0, false);
                return;
            }
            attached_ = {me, target_thread};
        }
        if (!api().GetKeyboardState(saved_.data())) {
            failure_ = window_failure(hwnd, "GetKeyboardState", 0, false);
            return;
        }
        state_ = saved_;
        if (forget_stale)
            for (std::size_t vk = 1; vk < saved_.size(); ++vk)
                if ((saved_[vk] & down_bit) && api().GetAsyncKeyState(static_cast<int>(vk)) >= 0) {
                    saved_[vk] = static_cast<std::uint8_t>(saved_[vk] & ~down_bit);
                    state_[vk] = saved_[vk];
                    touched_[vk] = true;
                    stale_.push_back(static_cast<std::uint8_t>(vk));
                }
    }
    BorrowedKeyboardState(const BorrowedKeyboardState &) = delete;
    BorrowedKeyboardState &operator=(const BorrowedKeyboardState &) = delete;

    ~BorrowedKeyboardState() {
        if (!failure_) {
            // Only the keys set here go back: whatever else changed meanwhile (the user's own
            // typing, when the window is in the foreground) stays.
            KeyState now{};
            if (api().GetKeyboardState(now.data())) {
                for (std::size_t vk = 0; vk < now.size(); ++vk)
                    if (touched_[vk])
                        now[vk] = saved_[vk];
                api().SetKeyboardState(now.data());
            }
        }
        if (attached_.first != 0)
            api().AttachThreadInput(attached_.first, attached_.second, false);
    }

    DeliveryFailure failure() const { return failure_; }
    const std::vector<std::uint8_t> &stale() const { return stale_; }
    bool down(std::uint8_t vk) const { return (state_[vk] & down_bit) != 0; }

    bool set(std::uint8_t vk, bool down) {
        for (std::uint8_t code : {vk, static_cast<std::uint8_t>(platform::generic_modifier(vk))}) {
            if (code == 0)
                continue;
            touched_[code] = true;
            state_[code] = down ? static_cast<std::uint8_t>(state_[code] | down_bit)
                                : static_cast<std::uint8_t>(state_[code] & ~down_bit);
        }
        return api().SetKeyboardState(state_.data());
    }

private:
    std::pair<unsigned long, unsigned long> attached_{0, 0};
    KeyState saved_{};
    KeyState state_{};
    std::array<bool, 256> touched_{};
    std::vector<std::uint8_t> stale_;
    DeliveryFailure failure_;
};

bool gone(const DeliveryFailure &failure) { return failure.code == platform::winerror::invalid_window_handle; }

// Posts one key as the state now has the modifiers.
bool post_key(Handle hwnd, const BorrowedKeyboardState &state, std::uint8_t vk, bool down) {
    const KeyMessage m = key_message(vk, down, state.down(vk_menu), state.down(vk_control));
    return api().PostMessageW(hwnd, m.msg, vk, m.lparam);
}

}  // namespace

DeliveryFailure window_failure(Handle hwnd, const char *call, unsigned msg, bool has_msg, unsigned long code) {
    if (code == 0)
        code = platform::winerror::timeout;
    DeliveryFailure failure{call, msg, has_msg, code, false};
    if (code == platform::winerror::access_denied || code == platform::winerror::timeout) {
        // Wine answers 5 for a window whose thread ended, and a window destroyed while the
        // caller waited is gone whatever the wait reported.
        if (!api().IsWindow(hwnd))
            failure.code = platform::winerror::invalid_window_handle;
        else
            failure.refused = code == platform::winerror::access_denied;
    }
    return failure;
}

DeliveryFailure window_failure(Handle hwnd, const char *call, unsigned msg, bool has_msg) {
    return window_failure(hwnd, call, msg, has_msg, api().last_error());
}

KeyMessage key_message(std::uint8_t vk, bool down, bool alt_down, bool ctrl_down) {
    const bool system = (alt_down && !ctrl_down) || vk == vk_f10;
    KeyMessage m{};
    if (down)
        m.msg = system ? platform::WM_SYSKEYDOWN : platform::WM_KEYDOWN;
    else
        m.msg = system ? platform::WM_SYSKEYUP : platform::WM_KEYUP;
    m.lparam = 1;  // repeat count
    if (alt_down)
        m.lparam |= context_bit;
    if (!down)
        m.lparam |= released_bits;
    return m;
}

Delivery deliver_keys(Handle hwnd, const std::vector<std::uint8_t> &keys, unsigned timeout_ms) {
    InFlight flight;
    Delivery out;
    const unsigned long thread = api().GetWindowThreadProcessId(hwnd, nullptr);
    if (thread == 0) {
        out.failure = DeliveryFailure{"GetWindowThreadProcessId", 0, false, platform::winerror::invalid_window_handle};
        return out;
    }
    if (thread == api().GetCurrentThreadId()) {
        out.own_thread = true;
        return out;
    }
    ThreadKeyLock turn(thread, timeout_ms);
    if (turn.failed_call() != nullptr) {
        out.failure = window_failure(hwnd, turn.failed_call(), 0, false, turn.code());
        return out;
    }
    // A window that does not answer now gets nothing: keys posted to a hung window would be
    // read long after their modifiers were given back, as plain letters.
    if ((out.failure = answered(hwnd, timeout_ms)))
        return out;
    if (keys.empty() && !turn.abandoned())
        return out;
    BorrowedKeyboardState state(hwnd, thread, turn.abandoned());
    if ((out.failure = state.failure()))
        return out;

    std::size_t pressed = 0;
    for (std::uint8_t vk : keys) {
        if (!state.set(vk, true)) {
            out.failure = window_failure(hwnd, "SetKeyboardState", 0, false);
            break;
        }
        if (!post_key(hwnd, state, vk, true)) {
            const DeliveryFailure failure = window_failure(hwnd, "PostMessage", platform::WM_KEYDOWN, true);
            // A window that went away after it had keys (Enter closed its dialog) was delivered to.
            if (!(gone(failure) && pressed > 0))
                out.failure = failure;
            break;
        }
        ++pressed;
    }
    // The keys down must stay down in the thread's state until the thread has read them.
    if (pressed > 0)
        if (DeliveryFailure late = drain(hwnd, timeout_ms); late && !gone(late) && !out.failure)
            out.failure = late;
    for (std::size_t i = pressed; i-- > 0;) {
        post_key(hwnd, state, keys[i], false);
        state.set(keys[i], false);
    }
    // The key-ups read no modifier: one answer says the window is back at its loop, so the
    // next delivery's keys queue behind them.
    if (pressed > 0 && !out.failure)
        if (DeliveryFailure late = answered(hwnd, timeout_ms); late && !gone(late))
            out.failure = late;
    return out;
}

std::vector<std::uint8_t> release_thread_keys(Handle hwnd, unsigned timeout_ms, DeliveryFailure &failure) {
    InFlight flight;
    const unsigned long thread = api().GetWindowThreadProcessId(hwnd, nullptr);
    if (thread == 0) {
        failure = DeliveryFailure{"GetWindowThreadProcessId", 0, false, platform::winerror::invalid_window_handle};
        return {};
    }
    ThreadKeyLock turn(thread, timeout_ms);
    if (turn.failed_call() != nullptr) {
        failure = window_failure(hwnd, turn.failed_call(), 0, false, turn.code());
        return {};
    }
    BorrowedKeyboardState state(hwnd, thread, true);
    if ((failure = state.failure()))
        return {};
    return state.stale();
}

bool finish_deliveries_for_exit(double seconds) {
    exiting.store(true);
    std::unique_lock<std::mutex> lock(flight_mutex);
    return flight_done.wait_for(lock, std::chrono::duration<double>(seconds), [] { return in_flight == 0; });
}

bool delivery_refused_for_exit() { return exiting.load(); }

}  // namespace deskwand::keyboard
