// Finding a needle image in a haystack image: correlation (coarse to fine) or per-channel tolerance.
#pragma once

#include <vector>

#include "imaging/non_overlapping.hpp"
#include "imaging/pixels.hpp"

namespace deskwand::imaging {

struct SearchSettings {
    // The least normalised correlation a match needs (TM_CCOEFF_NORMED's score).
    double confidence = 0.95;
    // From 0: per-channel tolerance instead of correlation; every counted pixel's channels may
    // differ by at most this much. Below 0: correlation.
    int variation = -1;
    // Worker threads; 0 lets the search choose from the work and the machine.
    unsigned threads = 0;
};

// Every position whose score reaches the settings' bar, in no particular order, with the
// needle's size as the rectangle. The haystack and the needle have the same channel count.
// A needle larger than the haystack, or with no counted pixel, finds nothing.
//
// Correlation scores are those of TM_CCOEFF_NORMED, per channel means, summed over channels,
// computed exactly (integer sums) at full resolution; a coarse pass at reduced resolution picks
// the positions worth that exact look. A flat needle (one colour) has no correlation: it matches
// where every counted pixel has its colour exactly, with score 1. A flat window scores 0.
// Tolerance matches score 1 - (largest channel difference) / 255.
std::vector<Scored> find_all(const Pixels &haystack, const Pixels &needle, Mask mask, const SearchSettings &settings);

// The exact correlation score of the needle at (x, y), the window inside the haystack; the
// reference the coarse pass is checked against.
double score_at(const Pixels &haystack, const Pixels &needle, Mask mask, int x, int y);

}  // namespace deskwand::imaging
