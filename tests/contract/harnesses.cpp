// The backends this build runs the contract against: the simulated desktop everywhere, the native one on Windows.
#include "harness.hpp"

namespace contract {

std::vector<HarnessFactory> available_harnesses() {
#ifdef _WIN32
    return {native_harness(), simulated_harness()};
#else
    return {simulated_harness()};
#endif
}

}  // namespace contract
