// Coarse pass over block means: shifted multiply-adds over small float planes, one offset a task.
#include "imaging/coarse_pass.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/parallel.hpp"
#include "imaging/vector_clones.hpp"

namespace deskwand::imaging {

namespace {

constexpr int min_cells = 6;
constexpr int band_rows = 32;
constexpr int max_block = 16;

// The haystack's block means, one plane a channel.
struct Blocks {
    int width = 0, height = 0, channels = 0;
    std::vector<float> means;  // channel-major planes
    const float *plane(int c) const { return means.data() + static_cast<std::size_t>(c) * width * height; }
};

Blocks haystack_blocks(const Pixels &img, int f) {
    Blocks b;
    b.width = img.width / f;
    b.height = img.height / f;
    b.channels = img.channels;
    b.means.assign(static_cast<std::size_t>(b.width) * b.height * b.channels, 0.0f);
    const int c = img.channels;
    const float scale = 1.0f / static_cast<float>(f * f);
    std::vector<std::uint32_t> row_sums(static_cast<std::size_t>(b.width) * c);
    for (int by = 0; by < b.height; ++by) {
        std::fill(row_sums.begin(), row_sums.end(), 0u);
        for (int dy = 0; dy < f; ++dy) {
            const std::uint8_t *row = img.row(by * f + dy);
            for (int bx = 0; bx < b.width; ++bx)
                for (int dx = 0; dx < f; ++dx)
                    for (int k = 0; k < c; ++k)
                        row_sums[static_cast<std::size_t>(bx) * c + k] += row[(bx * f + dx) * c + k];
        }
        for (int k = 0; k < c; ++k) {
            float *out = b.means.data() + (static_cast<std::size_t>(k) * b.height + by) * b.width;
            for (int bx = 0; bx < b.width; ++bx)
                out[bx] = static_cast<float>(row_sums[static_cast<std::size_t>(bx) * c + k]) * scale;
        }
    }
    return b;
}

// The spread (sum of squared deviations from the channel means, summed over channels) of every
// cw x ch window of the block planes, as floats: running sums in double along the columns and
// then the rows, so only a row of sums is held besides the result. Block means are multiples
// of 1 / f^2 and their sums stay exact in double, so nothing drifts.
// Only the windows whose top row is in [first, first + rows) are made, for one band.
std::vector<float> window_spreads(const Blocks &blocks, int cw, int ch, int first, int rows) {
    const int ow = blocks.width - cw + 1, oh = std::min(rows, blocks.height - ch + 1 - first);
    std::vector<float> spreads(static_cast<std::size_t>(std::max(0, ow)) * std::max(0, oh), 0.0f);
    if (ow <= 0 || oh <= 0)
        return spreads;
    const double n = static_cast<double>(cw) * ch;
    std::vector<double> columns(static_cast<std::size_t>(blocks.width)), squares(columns.size());
    std::vector<double> spread_row(static_cast<std::size_t>(ow));
    for (int j = 0; j < oh; ++j) {
        std::fill(spread_row.begin(), spread_row.end(), 0.0);
        for (int k = 0; k < blocks.channels; ++k) {
            const float *plane = blocks.plane(k);
            // Column sums of rows j .. j + ch - 1 (afresh for each row and channel: ch adds a
            // column, which costs less than keeping one running row a channel).
            std::fill(columns.begin(), columns.end(), 0.0);
            std::fill(squares.begin(), squares.end(), 0.0);
            for (int r = first + j; r < first + j + ch; ++r) {
                const float *row = plane + static_cast<std::size_t>(r) * blocks.width;
                for (int i = 0; i < blocks.width; ++i) {
                    double v = row[i];
                    columns[i] += v;
                    squares[i] += v * v;
                }
            }
            double s = 0, q = 0;
            for (int i = 0; i < cw; ++i) {
                s += columns[i];
                q += squares[i];
            }
            for (int i = 0; i < ow; ++i) {
                if (i > 0) {
                    s += columns[i + cw - 1] - columns[i - 1];
                    q += squares[i + cw - 1] - squares[i - 1];
                }
                spread_row[i] += q - s * s / n;
            }
        }
        for (int i = 0; i < ow; ++i)
            spreads[static_cast<std::size_t>(j) * ow + i] = static_cast<float>(spread_row[i]);
    }
    return spreads;
}

// The needle cut into blocks starting at offset (qx, qy), zero mean over its whole blocks.
struct NeedleBlocks {
    int width = 0, height = 0;
    std::vector<float> values;   // channel-major planes; 0 for a block left out
    std::vector<float> weights;  // one a block: 1 counted, 0 left out
    bool whole = true;           // no block left out
    int counted = 0;
    double energy = 0;  // sum of squared zero-mean values
};

NeedleBlocks needle_blocks(const Needle &needle, int f, int qx, int qy) {
    const Pixels &p = needle.pixels();
    const int c = p.channels;
    NeedleBlocks b;
    b.width = (p.width - qx) / f;
    b.height = (p.height - qy) / f;
    const std::size_t cells = static_cast<std::size_t>(b.width) * b.height;
    b.values.assign(cells * c, 0.0f);
    b.weights.assign(cells, 0.0f);
    std::vector<double> means(c, 0.0);
    for (int by = 0; by < b.height; ++by)
        for (int bx = 0; bx < b.width; ++bx) {
            bool in = true;
            double sums[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < f && in; ++dy) {
                int y = qy + by * f + dy;
                const std::uint8_t *row = p.row(y);
                for (int dx = 0; dx < f; ++dx) {
                    int x = qx + bx * f + dx;
                    if (!needle.counts(x, y)) {
                        in = false;
                        break;
                    }
                    for (int k = 0; k < c; ++k)
                        sums[k] += row[x * c + k];
                }
            }
            std::size_t cell = static_cast<std::size_t>(by) * b.width + bx;
            if (!in) {
                b.whole = false;
                continue;
            }
            b.weights[cell] = 1.0f;
            ++b.counted;
            for (int k = 0; k < c; ++k) {
                float mean = static_cast<float>(sums[k] / (f * f));
                b.values[k * cells + cell] = mean;
                means[k] += mean;
            }
        }
    if (b.counted == 0)
        return b;
    for (int k = 0; k < c; ++k) {
        double mean = means[k] / b.counted;
        for (std::size_t cell = 0; cell < cells; ++cell) {
            if (b.weights[cell] == 0.0f)
                continue;
            float &v = b.values[k * cells + cell];
            v = static_cast<float>(v - mean);
            b.energy += static_cast<double>(v) * v;
        }
    }
    return b;
}

// out[j][i] += sum over blocks of kernel[v][u] * plane[j + v][i + u]: one shifted multiply-add
// a kernel value, each a straight loop over a row that the compiler vectorises.
DESKWAND_VECTOR_CLONES void correlate(const float *plane, int pw, const float *kernel, int kw, int kh, float *out,
                                      int ow, int oh) {
    for (int v = 0; v < kh; ++v)
        for (int u = 0; u < kw; ++u) {
            const float t = kernel[static_cast<std::size_t>(v) * kw + u];
            if (t == 0.0f)
                continue;
            for (int j = 0; j < oh; ++j) {
                const float *__restrict in = plane + static_cast<std::size_t>(j + v) * pw + u;
                float *__restrict o = out + static_cast<std::size_t>(j) * ow;
                for (int i = 0; i < ow; ++i)
                    o[i] += t * in[i];
            }
        }
}

}  // namespace

int block_size_for(int needle_width, int needle_height) {
    int f = 1;
    while (f < max_block && std::min(needle_width, needle_height) / (2 * f) >= min_cells)
        f *= 2;
    return f;
}

double block_energy_share(const Needle &needle, int f) {
    if (needle.energy() <= 0)
        return 0.0;
    double share = 1.0;
    for (int q : {0, f / 2}) {
        NeedleBlocks b = needle_blocks(needle, f, q, q);
        share = std::min(share, b.energy * f * f / needle.energy());
    }
    return share;
}

double shifted_block_score(const Needle &needle, int f, int step) {
    if (step <= 1)
        return 1.0;
    const int r = step - 1;
    double worst = 1.0;
    for (int q : {0, f / 2})
        for (auto [rx, ry] : {std::pair{r, r}, std::pair{r, 0}, std::pair{0, r}}) {
            NeedleBlocks a = needle_blocks(needle, f, q, q);
            NeedleBlocks b = needle_blocks(needle, f, q + rx, q + ry);
            const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
            const int c = needle.pixels().channels;
            const std::size_t ca = static_cast<std::size_t>(a.width) * a.height;
            const std::size_t cb = static_cast<std::size_t>(b.width) * b.height;
            double products = 0, ea = 0, eb = 0;
            for (int k = 0; k < c; ++k) {
                double ma = 0, mb = 0, n = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        std::size_t ia = static_cast<std::size_t>(y) * a.width + x,
                                    ib = static_cast<std::size_t>(y) * b.width + x;
                        if (a.weights[ia] == 0.0f || b.weights[ib] == 0.0f)
                            continue;
                        ma += a.values[k * ca + ia];
                        mb += b.values[k * cb + ib];
                        n += 1;
                    }
                if (n == 0)
                    return 0.0;
                ma /= n;
                mb /= n;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        std::size_t ia = static_cast<std::size_t>(y) * a.width + x,
                                    ib = static_cast<std::size_t>(y) * b.width + x;
                        if (a.weights[ia] == 0.0f || b.weights[ib] == 0.0f)
                            continue;
                        double va = a.values[k * ca + ia] - ma, vb = b.values[k * cb + ib] - mb;
                        products += va * vb;
                        ea += va * va;
                        eb += vb * vb;
                    }
            }
            if (ea <= 0 || eb <= 0)
                return 0.0;
            worst = std::min(worst, products / std::sqrt(ea * eb));
        }
    return worst;
}

unsigned coarse_workers(const Pixels &haystack, const Needle &needle, int f, int step, unsigned threads) {
    double work = static_cast<double>(haystack.area()) * static_cast<double>(needle.pixels().area()) *
                  needle.pixels().channels / (static_cast<double>(f) * f * step * step);
    return threads_for(work, threads);
}

void coarse_pass(const Pixels &haystack, const Needle &needle, int f, int step, double bar, unsigned threads,
                 const std::function<void(unsigned, int, int)> &visit) {
    const Pixels &np = needle.pixels();
    const int c = haystack.channels;
    const Blocks blocks = haystack_blocks(haystack, f);
    const unsigned workers = coarse_workers(haystack, needle, f, step, threads);
    const int offsets = f / step;
    // Few offsets (four, say) would leave cores idle: each offset's rows are cut into bands, so
    // there are at least as many pieces of work as workers, each band at least 8 rows.
    const int offset_count = offsets * offsets;
    const int most_rows = std::max(1, blocks.height - np.height / f + 1);
    // Bands of at most about 32 rows also keep each worker's buffers (one band's products and
    // window spreads) small next to the haystack.
    const int wanted_bands = std::max((static_cast<int>(workers) + offset_count - 1) / offset_count,
                                      (most_rows + band_rows - 1) / band_rows);
    const int bands = std::clamp(wanted_bands, 1, std::max(1, most_rows / 8));

    for_each_item(static_cast<std::size_t>(offset_count) * bands, workers, [&](unsigned worker, std::size_t piece) {
        const std::size_t item = piece / bands;
        const int band = static_cast<int>(piece % bands);
        const int qx = static_cast<int>(item % offsets) * step, qy = static_cast<int>(item / offsets) * step;
        NeedleBlocks nb = needle_blocks(needle, f, qx, qy);
        const int ow = blocks.width - nb.width + 1, all_rows = blocks.height - nb.height + 1;
        if (ow <= 0 || all_rows <= 0 || nb.width <= 0 || nb.height <= 0)
            return;
        // This band's output rows [j0, j0 + oh): the planes are read from row j0 on.
        const int j0 = static_cast<int>(static_cast<long long>(all_rows) * band / bands);
        const int oh = static_cast<int>(static_cast<long long>(all_rows) * (band + 1) / bands) - j0;
        if (oh <= 0)
            return;
        const std::size_t skip = static_cast<std::size_t>(j0) * blocks.width;
        const std::size_t cells = static_cast<std::size_t>(nb.width) * nb.height;
        const std::size_t outs = static_cast<std::size_t>(ow) * oh;
        std::vector<float> products(outs, 0.0f);
        for (int k = 0; k < c; ++k)
            correlate(blocks.plane(k) + skip, blocks.width, nb.values.data() + k * cells, nb.width, nb.height,
                      products.data(), ow, oh);
        // Window sums over the counted blocks: from the tables when every block counts,
        // otherwise by correlating with the blocks' weights.
        std::vector<float> sums, squares;
        std::vector<float> squared_plane;
        if (!nb.whole) {
            sums.assign(outs * c, 0.0f);
            squares.assign(outs, 0.0f);
            squared_plane.resize(static_cast<std::size_t>(blocks.width) * blocks.height);
            for (int k = 0; k < c; ++k) {
                const float *plane = blocks.plane(k);
                for (std::size_t i = 0; i < squared_plane.size(); ++i)
                    squared_plane[i] = plane[i] * plane[i];
                correlate(plane + skip, blocks.width, nb.weights.data(), nb.width, nb.height, sums.data() + k * outs,
                          ow, oh);
                correlate(squared_plane.data() + skip, blocks.width, nb.weights.data(), nb.width, nb.height,
                          squares.data(), ow, oh);
            }
        }
        const double n = nb.counted;
        if (nb.energy <= 0 || n <= 0)
            return;
        // The spreads of this band's windows, made per band: maps for the whole haystack and each
        // window size would cost memory the size of the block planes again.
        const std::vector<float> whole_spreads =
            nb.whole ? window_spreads(blocks, nb.width, nb.height, j0, oh) : std::vector<float>();
        for (int jj = 0; jj < oh; ++jj) {
            const int j = j0 + jj;
            const int y0 = j * f - qy;
            for (int i = 0; i < ow; ++i) {
                const int x0 = i * f - qx;
                const std::size_t o = static_cast<std::size_t>(jj) * ow + i;
                double spread = 0;
                if (nb.whole) {
                    spread = whole_spreads[o];
                } else {
                    spread = squares[o];
                    for (int k = 0; k < c; ++k) {
                        double s = sums[k * outs + o];
                        spread -= s * s / n;
                    }
                }
                if (spread <= 1e-6 * n)
                    continue;  // a flat window scores 0
                double estimate = products[o] / std::sqrt(nb.energy * spread);
                if (estimate < bar)
                    continue;
                // The offsets between this one and the next tested share its estimate.
                for (int ry = 0; ry < step; ++ry)
                    for (int rx = 0; rx < step; ++rx) {
                        const int x = x0 - rx, y = y0 - ry;
                        if (x >= 0 && y >= 0 && x + np.width <= haystack.width && y + np.height <= haystack.height)
                            visit(worker, x, y);
                    }
            }
        }
    });
}

}  // namespace deskwand::imaging
