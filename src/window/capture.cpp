// capture of Win32: the window paints itself into an off-screen bitmap, which is cropped.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nanobind/ndarray.h>

#include "platform/python/calls.hpp"
#include "platform/python/queued_send.hpp"
#include "platform/python/win_error.hpp"
#include "python/gil.hpp"
#include "python/host.hpp"
#include "python/ordinary_errors.hpp"
#include "python/raise.hpp"
#include "window/bbox_anchor.hpp"
#include "window/win32_parts.hpp"

namespace deskwand::window {

namespace {

using platform::api;
using platform::Handle;

// One first failure among the releases, raised after all of them have run so that one
// failing release never leaks the others.
struct ReleaseFailure {
    const char *call = nullptr;
    unsigned long code = 0;
    void note(bool ok, const char *name) {
        if (!ok && call == nullptr) {
            call = name;
            code = api().last_error();
        }
    }
};

// The GDI objects of one capture. Each guard gives its object back when it goes out of
// scope, on failures too; the success path releases them explicitly, in the order the
// objects depend on each other (bitmap out of the memory DC, bitmap, memory DC, window DC).
class WindowDc {
public:
    WindowDc(Handle hwnd, Handle dc) : hwnd_(hwnd), dc_(dc) {}
    WindowDc(const WindowDc &) = delete;
    WindowDc &operator=(const WindowDc &) = delete;
    ~WindowDc() { release(); }
    Handle get() const { return dc_; }
    void release() {
        // The DC goes back to the window it came from, even if self.hwnd changed meanwhile.
        if (Handle dc = std::exchange(dc_, 0))
            api().ReleaseDC(hwnd_, dc);
    }

private:
    Handle hwnd_;
    Handle dc_;
};

template <bool (platform::WinApi::*Free)(Handle)>
class GdiObject {
public:
    explicit GdiObject(Handle handle) : handle_(handle) {}
    GdiObject(const GdiObject &) = delete;
    GdiObject &operator=(const GdiObject &) = delete;
    ~GdiObject() { release(); }
    Handle get() const { return handle_; }
    bool release() {
        Handle handle = std::exchange(handle_, 0);
        return handle == 0 || (api().*Free)(handle);
    }

private:
    Handle handle_;
};

using MemoryDc = GdiObject<&platform::WinApi::DeleteDC>;
using Bitmap = GdiObject<&platform::WinApi::DeleteObject>;

// The bitmap selected into the memory DC; the DC's previous object is put back before the
// bitmap is deleted, since GDI does not delete an object that is still selected.
class Selection {
public:
    Selection(Handle dc, Handle previous) : dc_(dc), previous_(previous) {}
    Selection(const Selection &) = delete;
    Selection &operator=(const Selection &) = delete;
    ~Selection() { release(); }
    void release() {
        if (Handle previous = std::exchange(previous_, 0))
            api().SelectObject(dc_, previous);
    }

private:
    Handle dc_;
    Handle previous_;
};

// DKW_MODE as the host's int() reads it; anything that fails to read or convert means 0.
nb::object print_flags_setting() {
    return on_ordinary_error(
        [] {
            nb::object value = module_attr("os").attr("getenv")("DKW_MODE");
            return nb::module_::import_("builtins").attr("int")(value);
        },
        [](nb::python_error &) { return nb::object(nb::int_(0)); });
}

// The flags go to PrintWindow the way the host's foreign-function layer passes a plain
// integer: anything from LONG_MIN to ULONG_MAX of 32-bit Windows, reinterpreted as UINT.
unsigned print_flags(const nb::object &setting) {
    std::optional<long long> value = platform::integer_within(setting, INT32_MIN, UINT32_MAX);
    if (!value) {
        nb::object argument_error = module_attr("ctypes").attr("ArgumentError");
        raise(argument_error.ptr(), "argument 3: <class 'OverflowError'>: int too long to convert");
    }
    return static_cast<unsigned>(static_cast<std::uint32_t>(*value));
}

// A read-only buffer over the bitmap's bits for Pillow to decode, so the pixels are not
// copied once more into a bytes object first. The view keeps the bits alive.
nb::object bits_view(std::shared_ptr<const std::vector<std::uint8_t>> bits) {
    using Bits = std::shared_ptr<const std::vector<std::uint8_t>>;
    const std::uint8_t *data = bits->data();
    std::size_t size = bits->size();
    auto holder = std::make_unique<Bits>(std::move(bits));
    nb::capsule owner(holder.get(), [](void *p) noexcept { std::unique_ptr<Bits> release(static_cast<Bits *>(p)); });
    holder.release();  // now owned by the capsule
    nb::ndarray<nb::memview, const std::uint8_t, nb::ndim<1>, nb::c_contig> view(data, {size}, owner);
    return nb::cast(view);
}

// The screen box `bbox` cut out of the picture of the window whose rectangle is `window`.
nb::object crop_to(const nb::object &image, nb::handle bbox, const platform::Rect &window) {
    Box box = unpack_four(bbox);
    nb::int_ left(window.left), top(window.top);
    return image.attr("crop")(nb::make_tuple(box.left - left, box.top - top, box.right - left, box.bottom - top));
}

// The error of a failed call about the capture's window: 1400 for a window that is gone,
// whatever the system answered (Wine answers 5 for a window whose thread ended).
[[noreturn]] void raise_for_window(const char *call, Handle hwnd) {
    platform::raise_window_failure(call, hwnd, 0, false, platform::window_failure_code(hwnd, api().last_error()));
}

nb::object capture(nb::handle self, nb::handle bbox) {
    platform::Rect window = platform::get_window_rect(window_handle(self));
    int width = static_cast<int>(window.right - window.left);
    int height = static_cast<int>(window.bottom - window.top);
    if (width <= 0 || height <= 0) {
        // A window without area has no picture: Windows would hand out a 1x1 monochrome
        // bitmap for it, whose bits do not make an RGB pixel. The empty picture is cropped like
        // any other, so the box comes back in its own size, all outside the window (black).
        return crop_to(module_attr("Image").attr("new")("RGB", nb::make_tuple(0, 0)), bbox, window);
    }

    Handle hwnd = window_handle(self);
    // PrintWindow has no time limit and waits for the window's thread to paint: a window that
    // does not answer within the bound raises the bounded-send error before anything is held.
    platform::window_answers_within(hwnd, platform::WM_PRINT, platform::SendDeadline());
    Handle dc = api().GetWindowDC(hwnd);
    if (dc == 0)
        raise_for_window("GetWindowDC", hwnd);
    WindowDc window_dc(hwnd, dc);
    MemoryDc memory_dc(platform::create_compatible_dc(window_dc.get()));
    Bitmap bitmap(platform::create_compatible_bitmap(window_dc.get(), width, height));
    Selection selection(memory_dc.get(), platform::select_object(memory_dc.get(), bitmap.get()));

    unsigned flags = print_flags(print_flags_setting());
    // A failed paint of a window that is still there leaves the fresh bitmap, which is what the
    // caller then gets. A window that went away before or while it painted has painted nothing
    // (PrintWindow may even report success): that capture is the window's absence, error 1400,
    // never a black picture.
    const Handle painted = window_handle(self);
    platform::print_window(painted, memory_dc.get(), flags);
    if (!api().IsWindow(painted))
        platform::raise_window_failure("PrintWindow", painted, 0, false, platform::winerror::invalid_window_handle);

    platform::BitmapInfo info = platform::get_bitmap_info(bitmap.get());
    std::shared_ptr<const std::vector<std::uint8_t>> bits;
    {
        ReleasedGil unlocked;
        bits = api().share_bitmap_bits(bitmap.get());
    }
    if (!bits)
        platform::raise_last_error("GetBitmapBits");
    nb::object image = module_attr("Image").attr("frombuffer")("RGB", nb::make_tuple(info.width, info.height),
                                                               bits_view(std::move(bits)), "raw", "BGRX", 0, 1);

    // Only the deletions report failure, as the host's DeleteObject and DeleteDC do; putting
    // the old object back and ReleaseDC answer with a value nobody examines.
    ReleaseFailure failure;
    selection.release();
    failure.note(bitmap.release(), "DeleteObject");
    failure.note(memory_dc.release(), "DeleteDC");
    window_dc.release();
    if (failure.call != nullptr)
        platform::raise_win_error(failure.call, failure.code);

    // The box is read only now: a bad box fails after the capture, with nothing held.
    return crop_to(image, bbox, window);
}

}  // namespace

void add_capture_method(ClassBuilder &win32) {
    win32.method(
        "capture", "(self, bbox)",
        "\n" DESKWAND_DOC_LINE(
            "Capture the window's own picture, cut to a rectangle of the screen.") "\n" DESKWAND_DOC_LINE("Args:")
            DESKWAND_ARG_LINE("bbox: (left, top, right, bottom) in screen coordinates, as GetWindowRect "
                              "gives them, not client coordinates; parts outside the window are black.")
                DESKWAND_ARG_LINE(
                    "Returns a PIL.Image.Image in RGB mode, (right - left) x (bottom - top) pixels.") "        ",
        capture, nb::arg("self"), nb::arg("bbox").none());
}

}  // namespace deskwand::window
