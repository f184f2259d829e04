// Mouse buttons this process holds down for the whole system, given back on every path, exit included.
#pragma once

#include <memory>

namespace deskwand::platform {

// A button pressed with mouse_event and held, typically across a pause taken with the host's
// sleep. The destructor releases it, so an exception or an interrupt in the pause lets it go;
// a thread stopped for good in the pause at interpreter exit never runs its destructor, so the
// exit guard releases what is still held (release_system_presses).
class SystemPress {
public:
    SystemPress(unsigned down_flags, unsigned up_flags, long dx, long dy);
    ~SystemPress();
    SystemPress(const SystemPress &) = delete;
    SystemPress &operator=(const SystemPress &) = delete;

    // Sends the release now (once; later calls and the destructor do nothing).
    void release();

    struct Held;

private:
    std::shared_ptr<Held> held_;
};

// Releases every press still held, from any thread; for the exit guard once the other threads
// have parked.
void release_system_presses();

}  // namespace deskwand::platform
