// One delivery at a time into a window thread's keyboard state, across the user's threads and processes.
#pragma once

#include "platform/win_api.hpp"

namespace deskwand::keyboard {

// Owns the named mutex "deskwand-keys-<thread id>" of one window thread for its life. Two
// deliveries that set the same thread's keyboard state at once would give back each other's
// modifiers while the other's letters wait in the queue (plain letters, or Ctrl+A turned into
// "a"); with this, whichever thread or process of the user delivers, one waits for the other.
// The wait is bounded (`timeout_ms`): failed() then says 1460 (WaitForSingleObject).
// abandoned() is true when the previous owner ended while it owned the mutex: a caller
// killed in the middle of a delivery, whose keys may still be marked down.
class ThreadKeyLock {
public:
    ThreadKeyLock(unsigned long window_thread, unsigned timeout_ms);
    ~ThreadKeyLock();
    ThreadKeyLock(const ThreadKeyLock &) = delete;
    ThreadKeyLock &operator=(const ThreadKeyLock &) = delete;

    // The failing call and its code (0: the mutex is owned).
    const char *failed_call() const { return failed_call_; }
    unsigned long code() const { return code_; }
    bool abandoned() const { return abandoned_; }

private:
    platform::Handle mutex_ = 0;
    bool owned_ = false;
    bool abandoned_ = false;
    const char *failed_call_ = nullptr;
    unsigned long code_ = 0;
};

}  // namespace deskwand::keyboard
