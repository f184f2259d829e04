// A simulated window thread's queue of sent messages: senders are served one at a time, first come first served.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace deskwand::platform::sim {

// A window's thread takes sent messages in the order they were sent, whichever thread or
// process sent them: a message sent after another is never handled before it. A plain mutex
// would let a later sender overtake a waiting one, which hides the faults of a caller that
// relies on that order (a WM_NULL sent behind a message answers only once that message was
// taken). Used as a lockable (lock, try_lock_until, unlock) by std::unique_lock, or by
// ticket: a place is taken now and waited for later (SendMessageCallback queues at once and
// is served on another thread). A sender that gives up before its turn leaves the queue.
class SentQueue {
public:
    using Ticket = std::uint64_t;
    using Clock = std::chrono::steady_clock;

    Ticket take_ticket() {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(next_);
        return next_++;
    }
    void wait_turn(Ticket ticket) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return my_turn(ticket); });
        serve(ticket);
    }
    // False when `until` came first; the ticket has then left the queue.
    bool wait_turn_until(Ticket ticket, Clock::time_point until) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_until(lock, until, [&] { return my_turn(ticket); })) {
            waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
            changed_.notify_all();
            return false;
        }
        serve(ticket);
        return true;
    }

    void lock() { wait_turn(take_ticket()); }
    bool try_lock() { return try_lock_until(Clock::now()); }
    template <class Time>
    bool try_lock_until(Time until) {
        return wait_turn_until(take_ticket(), std::chrono::time_point_cast<Clock::duration>(until));
    }
    void unlock() {
        std::lock_guard<std::mutex> lock(mutex_);
        serving_ = false;
        changed_.notify_all();
    }

private:
    bool my_turn(Ticket ticket) const { return !serving_ && !waiting_.empty() && waiting_.front() == ticket; }
    void serve(Ticket) {
        waiting_.pop_front();
        serving_ = true;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Ticket> waiting_;
    Ticket next_ = 0;
    bool serving_ = false;
};

}  // namespace deskwand::platform::sim
