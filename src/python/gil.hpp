// Giving the GIL up around waits and taking it back, also while the interpreter exits.
#pragma once

#include <utility>

#include <nanobind/nanobind.h>

#if defined(__GLIBC__)
#include <cxxabi.h>
#define DESKWAND_FORCED_UNWIND 1
#endif

namespace deskwand {

namespace nb = nanobind;

// Blocks the calling thread until the process ends; it never touches Python again.
[[noreturn]] void park_thread_for_good() noexcept;
// The same for a thread that holds the GIL: gives it up for good first, and leaves the count of
// threads inside the module (see wait_for_threads_to_park).
[[noreturn]] void park_holding_gil() noexcept;

// CPython 3.10 to 3.13 ends a thread that asks for the GIL after finalization began by calling
// pthread_exit, and glibc carries that out by unwinding the thread's stack as if an exception
// were thrown: the module's C++ frames on it would run their destructors (reference counts
// changed without the GIL on a dying interpreter), nanobind's catch-all would swallow the
// unwind and abort, and a noexcept frame on the way calls std::terminate. Every place where
// the module takes the GIL back, or calls Python that may give it up and take it back (a
// sleep), therefore stops such an unwind right there and parks the thread instead, as CPython
// 3.14 itself does with these threads. The process is exiting; nothing waits for them.
// (The forced unwind carries no exception object, so the handler's reference binds to null;
// UBSan's check of that binding is off for this one function.)
template <typename Fn>
#ifdef DESKWAND_FORCED_UNWIND
__attribute__((no_sanitize_undefined))
#endif
decltype(auto) exit_safe(Fn &&fn) {
#ifdef DESKWAND_FORCED_UNWIND
    try {
        return std::forward<Fn>(fn)();
    } catch (abi::__forced_unwind &) {
        park_thread_for_good();
    }
#else
    // Elsewhere the exiting thread ends without unwinding (Windows: _endthreadex).
    return std::forward<Fn>(fn)();
#endif
}

// Takes the GIL back for `state` (from PyEval_SaveThread), parking the thread at exit as above
// (and, once the exit has begun, parking it before it asks at all).
void take_gil_back(PyThreadState *state) noexcept;

// Exit in two steps. A thread ended by the finalizing interpreter in the middle of a call into
// Python made from the module's code would still unwind the frames between that call and the
// nearest exit_safe, running their destructors without the GIL. So the exit guard announces
// the exit first, while the interpreter still runs: from then on every other thread stops
// ("parks", giving up the GIL) where it enters a public callable or takes the GIL back, and
// the guard waits a bounded time for the threads inside the module to get there.
void begin_interpreter_exit();
// Waits (GIL released) until no thread but the caller is inside the module unparked, or the
// time is up; returns whether that was reached.
bool wait_for_threads_to_park(double seconds);

// Marks the calling thread as inside a public callable for the life of the object; at entry,
// once the exit has begun, a thread other than the exiting one parks here (GIL released).
class InsideModule {
public:
    InsideModule();
    ~InsideModule();
    InsideModule(const InsideModule &) = delete;
    InsideModule &operator=(const InsideModule &) = delete;
};

// The GIL given up for the life of the object: the one way the module releases it.
class ReleasedGil {
public:
    ReleasedGil() : state_(PyEval_SaveThread()) {}
    ~ReleasedGil() { take_gil_back(state_); }
    ReleasedGil(const ReleasedGil &) = delete;
    ReleasedGil &operator=(const ReleasedGil &) = delete;

private:
    PyThreadState *state_;
};

}  // namespace deskwand
