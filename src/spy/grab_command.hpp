// `deskwand grab`: saves a window's own picture or the screen's, to cut a needle for find_image.
#pragma once

#include <string>
#include <vector>

namespace deskwand::spy {

// Runs `grab ARGS...` (args[0] is "grab") and returns the exit code: 0 saved, 1 the window is
// gone, 2 a wrong command line.
int run_grab(const std::vector<std::u32string> &args);

}  // namespace deskwand::spy
