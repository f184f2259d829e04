// Greedy non-maximum suppression: best first, a grid of cells so each check looks at neighbours only.
#include "imaging/non_overlapping.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace deskwand::imaging {

bool better(const Scored &a, const Scored &b) {
    if (a.score != b.score)
        return a.score > b.score;
    if (a.y != b.y)
        return a.y < b.y;
    if (a.x != b.x)
        return a.x < b.x;
    return a.tag < b.tag;
}

namespace {

bool overlap(const Scored &a, const Scored &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Cell coordinates floor-divided, so negative positions land in their own cells.
long long cell_of(int v, int size) {
    long long q = v / size;
    return (v % size != 0 && v < 0) ? q - 1 : q;
}

}  // namespace

std::vector<Scored> keep_apart(std::vector<Scored> found, std::size_t limit) {
    std::sort(found.begin(), found.end(), better);
    std::vector<Scored> kept;
    if (found.empty())
        return kept;
    // Cells as large as the largest rectangle: a rectangle that overlaps another has its corner
    // in the same cell or in one of the eight around it.
    int cw = 1, ch = 1;
    for (const Scored &s : found) {
        cw = std::max(cw, s.width);
        ch = std::max(ch, s.height);
    }
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells;
    auto key = [](long long cx, long long cy) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) | static_cast<std::uint32_t>(cy);
    };
    for (const Scored &s : found) {
        long long cx = cell_of(s.x, cw), cy = cell_of(s.y, ch);
        bool clear = true;
        for (long long dy = -1; dy <= 1 && clear; ++dy)
            for (long long dx = -1; dx <= 1 && clear; ++dx) {
                auto it = cells.find(key(cx + dx, cy + dy));
                if (it == cells.end())
                    continue;
                for (std::size_t index : it->second)
                    if (overlap(kept[index], s)) {
                        clear = false;
                        break;
                    }
            }
        if (!clear)
            continue;
        cells[key(cx, cy)].push_back(kept.size());
        kept.push_back(s);
        if (limit != 0 && kept.size() >= limit)
            break;
    }
    return kept;
}

}  // namespace deskwand::imaging
