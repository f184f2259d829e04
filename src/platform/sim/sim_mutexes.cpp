// The simulated desktop's named mutexes: owned by one calling thread at a time, abandoned by a thread that dies owning
// one.
#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/sim_call.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "platform/sim/sim_internal.hpp"

namespace deskwand::platform::sim {

namespace {

// The desktops alive now: a thread that ends tells only those (a test's own desktop may be
// gone by then). Never destroyed, so a thread ending during the process's exit finds it.
struct LiveDesktops {
    std::mutex mutex;
    std::set<SimDesktop *> desktops;
};
LiveDesktops &live_desktops() {
    static LiveDesktops &live = *std::make_unique<LiveDesktops>().release();
    return live;
}

// Tells the desktops when a thread that owned one of their mutexes ends, so that the mutex is
// abandoned. Not in the Windows build: MinGW's runtime runs a thread-local destructor of a module
// late in a thread's end, or not at all, and one that ran there for a thread the host made
// faulted with the desktop's lock held (a later call then waited for it forever). There a
// mutex whose owner ended stays owned until the desktop is reset or the killed caller is
// modelled with leave_killed_delivery.
#if !defined(_WIN32)
struct ThreadEndWatch {
    std::vector<SimDesktop *> desktops;
    unsigned long thread = 0;
    ThreadEndWatch() = default;
    ThreadEndWatch(const ThreadEndWatch &) = delete;
    ThreadEndWatch &operator=(const ThreadEndWatch &) = delete;
    ~ThreadEndWatch() {
        LiveDesktops &live = live_desktops();
        std::lock_guard<std::mutex> lock(live.mutex);
        for (SimDesktop *desktop : desktops)
            if (live.desktops.count(desktop) != 0)
                desktop->thread_ended(thread);
    }
};
thread_local ThreadEndWatch end_watch;
#endif

}  // namespace

void register_live_desktop(SimDesktop *desktop, bool alive) {
    LiveDesktops &live = live_desktops();
    std::lock_guard<std::mutex> lock(live.mutex);
    if (alive)
        live.desktops.insert(desktop);
    else
        live.desktops.erase(desktop);
}

Handle SimDesktop::CreateMutexW(const char16_t *name) {
    Call call(*this, "CreateMutex");
    std::u16string text = name != nullptr ? std::u16string(name) : std::u16string();
    call.record({text});
    if (call.injected_failure())
        return 0;
    mutexes_.try_emplace(text);
    Handle handle = new_handle();
    mutex_handles_[handle] = text;
    return handle;
}

unsigned long SimDesktop::WaitForSingleObject(Handle object, unsigned timeout_ms) {
    Call call(*this, "WaitForSingleObject", {object, static_cast<std::int64_t>(timeout_ms)});
    if (call.injected_failure())
        return wait_result::failed;
    auto named = mutex_handles_.find(object);
    if (named == mutex_handles_.end()) {
        fail(winerror::invalid_handle);
        return wait_result::failed;
    }
    const std::u16string name = named->second;
    const unsigned long me = calling_thread_id();
    const auto free_or_mine = [&] {
        auto it = mutexes_.find(name);
        return it == mutexes_.end() || it->second.owner == 0 || it->second.owner == me;
    };
    if (!call.wait(mutexes_changed_, timeout_ms / 1000.0, free_or_mine))
        return wait_result::timeout;
#if !defined(_WIN32)
    if (std::find(end_watch.desktops.begin(), end_watch.desktops.end(), this) == end_watch.desktops.end())
        end_watch.desktops.push_back(this);
    end_watch.thread = me;
#endif
    NamedMutex &m = mutexes_[name];  // a reset meanwhile made a fresh one
    const bool abandoned = m.abandoned;
    m.abandoned = false;
    m.owner = me;
    ++m.count;
    return abandoned ? wait_result::abandoned : wait_result::object_0;
}

bool SimDesktop::ReleaseMutex(Handle mutex) {
    Call call(*this, "ReleaseMutex", {mutex});
    if (call.injected_failure())
        return false;
    auto named = mutex_handles_.find(mutex);
    if (named == mutex_handles_.end()) {
        fail(winerror::invalid_handle);
        return false;
    }
    auto it = mutexes_.find(named->second);
    if (it == mutexes_.end() || it->second.owner != calling_thread_id()) {
        fail(winerror::not_owner);
        return false;
    }
    if (--it->second.count == 0) {
        it->second.owner = 0;
        mutexes_changed_.notify_all();
    }
    return true;
}

// Closes a kernel handle of either kind the simulation hands out: a named mutex's or a console's
// (CONIN$).
bool SimDesktop::CloseHandle(Handle object) {
    Call call(*this, "CloseHandle", {object});
    if (call.injected_failure())
        return false;
    if (mutex_handles_.erase(object) == 0 && console_handles_.erase(object) == 0) {
        fail(winerror::invalid_handle);
        return false;
    }
    return true;
}

void SimDesktop::thread_ended(unsigned long thread) {
    Lock lock(mutex_);
    for (auto &[name, m] : mutexes_)
        if (m.owner == thread) {
            m.owner = 0;
            m.count = 0;
            m.abandoned = true;
        }
    mutexes_changed_.notify_all();
}

bool SimDesktop::mutex_owned(const std::u16string &name) const {
    Lock lock(mutex_);
    auto it = mutexes_.find(name);
    return it != mutexes_.end() && it->second.owner != 0;
}

void SimDesktop::leave_killed_delivery(Handle hwnd, const std::vector<int> &keys, const std::u16string &mutex) {
    Lock lock(mutex_);
    KeyState &state = thread_state(thread_of(existing(hwnd)));
    for (int vk : keys)
        state[static_cast<std::size_t>(vk & 0xFF)] |= 0x80;
    NamedMutex &m = mutexes_[mutex];
    m.owner = 0;
    m.count = 0;
    m.abandoned = true;
    mutexes_changed_.notify_all();
}

unsigned long SimDesktop::window_thread(Handle hwnd) const {
    Lock lock(mutex_);
    return thread_of(existing(hwnd));
}

}  // namespace deskwand::platform::sim
