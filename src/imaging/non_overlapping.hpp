// Keeping the best of overlapping matches: greedy non-maximum suppression over rectangles.
#pragma once

#include <cstddef>
#include <vector>

namespace deskwand::imaging {

// A match candidate: its rectangle (x, y, width, height) and score; `tag` is the caller's
// (the scale it came from).
struct Scored {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double score = 0;
    int tag = 0;
};

// The best-first order: higher score first, then top to bottom, left to right, then tag.
bool better(const Scored &a, const Scored &b);

// Sorts `found` best first and keeps each one that overlaps none kept before it (rectangles
// that only touch do not overlap), up to `limit` of them (0: no limit).
std::vector<Scored> keep_apart(std::vector<Scored> found, std::size_t limit);

}  // namespace deskwand::imaging
