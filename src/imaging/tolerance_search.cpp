// Tolerance matching: a scan for the needle's first counted pixel, then a full check with early exit.
#include "imaging/tolerance_search.hpp"

#include <algorithm>
#include <cstdlib>

#include "imaging/parallel.hpp"

namespace deskwand::imaging {

namespace {

// The largest channel difference of the window at (x, y), or -1 as soon as one exceeds `limit`.
int largest_difference(const Pixels &hay, const Needle &needle, int x, int y, int limit) {
    const Pixels &p = needle.pixels();
    const int c = p.channels;
    int largest = 0;
    for (int r = 0; r < p.height; ++r) {
        const std::uint8_t *img = hay.row(y + r) + static_cast<std::ptrdiff_t>(x) * c;
        const std::uint8_t *t = p.row(r);
        for (int i = 0; i < p.width; ++i) {
            if (!needle.counts(i, r))
                continue;
            for (int k = 0; k < c; ++k) {
                int d = std::abs(static_cast<int>(img[i * c + k]) - static_cast<int>(t[i * c + k]));
                if (d > limit)
                    return -1;
                largest = std::max(largest, d);
            }
        }
    }
    return largest;
}

}  // namespace

std::vector<Scored> tolerance_matches(const Pixels &haystack, const Needle &needle, int variation, unsigned threads) {
    const Pixels &p = needle.pixels();
    const int c = p.channels;
    std::vector<Scored> found;
    // The first counted pixel: most windows are turned away by it alone.
    int ax = -1, ay = -1;
    for (int y = 0; y < p.height && ax < 0; ++y)
        for (int x = 0; x < p.width; ++x)
            if (needle.counts(x, y)) {
                ax = x;
                ay = y;
                break;
            }
    if (ax < 0)
        return found;
    const std::uint8_t *anchor = p.row(ay) + ax * c;
    const int rows = haystack.height - p.height + 1, cols = haystack.width - p.width + 1;
    if (rows <= 0 || cols <= 0)
        return found;
    const unsigned workers = threads_for(static_cast<double>(rows) * cols * 4, threads);
    std::vector<std::vector<Scored>> per_worker(std::max(1u, workers));
    for_each_item(static_cast<std::size_t>(rows), workers, [&](unsigned worker, std::size_t item) {
        const int y = static_cast<int>(item);
        const std::uint8_t *line = haystack.row(y + ay) + ax * c;
        for (int x = 0; x < cols; ++x) {
            bool near = true;
            for (int k = 0; k < c; ++k)
                near = near && std::abs(static_cast<int>(line[x * c + k]) - static_cast<int>(anchor[k])) <= variation;
            if (!near)
                continue;
            int d = largest_difference(haystack, needle, x, y, variation);
            if (d >= 0)
                per_worker[worker].push_back({x, y, p.width, p.height, 1.0 - d / 255.0, 0});
        }
    });
    for (auto &part : per_worker)
        found.insert(found.end(), part.begin(), part.end());
    return found;
}

}  // namespace deskwand::imaging
