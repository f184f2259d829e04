// The simulated desktop's input: the cursor, synthesized mouse and keyboard events, the key state.
#include "platform/sim/sim_desktop.hpp"

#include <algorithm>

#include "platform/sim/sim_call.hpp"
#include "platform/sim/sim_internal.hpp"
#include "platform/virtual_keys.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::platform::sim {

// ---------------------------------------------------------------- set-up and inspection

Point SimDesktop::cursor() const {
    Lock lock(mutex_);
    return cursor_;
}

bool SimDesktop::key_down(int vk) const {
    Lock lock(mutex_);
    return vk >= 0 && vk < 256 && keys_[static_cast<std::size_t>(vk)];
}

std::vector<int> SimDesktop::keys_down() const {
    Lock lock(mutex_);
    std::vector<int> down;
    for (int vk = 0; vk < 256; ++vk)
        if (keys_[static_cast<std::size_t>(vk)])
            down.push_back(vk);
    return down;
}

// ---------------------------------------------------------------- user32: input

bool SimDesktop::SetCursorPos(int x, int y) {
    Call call(*this, "SetCursorPos", {x, y});
    if (call.injected_failure())
        return false;
    Rect v = virtual_screen();  // Windows keeps the cursor on the screen
    cursor_.x = std::clamp<long>(x, v.left, v.right - 1);
    cursor_.y = std::clamp<long>(y, v.top, v.bottom - 1);
    return true;
}

bool SimDesktop::GetCursorPos(Point &point) {
    Call call(*this, "GetCursorPos");
    if (call.injected_failure())
        return false;
    point = cursor_;
    return true;
}

void SimDesktop::mouse_event(unsigned flags, long dx, long dy, unsigned data, std::uintptr_t extra) {
    // The wheel amount is recorded as the signed number it stands for (-120, not 4294967176).
    Call call(*this, "mouse_event",
              {static_cast<std::int64_t>(flags), dx, dy, static_cast<std::int32_t>(data), as_arg(extra)});
    if (flags & MOUSEEVENTF_MOVE) {
        long x = cursor_.x + dx, y = cursor_.y + dy;
        if (flags & MOUSEEVENTF_ABSOLUTE) {  // normalised 0..65535 over the primary monitor
            x = static_cast<long>((static_cast<long long>(dx) * monitors_.front().width) / 65536);
            y = static_cast<long>((static_cast<long long>(dy) * monitors_.front().height) / 65536);
        }
        Rect v = virtual_screen();
        cursor_.x = std::clamp<long>(x, v.left, v.right - 1);
        cursor_.y = std::clamp<long>(y, v.top, v.bottom - 1);
    }
    // Mouse buttons show in the key state under their virtual keys; data names the X button.
    auto press = [&](unsigned down, unsigned up, std::size_t vk) {
        if (flags & down)
            keys_[vk] = true;
        if (flags & up)
            keys_[vk] = false;
    };
    press(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, virtual_key("VK_LBUTTON"));
    press(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, virtual_key("VK_RBUTTON"));
    press(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, virtual_key("VK_MBUTTON"));
    if (data == 1 || data == 2)
        press(MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, data == 1 ? virtual_key("VK_XBUTTON1") : virtual_key("VK_XBUTTON2"));
}

void SimDesktop::keybd_event(std::uint8_t vk, std::uint8_t scan, unsigned flags, std::uintptr_t extra) {
    Call call(*this, "keybd_event", {vk, scan, static_cast<std::int64_t>(flags), as_arg(extra)});
    if (vk == 0)
        return;
    const bool down = (flags & KEYEVENTF_KEYUP) == 0;
    keys_[vk] = down;
    // Keyboard input reaches the foreground window's thread, and only there does it change
    // the keyboard state that a window's GetKeyState reads.
    Handle front = foreground_locked();
    if (front == 0)
        return;
    KeyState &state = thread_state(thread_of(existing(front)));
    if (down)
        state[vk] |= 0x80;
    else
        state[vk] &= static_cast<std::uint8_t>(~0x80);
}

short SimDesktop::GetAsyncKeyState(int vk) {
    Call call(*this, "GetAsyncKeyState");
    if (call.injected_failure())
        return 0;
    if (vk < 0 || vk > 255)
        return 0;
    return keys_[static_cast<std::size_t>(vk)] ? static_cast<short>(0x8000) : 0;
}

}  // namespace deskwand::platform::sim
