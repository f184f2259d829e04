// Per-channel tolerance matching, as AutoHotkey's ImageSearch *n does: every counted pixel within n.
#pragma once

#include <vector>

#include "imaging/needle.hpp"
#include "imaging/non_overlapping.hpp"

namespace deskwand::imaging {

// Every position where each counted pixel's channels differ from the haystack's by at most
// `variation`; score 1 - (largest difference) / 255.
std::vector<Scored> tolerance_matches(const Pixels &haystack, const Needle &needle, int variation, unsigned threads);

}  // namespace deskwand::imaging
