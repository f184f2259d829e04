// The objects bound as win32gui, win32api, win32con, win32ui and user32: the Windows calls under their host shapes.
#include <string>
#include <utility>
#include <vector>

#include <nanobind/stl/string.h>

#include "platform/python/calls.hpp"
#include "platform/python/definitions.hpp"
#include "platform/python/win_error.hpp"
#include "platform/virtual_keys.hpp"
#include "platform/win_constants.hpp"
#include "python/class_builder.hpp"
#include "python/object_text.hpp"
#include "python/raise.hpp"
#include "python/truth.hpp"

namespace deskwand {

namespace {

using nb::arg;
using platform::api;
using platform::Handle;
using platform::LParam;
using platform::to_handle;
using platform::WParam;

// Calls types.ModuleType(name, doc) to get a bare module object. Nothing here enters it in
// sys.modules, so it can be reached only under the attribute or sys.modules key the caller stores
// it at.
nb::object new_module(const char *name, const char *doc) {
    return nb::module_::import_("types").attr("ModuleType")(name, doc);
}

// A pair given as any two-item sequence, as the host's (x, y) arguments are.
std::pair<int, int> point_arg(nb::handle value, const char *what) {
    // PySequence_Tuple copies any iterable into a new tuple, so a list [10, 20] works as well as
    // (10, 20). On failure it returns NULL with an exception set. steal takes ownership of the new
    // reference, so the tuple is released on every exit path, the raising ones included.
    nb::object items = nb::steal(PySequence_Tuple(value.ptr()));
    // A failed copy (for example the int 5) and a wrong length (for example (1, 2, 3)) both end in
    // the same TypeError. PyErr_Clear drops any exception PySequence_Tuple left pending so it
    // cannot leak past the one raised here.
    if (!items.is_valid() || PyTuple_GET_SIZE(items.ptr()) != 2) {
        PyErr_Clear();
        raise(PyExc_TypeError, "%s must be a tuple of 2 integers", what);
    }
    // The items are borrowed from `items`, which keeps them alive. x is converted first, so a bad
    // first item is the one reported. c_int raises TypeError for 1.5 and OverflowError for 2**31.
    int x = platform::c_int(PyTuple_GET_ITEM(items.ptr(), 0));
    return {x, platform::c_int(PyTuple_GET_ITEM(items.ptr(), 1))};
}

// A message parameter as the host passes it: an integer (two's complement, 64 bits), None, a
// str (passed as the address of a zero-terminated UTF-16 copy, for WM_SETTEXT), or a writable
// buffer (passed as its address, for WM_GETTEXT). The copy and the buffer live as long as this.
class MessageParam {
public:
    // The checks run in order: None leaves the bits at 0, then int, then str, and anything else
    // must export a writable buffer. bool is a subclass of int, so True passes as 1.
    explicit MessageParam(nb::handle value) {
        if (value.is_none())
            return;
        if (PyLong_Check(value.ptr())) {
            // Pointer-sized, two's complement for negatives; beyond 64 bits OverflowError.
            bits_ = static_cast<unsigned long long>(to_handle(value));
            return;
        }
        if (PyUnicode_Check(value.ptr())) {
            // Copy construction is deleted, so no implicit move exists either. text_'s storage,
            // and the address taken from it, therefore stay where they are for the object's whole
            // life.
            text_ = to_utf16(value);
            bits_ = reinterpret_cast<std::uintptr_t>(text_.c_str());
            return;
        }
        // PyBUF_WRITABLE makes a read-only object such as bytes fail, while bytearray(512)
        // succeeds. An object with no buffer fails too. Either failure leaves a Python exception
        // set, which python_error carries up to the caller.
        if (PyObject_GetBuffer(value.ptr(), &view_, PyBUF_WRITABLE) != 0)
            throw nb::python_error();
        // has_view_ is set only after the buffer was obtained, so the destructor releases only a
        // view that was actually acquired.
        has_view_ = true;
        bits_ = reinterpret_cast<std::uintptr_t>(view_.buf);
    }
    // In SendMessage both parameters outlive the call, so a window answering WM_GETTEXT writes
    // into a buffer that is still held here. It is released only after the send returns.
    ~MessageParam() {
        if (has_view_)
            PyBuffer_Release(&view_);
    }
    MessageParam(const MessageParam &) = delete;
    MessageParam &operator=(const MessageParam &) = delete;

    // Both accessors return the same 64 bits, cast to the slot's type, so one MessageParam can
    // fill either the wparam or the lparam slot.
    WParam wparam() const { return static_cast<WParam>(bits_); }
    LParam lparam() const { return static_cast<LParam>(bits_); }

private:
    unsigned long long bits_ = 0;
    std::u16string text_;
    // view_ is zero-initialised so the object is in a defined state even when no buffer is taken.
    Py_buffer view_{};
    bool has_view_ = false;
};

// ---------------------------------------------------------------- win32ui objects

// A device-context object (the host's PyCDC) over a DC handle.
struct DeviceContextObject {
    // DeleteDC sets this to 0. The other methods pass it to Windows as it stands.
    Handle hdc = 0;
};

// A bitmap object (the host's PyCBitmap); it has a handle once CreateCompatibleBitmap made one.
struct BitmapObject {
    // 0 means CreateCompatibleBitmap has not yet succeeded on this object. bitmap_handle refuses
    // it.
    Handle handle = 0;
};

// This guard raises ValueError before any Windows call. For example, GetInfo on a fresh
// win32ui.CreateBitmap() object fails here, not in gdi32.
Handle bitmap_handle(const BitmapObject &bitmap) {
    if (bitmap.handle == 0)
        raise(PyExc_ValueError, "the bitmap has not been created (call CreateCompatibleBitmap first)");
    return bitmap.handle;
}

// ---------------------------------------------------------------- the modules

// win32con's numbers other than the virtual keys, in attribute order; the values are the
// platform's own constants (platform/win_constants.hpp), named once through the macro.
#define C(NAME) DESKWAND_NAMED_CONSTANT(NAME)
// make_win32con assigns each entry's name and value as a module attribute, in this order. Several
// names may share one number (SW_SHOWNORMAL and SW_NORMAL, for instance) and each still becomes
// its own attribute.
constexpr platform::NamedConstant win32con_constants[] = {
    C(WM_SETTEXT),
    C(WM_GETTEXT),
    C(WM_GETTEXTLENGTH),
    C(WM_KEYDOWN),
    C(WM_KEYUP),
    C(WM_CHAR),
    C(WM_MOUSEMOVE),
    C(WM_LBUTTONDOWN),
    C(WM_LBUTTONUP),
    C(WM_LBUTTONDBLCLK),
    C(WM_RBUTTONDOWN),
    C(WM_RBUTTONUP),
    C(WM_MBUTTONDOWN),
    C(WM_MBUTTONUP),
    C(WM_MOUSEWHEEL),
    C(MK_LBUTTON),
    C(MK_RBUTTON),
    C(MK_MBUTTON),
    C(MOUSEEVENTF_MOVE),
    C(MOUSEEVENTF_LEFTDOWN),
    C(MOUSEEVENTF_LEFTUP),
    C(MOUSEEVENTF_RIGHTDOWN),
    C(MOUSEEVENTF_RIGHTUP),
    C(MOUSEEVENTF_MIDDLEDOWN),
    C(MOUSEEVENTF_MIDDLEUP),
    C(MOUSEEVENTF_WHEEL),
    C(MOUSEEVENTF_ABSOLUTE),
    C(KEYEVENTF_KEYUP),
    C(SW_HIDE),
    C(SW_SHOWNORMAL),
    C(SW_NORMAL),
    C(SW_SHOWMINIMIZED),
    C(SW_SHOWMAXIMIZED),
    C(SW_MAXIMIZE),
    C(SW_SHOWNOACTIVATE),
    C(SW_SHOW),
    C(SW_MINIMIZE),
    C(SW_SHOWMINNOACTIVE),
    C(SW_SHOWNA),
    C(SW_RESTORE),
    C(SW_SHOWDEFAULT),
    C(HWND_TOP),
    C(HWND_BOTTOM),
    C(HWND_TOPMOST),
    C(HWND_NOTOPMOST),
    C(SWP_NOSIZE),
    C(SWP_NOMOVE),
    C(SWP_NOZORDER),
    C(SWP_NOACTIVATE),
    C(SWP_SHOWWINDOW),
    C(SWP_HIDEWINDOW),
    C(GWL_STYLE),
    C(GWL_EXSTYLE),
    C(WS_EX_TOPMOST),
    C(WS_EX_TRANSPARENT),
    C(WS_EX_LAYERED),
    C(SM_CXSCREEN),
    C(SM_CYSCREEN),
    C(SM_XVIRTUALSCREEN),
    C(SM_YVIRTUALSCREEN),
    C(SM_CXVIRTUALSCREEN),
    C(SM_CYVIRTUALSCREEN),
    C(SM_CMONITORS),
    C(CF_UNICODETEXT),
    C(GMEM_FIXED),
    C(GMEM_MOVEABLE),
};
#undef C

// The device-context and bitmap objects' methods, bound like Python methods: `self` of any
// other type fails as a method of a built-in type does when called unbound on a stranger.
template <typename T>
T &self_as(nb::handle self, const char *type, const char *method) {
    // None is named "NoneType" directly. Any other stranger is named as type_text renders its
    // type. For example, PyCDC.GetSafeHdc(5) raises the descriptor TypeError naming GetSafeHdc and
    // PyCDC.
    if (!nb::isinstance<T>(self)) {
        const std::string given = self.is_none() ? "NoneType" : type_text(self);
        raise(PyExc_TypeError, "descriptor '%s' for '%s' objects doesn't apply to a '%s' object", method, type,
              given.c_str());
    }
    // The reference points at the C++ value inside the Python object. Writes made through it, such
    // as DeleteDC clearing hdc or CreateCompatibleBitmap storing a handle, change that object
    // itself.
    return nb::cast<T &>(self);
}

// An argument that must be one of these objects, worded as the host's argument parser words it.
template <typename T>
T &object_arg(nb::handle value, const char *function, int position, const char *type) {
    // The position becomes text, so position 1 yields "SelectObject() argument 1 must be
    // PyCBitmap, not ..." in raise_argument_type's wording.
    if (!nb::isinstance<T>(value))
        platform::raise_argument_type(function, std::to_string(position), type, value);
    return nb::cast<T &>(value);
}

// Builds the qualified name from the type and the method, so PyCDC and SelectObject give
// PyCDC.SelectObject. The first parameter is named self, ahead of any extra argument names. The
// described function is stored on the class under `name`, with deskwand.win32ui as its module.
template <typename Func, typename... Extra>
void method(nb::handle cls, const char *type, const char *name, const char *signature, Func &&f,
            const Extra &...extra) {
    std::string qualname = std::string(type) + "." + name;
    cls.attr(name) = describe(public_cpp_function(std::forward<Func>(f), nb::name(name), arg("self"), extra...),
                              Described{name, qualname.c_str(), signature, nullptr, "deskwand.win32ui"});
}

// make_win32ui calls this only on a process's first initialisation. Later modules get the same two
// type objects.
void define_win32ui_types(nb::handle m) {
    nb::object dc = nb::class_<DeviceContextObject>(m, "PyCDC", "A device context.");
    // The result is a new PyCDC over the handle create_compatible_dc returns, which raises on
    // failure. The source object keeps its own handle unchanged.
    method(dc, "PyCDC", "CreateCompatibleDC", "(self) -> 'PyCDC'", [](nb::handle self) {
        const auto &dc = self_as<DeviceContextObject>(self, "PyCDC", "CreateCompatibleDC");
        return nb::cast(DeviceContextObject{platform::create_compatible_dc(dc.hdc)});
    });
    method(
        dc, "PyCDC", "SelectObject", "(self, object: 'PyCBitmap') -> int",
        [](nb::handle self, nb::handle object) {
            const auto &dc = self_as<DeviceContextObject>(self, "PyCDC", "SelectObject");
            const auto &bitmap = object_arg<BitmapObject>(object, "SelectObject", 1, "PyCBitmap");
            // bitmap_handle runs before select_object, so an uncreated bitmap raises ValueError
            // without touching the DC. The handle select_object returns comes back as a plain int.
            return platform::select_object(dc.hdc, bitmap_handle(bitmap));
        },
        arg("object"));
    // Reads the stored handle without a check, so it returns 0 after DeleteDC.
    method(dc, "PyCDC", "GetSafeHdc", "(self) -> int",
           [](nb::handle self) { return self_as<DeviceContextObject>(self, "PyCDC", "GetSafeHdc").hdc; });
    method(dc, "PyCDC", "DeleteDC", "(self) -> None", [](nb::handle self) {
        auto &dc = self_as<DeviceContextObject>(self, "PyCDC", "DeleteDC");
        // delete_dc raises on failure, and then the clearing below is never reached, so the object
        // keeps its handle. Only a successful delete leaves hdc at 0.
        platform::delete_dc(dc.hdc);
        dc.hdc = 0;
    });

    nb::object bitmap = nb::class_<BitmapObject>(m, "PyCBitmap", "A bitmap.");
    method(
        bitmap, "PyCBitmap", "CreateCompatibleBitmap", "(self, dc: 'PyCDC', width: int, height: int) -> None",
        [](nb::handle self, nb::handle dc, nb::handle width, nb::handle height) {
            auto &bitmap = self_as<BitmapObject>(self, "PyCBitmap", "CreateCompatibleBitmap");
            const auto &context = object_arg<DeviceContextObject>(dc, "CreateCompatibleBitmap", 1, "PyCDC");
            // Width and height are converted before the Windows call, so a float or an
            // out-of-range size raises before any bitmap is made.
            int w = platform::c_int(width), h = platform::c_int(height);
            bitmap.handle = platform::create_compatible_bitmap(context.hdc, w, h);
        },
        arg("dc"), arg("width"), arg("height"));
    // bitmap_handle rejects an uncreated bitmap first. The keys follow the BITMAP structure's
    // field names, with bmType always 0 and the others copied from get_bitmap_info.
    method(bitmap, "PyCBitmap", "GetInfo", "(self) -> dict[str, int]", [](nb::handle self) {
        platform::BitmapInfo info =
            platform::get_bitmap_info(bitmap_handle(self_as<BitmapObject>(self, "PyCBitmap", "GetInfo")));
        nb::dict d;
        d["bmType"] = 0;
        d["bmWidth"] = info.width;
        d["bmHeight"] = info.height;
        d["bmWidthBytes"] = info.width_bytes;
        d["bmPlanes"] = info.planes;
        d["bmBitsPixel"] = info.bits_pixel;
        return d;
    });
    method(
        bitmap, "PyCBitmap", "GetBitmapBits", "(self, asString: bool = False) -> bytes",
        [](nb::handle self, nb::handle as_string) -> nb::object {
            const auto &b = self_as<BitmapObject>(self, "PyCBitmap", "GetBitmapBits");
            // The truth test runs before the bits are fetched, so an argument whose truth test
            // raises fails before any bitmap read. A true value returns the bytes as is. A false
            // one returns a tuple of ints, so b"\x01\xff" becomes (1, 255).
            const bool as_bytes = truth(as_string);
            nb::bytes bits = platform::get_bitmap_bits(bitmap_handle(b));
            if (as_bytes)
                return bits;
            return nb::module_::import_("builtins").attr("tuple")(bits);
        },
        arg("asString") = false);
    // Unlike the other bitmap methods this one does not go through bitmap_handle, so an uncreated
    // bitmap returns 0 instead of raising.
    method(bitmap, "PyCBitmap", "GetHandle", "(self) -> int",
           [](nb::handle self) { return self_as<BitmapObject>(self, "PyCBitmap", "GetHandle").handle; });
}

}  // namespace

// These module names are given to each function's description as the module it belongs to.
constexpr const char *gui = "deskwand.win32gui";
constexpr const char *wapi = "deskwand.win32api";

// Each call builds a fresh module object.
nb::object make_win32gui() {
    nb::object m = new_module(gui, "Window and GDI calls of user32 and gdi32.");
    // The same error type is placed on win32gui, win32api and win32ui, so one except clause
    // catches failures from any of them.
    m.attr("error") = platform::win_error_type();
    m.attr("ShowWindow") = submodule_function(
        gui, "ShowWindow", "(hwnd: object, cmd: int) -> int", nullptr,
        [](nb::handle hwnd, nb::handle cmd) {
            // hwnd is converted before cmd, so a bad handle is the first error reported.
            // show_window's bool comes back as 0 or 1.
            Handle target = to_handle(hwnd);
            return static_cast<int>(platform::show_window(target, platform::c_int(cmd)));
        },
        arg("hwnd"), arg("cmd"));
    m.attr("SetWindowPos") = submodule_function(
        gui, "SetWindowPos",
        "(hwnd: object, insert_after: object, x: int, y: int, cx: int, cy: int, flags: int) -> None", nullptr,
        [](nb::handle hwnd, nb::handle after, nb::handle x, nb::handle y, nb::handle cx, nb::handle cy,
           nb::handle flags) {
            // Each argument is converted in parameter order before SetWindowPos runs. flags goes
            // through c_uint, so a negative flag word passes as its two's complement.
            Handle target = to_handle(hwnd), insert_after = to_handle(after);
            int px = platform::c_int(x), py = platform::c_int(y), w = platform::c_int(cx), h = platform::c_int(cy);
            platform::set_window_pos(target, insert_after, px, py, w, h, platform::c_uint(flags));
        },
        arg("hwnd"), arg("insert_after"), arg("x"), arg("y"), arg("cx"), arg("cy"), arg("flags"));
    m.attr("ScreenToClient") = submodule_function(
        gui, "ScreenToClient", "(hwnd: object, point) -> tuple[int, int]", nullptr,
        [](nb::handle hwnd, nb::handle point) {
            Handle target = to_handle(hwnd);
            // point_arg accepts any iterable of two ints, so [5, 7] works as well as (5, 7). The
            // converted point is returned as a tuple.
            auto [x, y] = point_arg(point, "point");
            platform::Point p = platform::screen_to_client(target, platform::Point{x, y});
            return nb::make_tuple(p.x, p.y);
        },
        arg("hwnd"), arg("point"));
    m.attr("GetWindowRect") = submodule_function(
        gui, "GetWindowRect", "(hwnd: object) -> tuple[int, int, int, int]", nullptr,
        [](nb::handle hwnd) {
            // get_window_rect raises the module error on failure, so a returned tuple is always
            // the one Windows filled in.
            platform::Rect r = platform::get_window_rect(to_handle(hwnd));
            return nb::make_tuple(r.left, r.top, r.right, r.bottom);
        },
        arg("hwnd"));
    // Returns the DC handle as an int. The caller hands it back through ReleaseDC with the same
    // window.
    m.attr("GetWindowDC") = submodule_function(
        gui, "GetWindowDC", "(hwnd: object) -> int", nullptr,
        [](nb::handle hwnd) { return platform::get_window_dc(to_handle(hwnd)); }, arg("hwnd"));
    m.attr("ReleaseDC") = submodule_function(
        gui, "ReleaseDC", "(hwnd: object, dc: object) -> int", nullptr,
        [](nb::handle hwnd, nb::handle dc) {
            Handle target = to_handle(hwnd);
            return platform::release_dc(target, to_handle(dc));
        },
        arg("hwnd"), arg("dc"));
    m.attr("DeleteObject") = submodule_function(
        gui, "DeleteObject", "(handle: object) -> None", nullptr,
        [](nb::handle object) { platform::delete_object(to_handle(object)); }, arg("handle"));
    // Calls through api() without the error checks of the other calls: the result is returned as
    // Windows gives it.
    m.attr("GetParent") = submodule_function(
        gui, "GetParent", "(hwnd: object) -> int", nullptr,
        [](nb::handle hwnd) { return api().GetParent(to_handle(hwnd)); }, arg("hwnd"));
    return m;
}

nb::object make_win32api() {
    nb::object m = new_module(wapi, "Input, message and utility calls of user32 and kernel32.");
    m.attr("error") = platform::win_error_type();
    m.attr("SetCursorPos") = submodule_function(
        wapi, "SetCursorPos", "(point) -> None", nullptr,
        [](nb::handle point) {
            // point_arg raises TypeError before the cursor moves. set_cursor_pos raises the module
            // error if Windows refuses.
            auto [x, y] = point_arg(point, "point");
            platform::set_cursor_pos(x, y);
        },
        arg("point"));
    m.attr("GetCursorPos") = submodule_function(wapi, "GetCursorPos", "() -> tuple[int, int]", nullptr, [] {
        platform::Point p = platform::get_cursor_pos();
        return nb::make_tuple(p.x, p.y);
    });
    m.attr("mouse_event") = submodule_function(
        wapi, "mouse_event", "(flags: int, dx: int, dy: int, data: int = 0, extra: object = 0) -> None", nullptr,
        // DWORD arguments arrive as host ints: a negative wheel amount is its two's complement.
        [](nb::handle flags, nb::handle dx, nb::handle dy, nb::handle data, nb::handle extra) {
            // Example: data = -120 passes c_uint as 2**32 - 120 = 4294967176. extra is converted
            // pointer-sized through to_handle.
            unsigned f = platform::c_uint(flags);
            int x = platform::c_int(dx), y = platform::c_int(dy);
            unsigned d = platform::c_uint(data);
            api().mouse_event(f, x, y, d, static_cast<std::uintptr_t>(to_handle(extra)));
        },
        arg("flags"), arg("dx"), arg("dy"), arg("data") = 0, arg("extra") = 0);
    m.attr("keybd_event") = submodule_function(
        wapi, "keybd_event", "(vk: int, scan: int, flags: int = 0, extra: object = 0) -> None", nullptr,
        [](nb::handle vk, nb::handle scan, nb::handle flags, nb::handle extra) {
            // Both codes must lie in 0 .. 255: vk = 256 raises OverflowError before any key event
            // is sent.
            std::uint8_t key = platform::c_byte(vk), code = platform::c_byte(scan);
            unsigned f = platform::c_uint(flags);
            api().keybd_event(key, code, f, static_cast<std::uintptr_t>(to_handle(extra)));
        },
        arg("vk"), arg("scan"), arg("flags") = 0, arg("extra") = 0);
    // vk goes through c_int, so 2**31 raises OverflowError. The Windows result is returned as an
    // int.
    m.attr("GetAsyncKeyState") = submodule_function(
        wapi, "GetAsyncKeyState", "(vk: int) -> int", nullptr,
        [](nb::handle vk) { return static_cast<int>(api().GetAsyncKeyState(platform::c_int(vk))); }, arg("vk"));
    m.attr("SendMessage") = submodule_function(
        wapi, "SendMessage", "(hwnd: object, msg: int, wparam: object = 0, lparam: object = 0) -> int", nullptr,
        [](nb::handle hwnd, nb::handle msg, nb::handle wparam, nb::handle lparam) {
            Handle target = to_handle(hwnd);
            unsigned message = platform::c_uint(msg);
            MessageParam w(wparam), l(lparam);
            // This is the unbounded send, with the GIL released while it waits. w and l are
            // destroyed only when the lambda returns, after the window has answered.
            return platform::send_message(target, message, w.wparam(), l.lparam());
        },
        arg("hwnd"), arg("msg"), arg("wparam") = 0, arg("lparam") = 0);
    m.attr("PostMessage") = submodule_function(
        wapi, "PostMessage", "(hwnd: object, msg: int, wparam: object = 0, lparam: object = 0) -> None", nullptr,
        [](nb::handle hwnd, nb::handle msg, nb::handle wparam, nb::handle lparam) {
            Handle target = to_handle(hwnd);
            unsigned message = platform::c_uint(msg);
            MessageParam w(wparam), l(lparam);
            // post_message_checked raises the module error when the post fails. Otherwise this
            // returns None.
            platform::post_message_checked(target, message, w.wparam(), l.lparam());
        },
        arg("hwnd"), arg("msg"), arg("wparam") = 0, arg("lparam") = 0);
    m.attr("MAKELONG") = submodule_function(
        wapi, "MAKELONG", "(low: int, high: int) -> int", nullptr,
        [](nb::handle low, nb::handle high) {
            // Both words must fit a C int. makelong then packs them, so MAKELONG(10, 20) is 20 *
            // 65536 + 10 = 1310730.
            int lo = platform::c_int(low);
            return platform::makelong(lo, platform::c_int(high));
        },
        arg("low"), arg("high"));
    // Returns the error code api() reports. The same call backs kernel32.GetLastError.
    m.attr("GetLastError") =
        submodule_function(wapi, "GetLastError", "() -> int", nullptr, [] { return api().last_error(); });
    return m;
}

nb::object make_win32con() {
    nb::object m = new_module("deskwand.win32con", "Windows message, flag, style and key numbers.");
    // The named numbers are set first and the virtual keys after them. A key whose name matched an
    // earlier attribute would overwrite it.
    for (const platform::NamedConstant &constant : win32con_constants)
        m.attr(constant.name) = constant.value;
    // Virtual-key codes that the Windows SDK names, after the other numbers.
    for (const platform::VirtualKey &key : platform::virtual_keys)
        m.attr(nb::str(key.name.data(), key.name.size())) = key.code;
    return m;
}

nb::object make_win32ui() {
    nb::object m = new_module("deskwand.win32ui", "Device-context and bitmap objects over gdi32.");
    m.attr("error") = platform::win_error_type();

    // The types are registered once per process; a second initialisation (after a failed
    // import) reuses them. The references are kept for the life of the process.
    static PyObject *dc_type = nullptr;
    static PyObject *bitmap_type = nullptr;
    // On a repeat initialisation the type objects saved earlier are put on the new module.
    // Instances made before then still pass the isinstance checks of every later module.
    if (dc_type == nullptr) {
        define_win32ui_types(m);
        dc_type = nb::object(m.attr("PyCDC")).release().ptr();
        bitmap_type = nb::object(m.attr("PyCBitmap")).release().ptr();
    } else {
        m.attr("PyCDC") = nb::handle(dc_type);
        m.attr("PyCBitmap") = nb::handle(bitmap_type);
    }

    m.attr("CreateDCFromHandle") = submodule_function(
        "deskwand.win32ui", "CreateDCFromHandle", "(hdc: object) -> 'PyCDC'", nullptr,
        [](nb::handle hdc) {
            Handle handle = to_handle(hdc);
            // Only 0 is refused, with the invalid-handle Windows error. Any other integer is
            // wrapped as given, without asking Windows.
            if (handle == 0)
                platform::raise_win_error("CreateDCFromHandle", platform::winerror::invalid_handle);
            return nb::cast(DeviceContextObject{handle});
        },
        arg("hdc"));
    // The new bitmap has handle 0. CreateCompatibleBitmap must succeed before SelectObject,
    // GetInfo or GetBitmapBits accept it.
    m.attr("CreateBitmap") = submodule_function("deskwand.win32ui", "CreateBitmap", "() -> 'PyCBitmap'", nullptr,
                                                [] { return nb::cast(BitmapObject{}); });
    return m;
}

namespace {

using platform::CtypesArg;
// Shorthand for arguments converted pointer-sized: handles, addresses and message parameters.
constexpr auto pointer = CtypesArg::Width::pointer;

nb::object make_kernel32() {
    constexpr const char *k32 = "deskwand.kernel32";
    nb::object m = new_module(k32, "kernel32 functions called with plain integers, as through ctypes.");
    m.attr("GlobalAlloc") = submodule_function(
        k32, "GlobalAlloc", "(flags: int, bytes: int, /) -> int", nullptr,
        [](nb::handle flags, nb::handle bytes) {
            // The positions 1 and 2 number the arguments in any ArgumentError. The byte count is
            // cut to its low 32 bits before widening to size_t.
            CtypesArg f(flags, 1), n(bytes, 2);
            return api().GlobalAlloc(static_cast<unsigned>(f.value()),
                                     static_cast<std::size_t>(static_cast<std::uint32_t>(n.value())));
        },
        arg(), arg());
    m.attr("GlobalLock") = submodule_function(
        k32, "GlobalLock", "(memory: object, /) -> int", nullptr,
        [](nb::handle memory) {
            CtypesArg h(memory, 1, pointer);
            // The locked address comes back as an unsigned integer, usable as wcsncpy's
            // destination.
            return reinterpret_cast<std::uintptr_t>(api().GlobalLock(static_cast<Handle>(h.value())));
        },
        arg());
    m.attr("GlobalUnlock") = submodule_function(
        k32, "GlobalUnlock", "(memory: object, /) -> int", nullptr,
        [](nb::handle memory) {
            CtypesArg h(memory, 1, pointer);
            // The Windows result is returned as a plain int, without error checks.
            return static_cast<int>(api().GlobalUnlock(static_cast<Handle>(h.value())));
        },
        arg());
    m.attr("GlobalSize") = submodule_function(
        k32, "GlobalSize", "(memory: object, /) -> int", nullptr,
        [](nb::handle memory) {
            CtypesArg h(memory, 1, pointer);
            // Returns GlobalSize's result unexamined.
            return api().GlobalSize(static_cast<Handle>(h.value()));
        },
        arg());
    m.attr("GetLastError") =
        submodule_function(k32, "GetLastError", "() -> int", nullptr, [] { return api().last_error(); });
    return m;
}

nb::object make_msvcrt() {
    constexpr const char *crt = "deskwand.msvcrt";
    nb::object m = new_module(crt, "C runtime string functions on UTF-16 (wchar_t) memory.");
    // wcsncpy(dest, src, count): copies at most `count` units of the zero-terminated `src` (a str or
    // an address) to the address `dest`, stopping after the first zero unit and filling the rest
    // of the `count` units with zeros; returns `dest`.
    m.attr("wcsncpy") = submodule_function(
        crt, "wcsncpy", "(dest: object, src: object, count: int, /) -> int", nullptr,
        [](nb::handle dest_arg, nb::handle src_arg, nb::handle count_arg) {
            // The destination is memory of the caller's (GlobalLock's address), never a copy.
            if (PyUnicode_Check(dest_arg.ptr()))
                raise(PyExc_TypeError, "wcsncpy: the destination must be an address (int), not str");
            // All three arguments are converted before anything is read or written, so a
            // conversion error leaves the destination untouched. When src is a str, s owns the
            // UTF-16 copy whose address p takes, and keeps it alive until the function returns.
            CtypesArg d(dest_arg, 1, pointer), s(src_arg, 2, pointer), c(count_arg, 3);
            auto dest = static_cast<std::uintptr_t>(d.value());
            // The count is cut to its low 32 bits before widening to size_t.
            auto count = static_cast<std::size_t>(static_cast<std::uint32_t>(c.value()));
            if (dest == 0)
                raise(PyExc_ValueError, "wcsncpy: NULL destination");
            const auto *p = reinterpret_cast<const char16_t *>(static_cast<std::uintptr_t>(s.value()));
            if (p == nullptr)
                raise(PyExc_ValueError, "wcsncpy: NULL source");
            // The source units are all read into a local string before any destination unit is
            // written. Reading stops at count units or at the first zero unit, whichever comes
            // first.
            std::u16string source;
            for (std::size_t i = 0; i < count && p[i] != 0; ++i)
                source.push_back(p[i]);
            auto *out = reinterpret_cast<char16_t *>(dest);
            std::size_t i = 0;
            // Example: src "ab" with count 5 writes a, b, 0, 0, 0. Src "abcdef" with count 3
            // writes a, b, c and no terminating zero.
            for (; i < count && i < source.size(); ++i)
                out[i] = source[i];
            for (; i < count; ++i)
                out[i] = 0;
            // Returns the destination address as an int, as the C function returns dest.
            return dest;
        },
        arg(), arg(), arg());
    return m;
}

}  // namespace

// ctypes-like: plain integers in and out; Windows failures come back as results, never raised.
nb::object make_user32() {
    constexpr const char *u32 = "deskwand.user32";
    nb::object m = new_module(u32, "user32 functions called with plain integers, as through ctypes.");
    // The handle goes through CtypesArg pointer-sized, so None gives a NULL handle. `position`
    // numbers the argument in any ArgumentError.
    auto handle_of = [](nb::handle value, int position) {
        return static_cast<Handle>(CtypesArg(value, position, pointer).value());
    };
    // The Windows result is returned as an int, without error checks.
    m.attr("SetProcessDPIAware") = submodule_function(u32, "SetProcessDPIAware", "() -> int", nullptr,
                                                      [] { return static_cast<int>(api().SetProcessDPIAware()); });
    m.attr("GetSystemMetrics") = submodule_function(
        u32, "GetSystemMetrics", "(arg: int, /) -> int", nullptr,
        [](nb::handle index) { return api().GetSystemMetrics(static_cast<int>(CtypesArg(index, 1).value())); }, arg());
    m.attr("GetParent") = submodule_function(
        u32, "GetParent", "(arg: object, /) -> int", nullptr,
        [handle_of](nb::handle hwnd) { return api().GetParent(handle_of(hwnd, 1)); }, arg());
    m.attr("GetWindowLongW") = submodule_function(
        u32, "GetWindowLongW", "(arg0: object, arg1: int, /) -> int", nullptr,
        [handle_of](nb::handle hwnd, nb::handle index) {
            Handle target = handle_of(hwnd, 1);
            // The window is converted before the index, so a bad handle is reported as argument 1.
            return api().GetWindowLongW(target, static_cast<int>(CtypesArg(index, 2).value()));
        },
        arg(), arg());
    m.attr("SetWindowLongW") = submodule_function(
        u32, "SetWindowLongW", "(arg0: object, arg1: int, arg2: int, /) -> int", nullptr,
        [handle_of](nb::handle hwnd, nb::handle index, nb::handle value) {
            Handle target = handle_of(hwnd, 1);
            // The index and value are converted as C ints. The value keeps its low 32 bits as a
            // signed number before widening to long.
            CtypesArg i(index, 2), v(value, 3);
            return api().SetWindowLongW(target, static_cast<int>(i.value()),
                                        static_cast<long>(static_cast<std::int32_t>(v.value())));
        },
        arg(), arg(), arg());
    m.attr("PostMessageW") = submodule_function(
        u32, "PostMessageW", "(arg0: object, arg1: int, arg2: object, arg3: object, /) -> int", nullptr,
        [handle_of](nb::handle hwnd, nb::handle msg, nb::handle wparam, nb::handle lparam) {
            Handle target = handle_of(hwnd, 1);
            // msg is converted at C int width. wparam and lparam are pointer-sized, so a str there
            // passes the address of a copy that lives until this call returns.
            CtypesArg m(msg, 2), w(wparam, 3, pointer), l(lparam, 4, pointer);
            return static_cast<int>(api().PostMessageW(target, static_cast<unsigned>(m.value()),
                                                       static_cast<WParam>(w.value()), static_cast<LParam>(l.value())));
        },
        arg(), arg(), arg(), arg());
    m.attr("SendMessageW") = submodule_function(
        u32, "SendMessageW", "(arg0: object, arg1: int, arg2: object, arg3: object, /) -> int", nullptr,
        [handle_of](nb::handle hwnd, nb::handle msg, nb::handle wparam, nb::handle lparam) {
            Handle target = handle_of(hwnd, 1);
            CtypesArg m(msg, 2), w(wparam, 3, pointer), l(lparam, 4, pointer);
            // This goes through platform::send_message, which releases the GIL while it waits and
            // sets no time bound. The answer is returned unexamined.
            return platform::send_message(target, static_cast<unsigned>(m.value()), static_cast<WParam>(w.value()),
                                          static_cast<LParam>(l.value()));
        },
        arg(), arg(), arg(), arg());
    m.attr("PrintWindow") = submodule_function(
        u32, "PrintWindow", "(arg0: object, arg1: object, arg2: int, /) -> int", nullptr,
        [handle_of](nb::handle hwnd, nb::handle dc, nb::handle flags) {
            Handle target = handle_of(hwnd, 1), context = handle_of(dc, 2);
            // print_window releases the GIL while the window paints. Its bool comes back as 0 or
            // 1.
            return static_cast<int>(
                platform::print_window(target, context, static_cast<unsigned>(CtypesArg(flags, 3).value())));
        },
        arg(), arg(), arg());
    m.attr("OpenClipboard") = submodule_function(
        u32, "OpenClipboard", "(arg: object, /) -> int", nullptr,
        [handle_of](nb::handle owner) { return static_cast<int>(api().OpenClipboard(handle_of(owner, 1))); }, arg());
    m.attr("EmptyClipboard") = submodule_function(u32, "EmptyClipboard", "() -> int", nullptr,
                                                  [] { return static_cast<int>(api().EmptyClipboard()); });
    m.attr("SetClipboardData") = submodule_function(
        u32, "SetClipboardData", "(arg0: int, arg1: object, /) -> int", nullptr,
        [handle_of](nb::handle format, nb::handle memory) {
            CtypesArg f(format, 1);
            // The format is argument 1 and the memory handle argument 2, matching the
            // ArgumentError positions. The handle Windows returns comes back as an int.
            return api().SetClipboardData(static_cast<unsigned>(f.value()), handle_of(memory, 2));
        },
        arg(), arg());
    m.attr("CloseClipboard") = submodule_function(u32, "CloseClipboard", "() -> int", nullptr,
                                                  [] { return static_cast<int>(api().CloseClipboard()); });

    // Their kernel32 and msvcrt counterparts are no module attributes; scripts and tests reach
    // them with `from deskwand import kernel32, msvcrt` (an import falls back to sys.modules).
    nb::object modules = nb::module_::import_("sys").attr("modules");
    // Each call to make_user32 builds new kernel32 and msvcrt modules. They replace any earlier
    // entries under these keys in sys.modules.
    modules["deskwand.kernel32"] = make_kernel32();
    modules["deskwand.msvcrt"] = make_msvcrt();
    return m;
}

}  // namespace deskwand
