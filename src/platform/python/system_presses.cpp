// The process-wide list of mouse buttons held down system-wide, released by their owners or at exit.
#include "platform/python/system_presses.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/win_api.hpp"

namespace deskwand::platform {

struct SystemPress::Held {
    unsigned up_flags;
    long dx;
    long dy;
    bool released = false;
};

namespace {

std::mutex &held_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Every press not yet released, in pressing order.
std::vector<std::shared_ptr<SystemPress::Held>> &held_presses() {
    static std::vector<std::shared_ptr<SystemPress::Held>> presses;
    return presses;
}

// Takes `held` off the list; true if it was still held (so its release is the caller's to send).
bool take(const std::shared_ptr<SystemPress::Held> &held) {
    std::lock_guard<std::mutex> lock(held_mutex());
    if (held->released)
        return false;
    held->released = true;
    auto &presses = held_presses();
    presses.erase(std::remove(presses.begin(), presses.end(), held), presses.end());
    return true;
}

}  // namespace

SystemPress::SystemPress(unsigned down_flags, unsigned up_flags, long dx, long dy)
    : held_(std::make_shared<Held>(Held{up_flags, dx, dy})) {
    {
        std::lock_guard<std::mutex> lock(held_mutex());
        held_presses().push_back(held_);
    }
    api().mouse_event(down_flags, dx, dy, 0, 0);
}

SystemPress::~SystemPress() { release(); }

void SystemPress::release() {
    if (take(held_))
        api().mouse_event(held_->up_flags, held_->dx, held_->dy, 0, 0);
}

void release_system_presses() {
    std::vector<std::shared_ptr<SystemPress::Held>> still_held;
    {
        std::lock_guard<std::mutex> lock(held_mutex());
        still_held = held_presses();
    }
    for (auto it = still_held.rbegin(); it != still_held.rend(); ++it)
        if (take(*it))
            api().mouse_event((*it)->up_flags, (*it)->dx, (*it)->dy, 0, 0);
}

}  // namespace deskwand::platform
