// Taking the GIL back without letting an exiting interpreter unwind the module's frames.
#include "python/gil.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace deskwand {

namespace {

std::atomic<bool> exit_begun{false};
std::atomic<unsigned long> exiting_thread{0};
std::atomic<int> threads_inside{0};  // threads with a public call in progress, parked ones excluded
thread_local int depth = 0;          // this thread's nested public calls
thread_local bool parked = false;

bool must_park() {
    return exit_begun.load(std::memory_order_acquire) &&
           PyThread_get_thread_ident() != exiting_thread.load(std::memory_order_relaxed);
}

// Leaves the count of threads inside before sleeping for good, so the guard stops waiting.
[[noreturn]] void park_now() noexcept {
    if (depth > 0 && !parked)
        threads_inside.fetch_sub(1, std::memory_order_acq_rel);
    parked = true;
    park_thread_for_good();
}

}  // namespace

void park_thread_for_good() noexcept {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

void park_holding_gil() noexcept {
    PyEval_SaveThread();
    park_now();
}

void take_gil_back(PyThreadState *state) noexcept {
    if (must_park())
        park_now();
    exit_safe([state] { PyEval_RestoreThread(state); });
}

void begin_interpreter_exit() {
    exiting_thread.store(PyThread_get_thread_ident(), std::memory_order_relaxed);
    exit_begun.store(true, std::memory_order_release);
}

bool wait_for_threads_to_park(double seconds) {
    const int own = depth > 0 ? 1 : 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    ReleasedGil released;
    while (threads_inside.load(std::memory_order_acquire) > own) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

InsideModule::InsideModule() {
    if (must_park())
        park_holding_gil();  // the exiting thread needs the GIL
    if (depth++ == 0)
        threads_inside.fetch_add(1, std::memory_order_acq_rel);
}

InsideModule::~InsideModule() {
    if (--depth == 0)
        threads_inside.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace deskwand
