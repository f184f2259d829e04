// Taking the GIL back without letting an exiting interpreter unwind the module's frames.
#include "module/gil.hpp"

#include <chrono>
#include <thread>

namespace deskwand {

void park_thread_for_good() noexcept {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

void take_gil_back(PyThreadState *state) noexcept {
    exit_safe([state] { PyEval_RestoreThread(state); });
}

}  // namespace deskwand
