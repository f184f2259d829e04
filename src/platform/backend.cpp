// Which WinApi backend the module's calls go through, and the switch between them.
#include <atomic>
#include <memory>

#include "platform/sim/sim_desktop.hpp"
#include "platform/win_api.hpp"

#ifdef _WIN32
#include "platform/native/native_backend.hpp"
#endif

namespace deskwand::platform {

namespace {

// Both backends live until the process ends: daemon threads may still be inside a call while
// the interpreter shuts down, so neither may be destroyed by static destructors.
template <typename T>
T &immortal(std::unique_ptr<T> made) {
    return *made.release();
}

#ifdef _WIN32
WinApi &native() {
    static WinApi &backend = immortal(make_native_backend());
    return backend;
}
WinApi &default_backend() { return native(); }
#else
WinApi &default_backend() { return simulated_desktop(); }
#endif

std::atomic<WinApi *> &active() {
    static std::atomic<WinApi *> current{&default_backend()};
    return current;
}

}  // namespace

sim::SimDesktop &simulated_desktop() {
    static sim::SimDesktop &desktop = immortal(std::make_unique<sim::SimDesktop>());
    return desktop;
}

WinApi &api() { return *active().load(std::memory_order_acquire); }

bool select_backend(const std::string &name) {
    if (name == "simulated") {
        active().store(&simulated_desktop(), std::memory_order_release);
        return true;
    }
#ifdef _WIN32
    if (name == "native") {
        active().store(&native(), std::memory_order_release);
        return true;
    }
#endif
    return false;
}

}  // namespace deskwand::platform
