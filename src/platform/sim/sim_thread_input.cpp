// The simulated desktop's thread input: each window thread's keyboard state, attachment, the foreground.
#include "platform/sim/sim_desktop.hpp"

#include <functional>
#include <thread>

#include "platform/sim/sim_call.hpp"
#include "platform/sim/sim_internal.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::platform::sim {

namespace {

// Window threads: every top-level window has a thread of its own (children share their
// top-level window's), numbered after the window's creation.
constexpr unsigned long first_window_thread = 0x1F40;
// Calling threads are numbered apart from window threads, from the host thread's identity.
constexpr unsigned long first_calling_thread = 0x40000;

}  // namespace

unsigned long SimDesktop::thread_of(const Window &w) const {
    const Window *top = &w;
    while (top->parent != 0) {
        const Window *parent = find(top->parent);
        if (parent == nullptr)
            break;
        top = parent;
    }
    if (top->owner_thread != 0)
        return top->owner_thread;
    return first_window_thread + 4 * static_cast<unsigned long>(top->created - 1);
}

unsigned long SimDesktop::calling_thread_id() {
    const std::size_t hash = std::hash<std::thread::id>{}(std::this_thread::get_id());
    return first_calling_thread + 4 * static_cast<unsigned long>(hash % 0x10000);
}

SimDesktop::KeyState &SimDesktop::thread_state(unsigned long thread) {
    std::shared_ptr<KeyState> &input = thread_inputs_[thread];
    if (!input)
        input = std::make_shared<KeyState>();
    return *input;
}

const SimDesktop::KeyState *SimDesktop::thread_state_if_any(unsigned long thread) const {
    auto it = thread_inputs_.find(thread);
    return it == thread_inputs_.end() ? nullptr : it->second.get();
}

Handle SimDesktop::foreground_locked() const {
    for (Handle hwnd : z_order_) {
        const Window *w = find(hwnd);
        if (w != nullptr && w->show != ShowState::hidden && w->show != ShowState::minimized &&
            (w->exstyle & WS_EX_TRANSPARENT) == 0)
            return hwnd;
    }
    return 0;
}

// ---------------------------------------------------------------- set-up and inspection

Handle SimDesktop::foreground() const {
    Lock lock(mutex_);
    return foreground_locked();
}

std::vector<int> SimDesktop::thread_keys_down(Handle hwnd) const {
    Lock lock(mutex_);
    const KeyState *state = thread_state_if_any(thread_of(existing(hwnd)));
    std::vector<int> down;
    if (state != nullptr)
        for (int vk = 0; vk < 256; ++vk)
            if ((*state)[static_cast<std::size_t>(vk)] & 0x80)
                down.push_back(vk);
    return down;
}

// ---------------------------------------------------------------- user32: thread input

unsigned long SimDesktop::GetCurrentThreadId() { return calling_thread_id(); }

bool SimDesktop::AttachThreadInput(unsigned long thread, unsigned long to_thread, bool attach) {
    Call call(*this, "AttachThreadInput",
              {static_cast<std::int64_t>(thread), static_cast<std::int64_t>(to_thread), attach ? 1 : 0});
    if (call.injected_failure())
        return false;
    if (thread == to_thread || thread == 0 || to_thread == 0) {
        fail(winerror::invalid_parameter);  // Windows refuses a thread attached to itself
        return false;
    }
    if (attach) {
        thread_state(to_thread);
        thread_inputs_[thread] = thread_inputs_[to_thread];
    } else {
        // Detached, the thread keeps a copy of the state it shared.
        thread_inputs_[thread] = std::make_shared<KeyState>(thread_state(thread));
    }
    return true;
}

bool SimDesktop::GetKeyboardState(std::uint8_t *state) {
    Call call(*this, "GetKeyboardState");
    if (call.injected_failure())
        return false;
    const KeyState &mine = thread_state(calling_thread_id());
    std::copy(mine.begin(), mine.end(), state);
    return true;
}

// Recorded with the keys it leaves down, the part of the 256 bytes that matters.
bool SimDesktop::SetKeyboardState(const std::uint8_t *state) {
    Call call(*this, "SetKeyboardState");
    std::vector<EventArg> down;
    for (int vk = 0; vk < 256; ++vk)
        if (state[vk] & 0x80)
            down.emplace_back(static_cast<std::int64_t>(vk));
    call.record(std::move(down));
    if (call.injected_failure())
        return false;
    KeyState &mine = thread_state(calling_thread_id());
    std::copy(state, state + 256, mine.begin());
    return true;
}

}  // namespace deskwand::platform::sim
