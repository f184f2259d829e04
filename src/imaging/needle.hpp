// A needle prepared for exact correlation: its counted pixels and sums, and the score at a position.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/pixels.hpp"

namespace deskwand::imaging {

class Needle {
public:
    Needle(const Pixels &pixels, Mask mask);

    const Pixels &pixels() const { return pixels_; }
    bool counts(int x, int y) const { return weights_[static_cast<std::size_t>(y) * pixels_.width + x] != 0; }
    long long counted() const { return counted_; }
    // No spread in any channel over the counted pixels: correlation is undefined.
    bool flat() const { return variance_ == 0; }
    bool masked() const { return masked_; }
    // The sum of squared deviations from the channel means over the counted pixels.
    double energy() const { return counted_ > 0 ? variance_ / static_cast<double>(counted_) : 0.0; }

    // The exact TM_CCOEFF_NORMED score of the window at (x, y); 0 for a flat window.
    double score_at(const Pixels &haystack, int x, int y) const;

private:
    Pixels pixels_;
    bool masked_ = false;
    long long counted_ = 0;
    std::vector<std::uint8_t> weights_;    // one a pixel, 0 or 1
    std::vector<std::uint8_t> values_;     // the needle's bytes, 0 where a pixel does not count
    std::vector<std::uint8_t> byte_mask_;  // one a byte (channel), 0 or 1
    long long sums_[4] = {0, 0, 0, 0};     // per channel
    double variance_ = 0;                  // n * sum(T^2) - sum over channels of (sum T_c)^2
};

}  // namespace deskwand::imaging
