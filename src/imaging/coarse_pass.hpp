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
// each position whose estimate reaches `bar`. The haystack is cut into blocks once, and the
// needle into blocks at every `step`-th offset from 0 to f - 1 across and down, so that the
// blocks of a window line up with the haystack's, or lie less than `step` pixels off, wherever
// the window lies: the positions in between share the estimate of the offset before them.
// Blocks that hold a pixel that does not count are left out. `visit` runs on worker threads
// (worker index given), once for every position whose estimate passes.
void coarse_pass(const Pixels &haystack, const Needle &needle, int f, int step, double bar, unsigned threads,
                 const std::function<void(unsigned worker, int x, int y)> &visit);

// How well the needle's blocks still correlate with themselves moved by up to step - 1 pixels
// (the worst of a few offsets): what an estimate shared across `step` offsets can lose.
double shifted_block_score(const Needle &needle, int f, int step);

// The share of the needle's energy its f x f block means keep (the worse of two offsets): a
// needle whose detail is finer than the blocks keeps little, and blocks that size would miss it.
double block_energy_share(const Needle &needle, int f);

// How many worker slots coarse_pass may use for `threads`.
unsigned coarse_workers(const Pixels &haystack, const Needle &needle, int f, int step, unsigned threads);

}  // namespace deskwand::imaging
