// Exact correlation of a needle at one position, in integers: sums of products, no rounding.
#include "imaging/needle.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/vector_clones.hpp"

namespace deskwand::imaging {

Needle::Needle(const Pixels &pixels, Mask mask) : pixels_(pixels) {
    const int w = pixels.width, h = pixels.height, c = pixels.channels;
    weights_.assign(pixels.area(), 1);
    values_.resize(pixels.area() * c);
    byte_mask_.resize(pixels.area() * c);
    long long squares = 0;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t *row = pixels.row(y);
        for (int x = 0; x < w; ++x) {
            std::size_t p = static_cast<std::size_t>(y) * w + x;
            bool in = mask.empty() || mask.data[p] != 0;
            weights_[p] = in ? 1 : 0;
            masked_ = masked_ || !in;
            counted_ += in ? 1 : 0;
            for (int k = 0; k < c; ++k) {
                std::uint8_t v = in ? row[x * c + k] : 0;
                values_[p * c + k] = v;
                byte_mask_[p * c + k] = in ? 1 : 0;
                sums_[k] += v;
                squares += static_cast<long long>(v) * v;
            }
        }
    }
    double spread = static_cast<double>(counted_) * static_cast<double>(squares);
    for (int k = 0; k < c; ++k)
        spread -= static_cast<double>(sums_[k]) * static_cast<double>(sums_[k]);
    // Integer sums: a needle of one colour gives exactly 0.
    variance_ = spread;
}

namespace {

// The row sums one window row contributes. Plain loops over bytes, which the compiler
// vectorises; 32-bit row totals cannot overflow (a row holds at most 65535 bytes here).
struct RowSums {
    std::uint32_t products = 0;  // sum of T * I
    std::uint32_t squares = 0;   // sum of m * I * I
};

// Also adds each counted byte to its column in `columns`, whose channel totals are taken once
// after the last row: a contiguous add here, where per-channel sums would step by channels.
DESKWAND_VECTOR_CLONES RowSums row_sums(const std::uint8_t *t, const std::uint8_t *m, const std::uint8_t *img, int n,
                                        std::uint32_t *columns) {
    std::uint32_t products = 0, squares = 0;
    for (int i = 0; i < n; ++i) {
        std::uint32_t v = img[i];
        std::uint32_t counted = static_cast<std::uint32_t>(m[i]) * v;
        products += static_cast<std::uint32_t>(t[i]) * v;
        squares += counted * v;
        columns[i] += counted;
    }
    return {products, squares};
}

}  // namespace

double Needle::score_at(const Pixels &haystack, int x, int y) const {
    const int w = pixels_.width, h = pixels_.height, c = pixels_.channels;
    const int bytes = w * c;
    unsigned long long products = 0, squares = 0;
    unsigned long long channel_sums[4] = {0, 0, 0, 0};
    // Column totals (at most 255 * 65535 each), kept per thread so a search allocates them once.
    thread_local std::vector<std::uint32_t> columns;
    columns.assign(static_cast<std::size_t>(bytes), 0u);
    for (int r = 0; r < h; ++r) {
        const std::uint8_t *img = haystack.row(y + r) + static_cast<std::ptrdiff_t>(x) * c;
        const std::uint8_t *t = values_.data() + static_cast<std::size_t>(r) * bytes;
        const std::uint8_t *m = byte_mask_.data() + static_cast<std::size_t>(r) * bytes;
        RowSums sums = row_sums(t, m, img, bytes, columns.data());
        products += sums.products;
        squares += sums.squares;
    }
    for (int b = 0; b < bytes; ++b)
        channel_sums[b % c] += columns[static_cast<std::size_t>(b)];
    // n * cov and n * var, exactly in integers up to the last step.
    long double numerator = static_cast<long double>(counted_) * products;
    long double spread = static_cast<long double>(counted_) * squares;
    for (int k = 0; k < c; ++k) {
        numerator -= static_cast<long double>(sums_[k]) * channel_sums[k];
        spread -= static_cast<long double>(channel_sums[k]) * channel_sums[k];
    }
    if (spread <= 0 || variance_ <= 0)
        return 0.0;
    double score = static_cast<double>(numerator / std::sqrt(static_cast<long double>(variance_) * spread));
    return std::clamp(score, -1.0, 1.0);
}

}  // namespace deskwand::imaging
