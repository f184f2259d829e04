// Running independent pieces of a search on worker threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace deskwand::imaging {

// Calls work(worker, item) for every item in [0, items), spread over up to `threads` threads
// (the caller's among them); each worker takes the next item when it finishes one. Workers
// touch only their own slot `worker` of any shared output. The first exception is rethrown
// after every thread has ended.
template <typename Work>
void for_each_item(std::size_t items, unsigned threads, Work &&work) {
    threads = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, threads), items));
    if (threads <= 1) {
        for (std::size_t i = 0; i < items; ++i)
            work(0u, i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> errors(threads);
    auto run = [&](unsigned worker) {
        try {
            for (std::size_t i = next++; i < items; i = next++)
                work(worker, i);
        } catch (...) {
            errors[worker] = std::current_exception();
            next = items;  // the others stop after their current item
        }
    };
    std::vector<std::jthread> pool;
    pool.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(run, t);
    run(0);
    pool.clear();  // joins
    for (std::exception_ptr &error : errors)
        if (error)
            std::rethrow_exception(error);
}

// Worker threads for `work` multiply-adds: one below a few million, then up to the machine's
// cores (at most 8).
inline unsigned threads_for(double work, unsigned wanted) {
    if (wanted != 0)
        return wanted;
    if (work < 4e6)
        return 1;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min(8u, cores);
}

}  // namespace deskwand::imaging
