// The search's entry: chooses tolerance, flat-needle or correlation matching and the coarse block size.
#include "imaging/template_search.hpp"

#include <algorithm>
#include <stdexcept>

#include "imaging/coarse_pass.hpp"
#include "imaging/needle.hpp"
#include "imaging/parallel.hpp"
#include "imaging/tolerance_search.hpp"

namespace deskwand::imaging {

namespace {

// The coarse pass keeps a position whose estimate reaches this bar. Block means smooth away
// detail, so a true match's estimate can lie below its exact score: by the bar's distance from
// 1 divided by the share of the needle's energy the blocks keep, when the whole difference lies
// in what the blocks keep. Hence a margin of at least 0.15 below the confidence (the distance
// from the confidence to 1 when that is more), and more for a needle whose blocks keep little.
double coarse_bar(double confidence, double share) {
    double margin = std::max(0.15, 1.5 * (1.0 - confidence));
    double bar = confidence - margin;
    if (share > 0)
        bar = std::min(bar, 1.0 - (1.0 - confidence) / share);
    else
        bar = -1.0;
    return bar;
}

// Blocks whose bar would fall below least_bar let too much through: smaller blocks are used
// (none at all below it: every position is scored exactly). A bar of good_bar or more is
// preferred to a cheaper pass with a lower one.
constexpr double least_bar = 0.2;
constexpr double good_bar = 0.6;

void check(const Pixels &haystack, const Pixels &needle) {
    if (haystack.channels != needle.channels || needle.channels < 1 || needle.channels > 4)
        throw std::invalid_argument("haystack and needle need the same channel count, 1 to 4");
    // Row sums are 32-bit: a needle row holds at most 65535 bytes.
    if (static_cast<long long>(needle.width) * needle.channels > 65535)
        throw std::invalid_argument("the needle is too wide");
}

std::vector<Scored> correlation_matches(const Pixels &haystack, const Needle &needle, double confidence,
                                        unsigned threads) {
    const Pixels &p = needle.pixels();
    // The block size and the step between tested offsets: the cheapest pair (the coarse pass
    // costs about 1 / (f * step)^2 of an exhaustive one) whose bar stays high enough.
    int f = 1, step = 1;
    double bar = 0;
    // A bar that lets much through costs more in exact looks than it saves: a high bar is
    // preferred to a cheaper pass, and a low one is taken only when no pair reaches it.
    for (double wanted : {good_bar, least_bar}) {
        for (int size = block_size_for(p.width, p.height); size > 1; size /= 2) {
            double plain = coarse_bar(confidence, block_energy_share(needle, size));
            if (plain < wanted)
                continue;
            for (int s = size; s >= 1; s /= 2) {
                if (size * s <= f * step)
                    break;
                // Positions between tested offsets share an estimate made with blocks up to
                // step - 1 pixels off; what that shift costs the needle's own blocks, three
                // times over, comes off the bar (once was not enough: weak matches on a
                // desktop picture were passed over, tests/data/desktop_corner.png).
                double shared = plain - 3.0 * (1.0 - shifted_block_score(needle, size, s));
                if (shared >= wanted) {
                    f = size;
                    step = s;
                    bar = shared;
                    break;
                }
            }
        }
        if (f > 1)
            break;
    }
    std::vector<Scored> found;
    auto keep = [&](std::vector<std::vector<Scored>> &parts) {
        for (auto &part : parts)
            found.insert(found.end(), part.begin(), part.end());
    };
    if (f == 1) {
        // Small or fine-grained needles: the exact score of every position.
        const int rows = haystack.height - p.height + 1, cols = haystack.width - p.width + 1;
        const unsigned workers =
            threads_for(static_cast<double>(rows) * cols * static_cast<double>(p.area()) * p.channels, threads);
        std::vector<std::vector<Scored>> parts(std::max(1u, workers));
        for_each_item(static_cast<std::size_t>(rows), workers, [&](unsigned worker, std::size_t item) {
            const int y = static_cast<int>(item);
            for (int x = 0; x < cols; ++x) {
                double s = needle.score_at(haystack, x, y);
                if (s >= confidence)
                    parts[worker].push_back({x, y, p.width, p.height, s, 0});
            }
        });
        keep(parts);
        return found;
    }
    std::vector<std::vector<Scored>> parts(std::max(1u, coarse_workers(haystack, needle, f, step, threads)));
    coarse_pass(haystack, needle, f, step, bar, threads, [&](unsigned worker, int x, int y) {
        double s = needle.score_at(haystack, x, y);
        if (s >= confidence)
            parts[worker].push_back({x, y, p.width, p.height, s, 0});
    });
    keep(parts);
    return found;
}

}  // namespace

std::vector<Scored> find_all(const Pixels &haystack, const Pixels &needle, Mask mask, const SearchSettings &settings) {
    check(haystack, needle);
    if (needle.width <= 0 || needle.height <= 0 || needle.width > haystack.width || needle.height > haystack.height)
        return {};
    Needle prepared(needle, mask);
    if (prepared.counted() == 0)
        return {};
    if (settings.variation >= 0)
        return tolerance_matches(haystack, prepared, settings.variation, settings.threads);
    if (prepared.flat())
        return tolerance_matches(haystack, prepared, 0, settings.threads);
    return correlation_matches(haystack, prepared, settings.confidence, settings.threads);
}

double score_at(const Pixels &haystack, const Pixels &needle, Mask mask, int x, int y) {
    check(haystack, needle);
    return Needle(needle, mask).score_at(haystack, x, y);
}

}  // namespace deskwand::imaging
