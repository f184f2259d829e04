// Buffers lent to a window of this process by message, kept for good once it may answer late.
#include "finding/parked_buffers.hpp"

#include <mutex>
#include <set>
#include <vector>

namespace deskwand::finding {

namespace {

struct Parking {
    std::mutex mutex;
    std::size_t used = 0;  // reserved for messages under way, and parked
    std::vector<std::unique_ptr<char16_t[]>> parked;
    std::set<std::uintptr_t> owing;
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

bool ParkedBuffers::owes(std::uintptr_t hwnd) {
    Parking &p = parking();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.owing.count(hwnd) != 0;
}

void ParkedBuffers::owe(std::uintptr_t hwnd) {
    Parking &p = parking();
    std::lock_guard<std::mutex> lock(p.mutex);
    try {
        p.owing.insert(hwnd);
    } catch (...) {  // no room to remember it: it is asked again, and its buffer counts on the bound
    }
}

void ParkedBuffers::settled(std::uintptr_t hwnd) {
    Parking &p = parking();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.owing.erase(hwnd);
}

}  // namespace deskwand::finding
