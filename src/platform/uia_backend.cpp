// Which UI Automation backend the module's element requests go through: the one of the active WinApi backend.
#include <cstring>

#include "platform/sim/sim_uia.hpp"
#include "platform/uia_api.hpp"
#include "platform/win_api.hpp"

#ifdef _WIN32
#include "platform/native/native_uia.hpp"
#endif

namespace deskwand::platform::uia {

UiaApi &uia() {
#ifdef _WIN32
    if (std::strcmp(api().backend_name(), "simulated") != 0)
        return native_uia();
#endif
    return sim::simulated_uia();
}

}  // namespace deskwand::platform::uia
