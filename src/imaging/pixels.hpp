// Pixel buffers the image search reads: interleaved 8-bit channels, rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>

namespace deskwand::imaging {

// A read-only view of an image: `channels` bytes a pixel (1 gray, 3 RGB), rows `stride`
// bytes apart. The owner keeps the bytes alive while the view is used.
struct Pixels {
    const std::uint8_t *data = nullptr;
    int width = 0;
    int height = 0;
    int channels = 1;
    std::ptrdiff_t stride = 0;

    const std::uint8_t *row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
    std::size_t area() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
};

// Which needle pixels count: one byte a pixel, rows of `width`, nonzero counts. Empty: all do.
struct Mask {
    const std::uint8_t *data = nullptr;
    bool empty() const { return data == nullptr; }
};

}  // namespace deskwand::imaging
