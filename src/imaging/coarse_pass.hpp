// The coarse pass: correlation of block means at every position, to choose where to look exactly.
#pragma once

#include <functional>

#include "imaging/needle.hpp"
#include "imaging/pixels.hpp"

namespace deskwand::imaging {

// The block size for a needle, a power of two (1: no coarse pass): the largest that leaves
// the needle at least `min_cells` blocks across and down, up to 16.
int block_size_for(int needle_width, int needle_height);

// Estimates the score of every position from f x f block means and calls visit(x, y) for
// each position whose estimate reaches `bar`. Every position is estimated once: the haystack
// is cut into blocks once, and the needle into blocks at each of the f * f offsets, so the
// blocks of a window line up with the haystack's wherever the window lies. Blocks that hold a
// pixel that does not count are left out. `visit` runs on worker threads (worker index given).
void coarse_pass(const Pixels &haystack, const Needle &needle, int f, double bar, unsigned threads,
                 const std::function<void(unsigned worker, int x, int y)> &visit);

// The share of the needle's energy its f x f block means keep (the worse of two offsets): a
// needle whose detail is finer than the blocks keeps little, and blocks that size would miss it.
double block_energy_share(const Needle &needle, int f);

// How many worker slots coarse_pass may use for `threads`.
unsigned coarse_workers(const Pixels &haystack, const Needle &needle, int f, unsigned threads);

}  // namespace deskwand::imaging
