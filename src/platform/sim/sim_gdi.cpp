// The simulated desktop's GDI: device contexts, bitmaps, and windows printed into them.
#include "platform/sim/sim_desktop.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/sim/sim_call.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::platform::sim {

namespace {

// Caps a bitmap's pixel buffer at 2^30 bytes, so CreateCompatibleBitmap refuses anything larger
// with not_enough_memory. For example, 20000x20000 at 4 bytes per pixel is 1.6e9 bytes and is
// refused, while 16384x16384 comes to exactly 2^30 and is allowed.
constexpr std::size_t max_bitmap_bytes = std::size_t{1} << 30;

}  // namespace

// ---------------------------------------------------------------- inspection

std::size_t SimDesktop::live_dcs() const {
    // Counts the live device contexts while holding the lock; comparing it before and after some
    // work shows DCs that were never released or deleted.
    Lock lock(mutex_);
    return dcs_.size();
}

std::size_t SimDesktop::live_bitmaps() const {
    Lock lock(mutex_);
    return bitmaps_.size();
}

// ---------------------------------------------------------------- bitmaps (mutex held)

void SimDesktop::free_bitmap(std::map<Handle, Bitmap>::iterator it) { bitmaps_.erase(it); }

// Puts the stock bitmap back into the DC. If the old bitmap is in the table, it is detached and
// freed when DeleteObject already asked for its deletion; otherwise only the reset happens.
void SimDesktop::release_bitmap_from(DeviceContext &dc) {
    auto it = bitmaps_.find(dc.selected);
    dc.selected = stock_bitmap;
    if (it == bitmaps_.end())
        return;
    it->second.selected_into = 0;
    if (it->second.delete_pending)
        free_bitmap(it);
}

// Draws the window's picture (window-rect sized, or its client area with PW_CLIENTONLY)
// at the bitmap's top-left corner, clipped to the bitmap.
void SimDesktop::paint_window_into(const Window &w, Bitmap &bitmap, unsigned flags) const {
    // Without PW_CLIENTONLY the picture starts at the window's top-left. With it, the origin moves
    // by client_offset, and the size loses both side borders (2*x), the top (y) and the bottom
    // (x), clamped at zero. For example, a 200x100 window with offset (8,30) gives a 184x62 area.
    long origin_x = 0, origin_y = 0;
    long width = w.rect.right - w.rect.left;
    long height = w.rect.bottom - w.rect.top;
    if (flags & PW_CLIENTONLY) {
        origin_x = w.client_offset.x;
        origin_y = w.client_offset.y;
        width = std::max(0L, width - 2 * w.client_offset.x);
        height = std::max(0L, height - w.client_offset.y - w.client_offset.x);
    }
    // The whole stored picture into a bitmap of its size: share the buffer instead of copying,
    // as a capture of the full window does every time.
    if (origin_x == 0 && origin_y == 0 && w.pixels && w.pixels_width == bitmap.width &&
        w.pixels_height == bitmap.height) {
        // The bitmap now aliases the window's pixels. Later paints build a new buffer rather than
        // writing into this one, so the window's picture is never altered through the bitmap.
        bitmap.bits = w.pixels;
        return;
    }
    // Each pixel takes 4 bytes in blue, green, red, unused order, as the fill below shows.
    auto bytes = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height) * 4;
    // Starting from the bitmap's current contents keeps every pixel outside the painted rows and
    // columns. A bitmap never painted starts as zeros.
    auto painted = bitmap.bits ? std::make_shared<std::vector<std::uint8_t>>(*bitmap.bits)
                               : std::make_shared<std::vector<std::uint8_t>>(bytes, 0);
    // Only the overlap of picture and bitmap is painted; for example, a 300-wide window printed
    // into a 200-wide bitmap fills 200 columns.
    long rows = std::min(height, bitmap.height);
    long cols = std::min(width, bitmap.width);
    const std::uint8_t fill[4] = {w.color.blue, w.color.green, w.color.red, 0};
    for (long y = 0; y < rows; ++y) {
        // Rows lie width*4 bytes apart with no padding, which matches the stride GetBitmapInfo
        // reports.
        std::uint8_t *out = &(*painted)[static_cast<std::size_t>(y * bitmap.width * 4)];
        long sy = y + origin_y;
        // The part of the row the stored picture covers is copied whole; the rest is the colour.
        long covered = sy < w.pixels_height ? std::clamp(w.pixels_width - origin_x, 0L, cols) : 0;
        // Covered is zero for rows below the stored picture; otherwise it is the picture's width
        // less origin_x, clamped to cols. For example, with pixels 100 wide, origin 8 and 184
        // columns, 92 pixels are copied and the other 92 are filled with the colour.
        if (covered > 0)
            std::memcpy(out, &(*w.pixels)[static_cast<std::size_t>((sy * w.pixels_width + origin_x) * 4)],
                        static_cast<std::size_t>(covered) * 4);
        for (long x = covered; x < cols; ++x)
            std::memcpy(out + x * 4, fill, 4);
    }
    // The bitmap's buffer is replaced, not overwritten, so any pointer handed out earlier by
    // share_bitmap_bits keeps the old pixels.
    bitmap.bits = std::move(painted);
}

// ---------------------------------------------------------------- user32 + gdi32: capture

Handle SimDesktop::GetWindowDC(Handle hwnd) {
    Call call(*this, "GetWindowDC");
    if (call.injected_failure())
        return 0;
    // A zero hwnd is accepted and recorded as the DC's window; any other handle must name an
    // existing window.
    if (hwnd != 0 && window_or_fail(hwnd) == nullptr)
        return 0;
    Handle dc = new_handle();
    dcs_[dc] = DeviceContext{false, hwnd, stock_bitmap};
    return dc;
}

int SimDesktop::ReleaseDC(Handle hwnd, Handle dc) {
    Call call(*this, "ReleaseDC");
    if (call.injected_failure())
        return 0;
    auto it = dcs_.find(dc);
    // Only a window DC can be released, and only with the hwnd it was obtained for. SelectObject
    // never puts a bitmap into a window DC, so erasing it needs no release_bitmap_from.
    if (it == dcs_.end() || it->second.memory || it->second.window != hwnd) {
        fail(winerror::invalid_handle);
        return 0;
    }
    dcs_.erase(it);
    return 1;
}

Handle SimDesktop::CreateCompatibleDC(Handle dc) {
    Call call(*this, "CreateCompatibleDC");
    if (call.injected_failure())
        return 0;
    // A zero dc is accepted; any other must be a live DC.
    if (dc != 0 && dcs_.count(dc) == 0) {
        fail(winerror::invalid_handle);
        return 0;
    }
    Handle memory_dc = new_handle();
    dcs_[memory_dc] = DeviceContext{true, 0, stock_bitmap};
    return memory_dc;
}

Handle SimDesktop::CreateCompatibleBitmap(Handle dc, int width, int height) {
    Call call(*this, "CreateCompatibleBitmap");
    if (call.injected_failure())
        return 0;
    if (dcs_.count(dc) == 0) {
        fail(winerror::invalid_handle);
        return 0;
    }
    if (width < 0 || height < 0) {
        fail(winerror::invalid_parameter);
        return 0;
    }
    if (width == 0 || height == 0)  // Windows answers an empty size with a 1x1 bitmap
        width = height = 1;
    // The byte count is taken in size_t before the cap check, so 65536x65536 gives 2^34 bytes and
    // is refused.
    std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (bytes > max_bitmap_bytes) {
        fail(winerror::not_enough_memory);
        return 0;
    }
    Handle bitmap = new_handle();
    Bitmap &b = bitmaps_[bitmap];
    b.width = width;
    b.height = height;
    // No buffer yet: a new bitmap reads as zeros until something paints it.
    return bitmap;
}

// Only the stock bitmap or a live bitmap may be selected, and a bitmap only into a memory DC.
// Reselecting a bitmap into the DC that already holds it is allowed.
Handle SimDesktop::SelectObject(Handle dc, Handle object) {
    Call call(*this, "SelectObject");
    if (call.injected_failure())
        return 0;
    auto d = dcs_.find(dc);
    if (d == dcs_.end()) {
        fail(winerror::invalid_handle);
        return 0;
    }
    if (object != stock_bitmap) {
        auto b = bitmaps_.find(object);
        // A bitmap goes into one memory DC at a time.
        if (b == bitmaps_.end() || !d->second.memory ||
            (b->second.selected_into != 0 && b->second.selected_into != dc)) {
            fail(winerror::invalid_parameter);
            return 0;
        }
    }
    Handle previous = d->second.selected;
    // Reselecting the current object changes nothing, so a pending delete does not complete here.
    if (previous == object)
        return previous;
    // The previous bitmap is detached and, if its deletion was pending, freed. The handle returned
    // to the caller may then no longer exist.
    release_bitmap_from(d->second);
    d->second.selected = object;
    if (object != stock_bitmap)
        bitmaps_.at(object).selected_into = dc;
    return previous;
}

bool SimDesktop::PrintWindow(Handle hwnd, Handle dc, unsigned flags) {
    Call call(*this, "PrintWindow", {hwnd, static_cast<std::int64_t>(flags)});
    if (call.injected_failure())
        return false;
    const Window *w = window_or_fail(hwnd);
    if (w == nullptr)
        return false;
    // std::min bounds the wait at a million seconds so the conversion to the clock's duration
    // stays in range.
    if (const double delay = w->message_delay; delay > 0) {
        // The window paints itself in its own thread (WM_PRINT), taking its message delay. A
        // window destroyed meanwhile paints nothing, and PrintWindow, which does not examine
        // the answer to its message, still succeeds: the bitmap stays as it was (black).
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(std::min(delay, 1e6)));
        // The wait ends early once the window is gone. w is looked up again afterwards because the
        // window may have changed or been destroyed meanwhile.
        call.wait_until(loops_changed_, until, [&] { return find(hwnd) == nullptr; });
        w = find(hwnd);
        if (w == nullptr)
            return true;
    }
    // The DC is checked only after the wait, so a DC deleted during the wait makes the call fail
    // with invalid_handle.
    auto d = dcs_.find(dc);
    if (d == dcs_.end()) {
        fail(winerror::invalid_handle);
        return false;
    }
    // When the selected handle is not in the bitmap table, the call still succeeds and paints
    // nothing.
    auto b = bitmaps_.find(d->second.selected);
    if (b != bitmaps_.end())
        paint_window_into(*w, b->second, flags);
    return true;
}

bool SimDesktop::GetBitmapInfo(Handle bitmap, BitmapInfo &info) {
    Call call(*this, "GetObject");
    if (call.injected_failure())
        return false;
    auto b = bitmaps_.find(bitmap);
    if (b == bitmaps_.end()) {
        fail(winerror::invalid_handle);
        return false;
    }
    // Width, height, a row stride of width*4, then 1 and 32.
    info = BitmapInfo{b->second.width, b->second.height, b->second.width * 4, 1, 32};
    return true;
}

long SimDesktop::GetBitmapBits(Handle bitmap, long size, void *bits) {
    Call call(*this, "GetBitmapBits");
    if (call.injected_failure())
        return 0;
    auto b = bitmaps_.find(bitmap);
    // A negative size fails with the same invalid_handle error as an unknown bitmap.
    if (b == bitmaps_.end() || size < 0) {
        fail(winerror::invalid_handle);
        return 0;
    }
    const Bitmap &bm = b->second;
    auto total = static_cast<std::size_t>(bm.width) * static_cast<std::size_t>(bm.height) * 4;
    // Copies the smaller of size and the buffer's length. For example, a 10x10 bitmap with size
    // 1000 copies 400 bytes and returns 400; an unpainted bitmap yields zeros.
    std::size_t n = std::min(static_cast<std::size_t>(size), total);
    if (bm.bits)
        std::memcpy(bits, bm.bits->data(), n);
    else
        std::memset(bits, 0, n);
    return static_cast<long>(n);
}

// Hands out the buffer itself instead of a copy, under the GetBitmapBits call name. An unpainted
// bitmap first gets a zeroed buffer, so later callers share that same buffer.
std::shared_ptr<const std::vector<std::uint8_t>> SimDesktop::share_bitmap_bits(Handle bitmap) {
    Call call(*this, "GetBitmapBits");
    if (call.injected_failure())
        return nullptr;
    auto b = bitmaps_.find(bitmap);
    if (b == bitmaps_.end()) {
        fail(winerror::invalid_handle);
        return nullptr;
    }
    Bitmap &bm = b->second;
    if (!bm.bits)
        bm.bits = std::make_shared<const std::vector<std::uint8_t>>(
            static_cast<std::size_t>(bm.width) * static_cast<std::size_t>(bm.height) * 4, 0);
    return bm.bits;
}

// Only bitmaps can be deleted here. A bitmap still selected into a DC survives until SelectObject
// swaps it out or DeleteDC releases it.
bool SimDesktop::DeleteObject(Handle object) {
    Call call(*this, "DeleteObject");
    if (call.injected_failure())
        return false;
    auto b = bitmaps_.find(object);
    if (b == bitmaps_.end()) {
        fail(winerror::invalid_handle);
        return false;
    }
    // Still selected into a DC: the bitmap goes when the DC lets go of it.
    if (b->second.selected_into != 0)
        b->second.delete_pending = true;
    else
        free_bitmap(b);
    return true;
}

bool SimDesktop::DeleteDC(Handle dc) {
    Call call(*this, "DeleteDC");
    if (call.injected_failure())
        return false;
    auto d = dcs_.find(dc);
    if (d == dcs_.end()) {
        fail(winerror::invalid_handle);
        return false;
    }
    // Works for both kinds of DC. Releasing first lets a bitmap whose deletion was pending be
    // freed with its DC.
    release_bitmap_from(d->second);
    dcs_.erase(d);
    return true;
}

}  // namespace deskwand::platform::sim
