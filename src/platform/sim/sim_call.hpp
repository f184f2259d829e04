// The opening every recorded or failable call of the simulated desktop begins with.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/sim/call_names.hpp"
#include "platform/sim/sim_desktop.hpp"

namespace deskwand::platform::sim {

// Holds the desktop's lock for the call's body, records the call under its table name, and
// answers whether an injected failure applies. Usually:
//     Call call(*this, "ShowWindow", {hwnd, cmd});
//     if (call.injected_failure())
//         return false;
// A call that records only what it learns under the lock, or records when a later step
// happens, opens without arguments and calls record() itself.
class SimDesktop::Call {
public:
    Call(SimDesktop &desktop, CallId id) : desktop_(desktop), id_(id), lock_(desktop.mutex_) {}
    Call(SimDesktop &desktop, CallId id, std::vector<EventArg> args) : Call(desktop, id) { record(std::move(args)); }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    void record(std::vector<EventArg> args);
    // Consumes one failure injected for this call and sets the thread's last error to it.
    bool injected_failure();
    // Calls that wait for a window's thread let go of the desktop meanwhile.
    void unlock() { lock_.unlock(); }
    void lock() { lock_.lock(); }
    // Waits on `cv` with the desktop unlocked meanwhile, until `done()` holds (checked locked)
    // or `budget` seconds passed (negative: no limit); returns done().
    template <class Done>
    bool wait(std::condition_variable &cv, double budget, Done done) {
        if (budget < 0) {
            cv.wait(lock_, done);
            return true;
        }
        return cv.wait_for(lock_, std::chrono::duration<double>(budget), done);
    }
    template <class Done>
    bool wait_until(std::condition_variable &cv, std::chrono::steady_clock::time_point until, Done done) {
        return cv.wait_until(lock_, until, done);
    }

private:
    SimDesktop &desktop_;
    CallId id_;
    std::unique_lock<std::mutex> lock_;
};

}  // namespace deskwand::platform::sim
