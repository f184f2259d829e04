// Buffers lent to a window of this process by message, kept for good once it may answer late.
#include "finding/parked_buffers.hpp"

#include <mutex>
#include <vector>

namespace deskwand::finding {

namespace {

struct Parking {
    std::mutex mutex;
    std::size_t used = 0;  // reserved for messages under way, and parked
    std::vector<std::unique_ptr<char16_t[]>> parked;
};

// Never destroyed: a window may still write into a parked buffer while the process exits
// (the overlay's GUI thread is a daemon thread).
Parking &parking() {
    static Parking &only = *std::make_unique<Parking>().release();
    return only;
}

}  // namespace

bool ParkedBuffers::reserve(std::size_t units) {
    Parking &p = parking();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (units > limit_units - p.used)
        return false;
    p.used += units;
    return true;
}

void ParkedBuffers::release(std::size_t units) {
    Parking &p = parking();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.used -= units;
}

void ParkedBuffers::park(std::unique_ptr<char16_t[]> buffer) {
    Parking &p = parking();
    std::lock_guard<std::mutex> lock(p.mutex);
    try {
        p.parked.push_back(std::move(buffer));
    } catch (...) {
        // No room to keep its owner: give up the ownership instead, which keeps the memory too.
        static_cast<void>(buffer.release());
    }
}

}  // namespace deskwand::finding
