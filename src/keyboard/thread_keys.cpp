// Key combinations delivered through the target thread's keyboard state, never the system's.
#include "keyboard/thread_keys.hpp"

#include <array>
#include <chrono>
#include <thread>

#include "platform/win_constants.hpp"

namespace deskwand::keyboard {

namespace {

using platform::api;
using platform::Handle;
using KeyState = std::array<std::uint8_t, 256>;

constexpr std::uint8_t down_bit = 0x80;
// WM_KEYUP's lParam: repeat count 1, the key was down, it is being released.
constexpr platform::LParam key_up_lparam = static_cast<platform::LParam>(0xC0000001u);

// Windows keeps a generic code beside the left and right ones: GetKeyState(VK_CONTROL) must
// say down when the left Ctrl (162) is.
std::uint8_t generic_of(std::uint8_t vk) {
    switch (vk) {
    case 0xA0:
    case 0xA1: return 0x10;  // VK_LSHIFT, VK_RSHIFT -> VK_SHIFT
    case 0xA2:
    case 0xA3: return 0x11;  // VK_LCONTROL, VK_RCONTROL -> VK_CONTROL
    case 0xA4:
    case 0xA5: return 0x12;  // VK_LMENU, VK_RMENU -> VK_MENU
    default: return 0;
    }
}

DeliveryFailure failed(const char *call) {
    unsigned long code = api().last_error();
    return DeliveryFailure{call, 0, false, code != 0 ? code : platform::winerror::timeout};
}

DeliveryFailure failed(const char *call, unsigned msg) {
    DeliveryFailure failure = failed(call);
    failure.msg = msg;
    failure.has_msg = true;
    return failure;
}

// Whether the window's thread has taken what was posted to it before. A sent message is
// handled before posted ones, so one answered WM_NULL only says that the thread reached its
// message loop; the posted keys come next in that loop. A second and third WM_NULL, sent a
// moment later, are answered only after the thread has come back for more, that is after it
// took the keys.
DeliveryFailure drain(Handle hwnd, unsigned timeout_ms) {
    for (int round = 0; round < 3; ++round) {
        if (round > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        platform::WParam answer = 0;
        if (!api().SendMessageTimeoutW(hwnd, platform::WM_NULL, 0, 0, platform::SMTO_ABORTIFHUNG, timeout_ms, &answer))
            return failed("SendMessageTimeout", platform::WM_NULL);
    }
    return {};
}

// The calling thread's input attached to the window's thread, and the keyboard state of both
// as it was, given back (only the keys this delivery changed) when the object goes.
class BorrowedKeyboardState {
public:
    BorrowedKeyboardState(unsigned long target_thread) {
        const unsigned long me = api().GetCurrentThreadId();
        if (me != target_thread) {
            if (!api().AttachThreadInput(me, target_thread, true)) {
                failure_ = failed("AttachThreadInput");
                return;
            }
            attached_ = {me, target_thread};
        }
        if (!api().GetKeyboardState(saved_.data()))
            failure_ = failed("GetKeyboardState");
        state_ = saved_;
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

    bool set(std::uint8_t vk, bool down) {
        for (std::uint8_t code : {vk, generic_of(vk)}) {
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
    DeliveryFailure failure_;
};

}  // namespace

DeliveryFailure deliver_keys(Handle hwnd, const std::vector<std::uint8_t> &keys, unsigned timeout_ms) {
    const unsigned long thread = api().GetWindowThreadProcessId(hwnd, nullptr);
    if (thread == 0)
        return failed("GetWindowThreadProcessId");
    // A window that does not answer now gets nothing: keys posted to a hung window would be
    // read long after their modifiers were given back, as plain letters.
    if (DeliveryFailure busy = drain(hwnd, timeout_ms))
        return busy;
    if (keys.empty())
        return {};
    BorrowedKeyboardState state(thread);
    if (DeliveryFailure refused = state.failure())
        return refused;

    DeliveryFailure failure;
    std::size_t pressed = 0;
    for (std::uint8_t vk : keys) {
        if (!state.set(vk, true)) {
            failure = failed("SetKeyboardState");
            break;
        }
        if (!api().PostMessageW(hwnd, platform::WM_KEYDOWN, vk, 0)) {
            failure = failed("PostMessage", platform::WM_KEYDOWN);
            break;
        }
        ++pressed;
    }
    // The keys down must stay down in the thread's state until the thread has read them.
    if (pressed > 0)
        if (DeliveryFailure late = drain(hwnd, timeout_ms); late && !failure)
            failure = late;
    for (std::size_t i = pressed; i-- > 0;) {
        api().PostMessageW(hwnd, platform::WM_KEYUP, keys[i], key_up_lparam);
        state.set(keys[i], false);
    }
    if (pressed > 0 && !failure)
        failure = drain(hwnd, timeout_ms);
    return failure;
}

}  // namespace deskwand::keyboard
