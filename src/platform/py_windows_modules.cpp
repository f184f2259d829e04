// The objects bound as win32gui, win32api, win32con, win32ui and user32: the Windows calls under their host shapes.
#include <string>
#include <utility>
#include <vector>

#include <nanobind/stl/string.h>

#include "module/subsystems.hpp"
#include "platform/calls.hpp"
#include "platform/win_constants.hpp"
#include "platform/win_error.hpp"

namespace deskwand {

namespace {

using platform::Handle;
using platform::LParam;
using platform::WParam;
using platform::api;
using platform::to_handle;
using nb::arg;

// Every module here is a plain types.ModuleType built at run time with its name and docstring. The
// make_* functions fill in its attributes.
nb::object new_module(const char *name, const char *doc) {
    return nb::module_::import_("types").attr("ModuleType")(name, doc);
}

// A pair given as any two-item sequence, as the host's (x, y) arguments are.
std::pair<long, long> point_arg(nb::handle value, const char *what) {
    // PySequence_Tuple accepts any sequence, such as a list or a tuple, and steal takes ownership
    // of the new tuple. For a non-sequence it returns null with an exception set.
    nb::object items = nb::steal(PySequence_Tuple(value.ptr()));
    // Both failures become one TypeError, for example "point must be a tuple of 2 integers".
    // PyErr_Clear drops the error that PySequence_Tuple may have left pending.
    if (!items.is_valid() || PyTuple_GET_SIZE(items.ptr()) != 2) {
        PyErr_Clear();
        throw nb::type_error((std::string(what) + " must be a tuple of 2 integers").c_str());
    }
    // GET_ITEM borrows from items, which stays alive until the return, and each item goes through
    // platform::to_long.
    return {platform::to_long(PyTuple_GET_ITEM(items.ptr(), 0)), platform::to_long(PyTuple_GET_ITEM(items.ptr(), 1))};
}

// A message parameter as the host passes it: an integer (two's complement, 64 bits), None, a
// str (passed as the address of a zero-terminated UTF-16 copy, for WM_SETTEXT), or a writable
// buffer (passed as its address, for WM_GETTEXT). The copy and the buffer live as long as this.
class MessageParam {
public:
    // Checked in order: None, int, str, then any object with a writable buffer. Anything else
    // raises the error from PyObject_GetBuffer. With None, bits_ stays 0.
    explicit MessageParam(nb::handle value) {
        if (value.is_none())
            return;
        if (PyLong_Check(value.ptr())) {
            // The mask keeps the low 64 bits, so negatives wrap: -1 becomes all ones and -2
            // becomes 0xFFFFFFFFFFFFFFFE. Because an all-ones result is also the error signal,
            // PyErr_Occurred separates a real -1 from a failed conversion.
            unsigned long long bits = PyLong_AsUnsignedLongLongMask(value.ptr());
            if (bits == static_cast<unsigned long long>(-1) && PyErr_Occurred())
                throw nb::python_error();
            bits_ = bits;
            return;
        }
        if (PyUnicode_Check(value.ptr())) {
            // Little-endian UTF-16 with no byte order mark; surrogatepass lets lone surrogates
            // through as code units instead of raising.
            nb::object encoded = nb::steal(PyUnicode_AsEncodedString(value.ptr(), "utf-16-le", "surrogatepass"));
            if (!encoded.is_valid())
                throw nb::python_error();
            const auto *data = reinterpret_cast<const char16_t *>(PyBytes_AS_STRING(encoded.ptr()));
            // The byte count halved gives code units, so "abc" encodes to 6 bytes and 3 units.
            // std::u16string keeps a zero after them, so c_str() is zero-terminated.
            text_.assign(data, static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())) / 2);
            // The address stays valid while this object lives and text_ is unchanged.
            bits_ = reinterpret_cast<std::uintptr_t>(text_.c_str());
            return;
        }
        // PyBUF_WRITABLE refuses read-only objects such as bytes, so a message like WM_GETTEXT can
        // write into the memory.
        if (PyObject_GetBuffer(value.ptr(), &view_, PyBUF_WRITABLE) != 0)
            throw nb::python_error();
        // Tells the destructor to release the view exactly once. Copying is deleted, so no second
        // holder can release it again.
        has_view_ = true;
        bits_ = reinterpret_cast<std::uintptr_t>(view_.buf);
    }
    ~MessageParam() {
        if (has_view_)
            PyBuffer_Release(&view_);
    }
    MessageParam(const MessageParam &) = delete;
    MessageParam &operator=(const MessageParam &) = delete;

    // The same 64 bits serve as either parameter; only the type they are cast to differs.
    WParam wparam() const { return static_cast<WParam>(bits_); }
    LParam lparam() const { return static_cast<LParam>(bits_); }

private:
    unsigned long long bits_ = 0;
    std::u16string text_;
    Py_buffer view_{};
    bool has_view_ = false;
};

// ---------------------------------------------------------------- win32ui objects

// A device-context object (the host's PyCDC) over a DC handle.
struct DeviceContextObject {
    // Set to 0 by DeleteDC.
    Handle hdc = 0;
};

// A bitmap object (the host's PyCBitmap); it has a handle once CreateCompatibleBitmap made one.
struct BitmapObject {
    // Stays 0 until CreateCompatibleBitmap stores the handle gdi32 returned.
    Handle handle = 0;
};

// Guards every method that needs the GDI handle, raising ValueError before a bitmap that was never
// made reaches gdi32.
Handle bitmap_handle(const BitmapObject &bitmap) {
    if (bitmap.handle == 0)
        throw nb::value_error("the bitmap has not been created (call CreateCompatibleBitmap first)");
    return bitmap.handle;
}

// ---------------------------------------------------------------- the modules

const std::pair<const char *, long> win32con_constants[] = {
    {"WM_SETTEXT", platform::WM_SETTEXT}, {"WM_GETTEXT", platform::WM_GETTEXT},
    {"WM_GETTEXTLENGTH", platform::WM_GETTEXTLENGTH}, {"WM_KEYDOWN", platform::WM_KEYDOWN},
    {"WM_KEYUP", platform::WM_KEYUP}, {"WM_CHAR", platform::WM_CHAR}, {"WM_MOUSEMOVE", platform::WM_MOUSEMOVE},
    {"WM_LBUTTONDOWN", platform::WM_LBUTTONDOWN}, {"WM_LBUTTONUP", platform::WM_LBUTTONUP},
    {"WM_LBUTTONDBLCLK", platform::WM_LBUTTONDBLCLK}, {"WM_RBUTTONDOWN", platform::WM_RBUTTONDOWN},
    {"WM_RBUTTONUP", platform::WM_RBUTTONUP}, {"WM_MBUTTONDOWN", platform::WM_MBUTTONDOWN},
    {"WM_MBUTTONUP", platform::WM_MBUTTONUP}, {"WM_MOUSEWHEEL", platform::WM_MOUSEWHEEL},
    {"MK_LBUTTON", platform::MK_LBUTTON}, {"MK_RBUTTON", platform::MK_RBUTTON}, {"MK_MBUTTON", platform::MK_MBUTTON},
    {"MOUSEEVENTF_MOVE", platform::MOUSEEVENTF_MOVE}, {"MOUSEEVENTF_LEFTDOWN", platform::MOUSEEVENTF_LEFTDOWN},
    {"MOUSEEVENTF_LEFTUP", platform::MOUSEEVENTF_LEFTUP}, {"MOUSEEVENTF_RIGHTDOWN", platform::MOUSEEVENTF_RIGHTDOWN},
    {"MOUSEEVENTF_RIGHTUP", platform::MOUSEEVENTF_RIGHTUP},
    {"MOUSEEVENTF_MIDDLEDOWN", platform::MOUSEEVENTF_MIDDLEDOWN},
    {"MOUSEEVENTF_MIDDLEUP", platform::MOUSEEVENTF_MIDDLEUP}, {"MOUSEEVENTF_WHEEL", platform::MOUSEEVENTF_WHEEL},
    {"MOUSEEVENTF_ABSOLUTE", platform::MOUSEEVENTF_ABSOLUTE}, {"KEYEVENTF_KEYUP", platform::KEYEVENTF_KEYUP},
    {"SW_HIDE", platform::SW_HIDE}, {"SW_SHOWNORMAL", platform::SW_SHOWNORMAL}, {"SW_NORMAL", 1},
    {"SW_SHOWMINIMIZED", platform::SW_SHOWMINIMIZED}, {"SW_SHOWMAXIMIZED", platform::SW_SHOWMAXIMIZED},
    {"SW_MAXIMIZE", 3}, {"SW_SHOWNOACTIVATE", 4}, {"SW_SHOW", 5}, {"SW_MINIMIZE", platform::SW_MINIMIZE},
    {"SW_SHOWMINNOACTIVE", 7}, {"SW_SHOWNA", 8}, {"SW_RESTORE", platform::SW_RESTORE}, {"SW_SHOWDEFAULT", 10},
    {"HWND_TOP", platform::HWND_TOP}, {"HWND_BOTTOM", platform::HWND_BOTTOM},
    {"HWND_TOPMOST", platform::HWND_TOPMOST}, {"HWND_NOTOPMOST", platform::HWND_NOTOPMOST},
    {"SWP_NOSIZE", platform::SWP_NOSIZE}, {"SWP_NOMOVE", platform::SWP_NOMOVE},
    {"SWP_NOZORDER", platform::SWP_NOZORDER}, {"SWP_NOACTIVATE", platform::SWP_NOACTIVATE},
    {"SWP_SHOWWINDOW", 0x40}, {"SWP_HIDEWINDOW", 0x80},
    {"GWL_STYLE", -16}, {"GWL_EXSTYLE", platform::GWL_EXSTYLE}, {"WS_EX_TOPMOST", platform::WS_EX_TOPMOST},
    {"WS_EX_TRANSPARENT", platform::WS_EX_TRANSPARENT}, {"WS_EX_LAYERED", platform::WS_EX_LAYERED},
    {"SM_CXSCREEN", platform::SM_CXSCREEN}, {"SM_CYSCREEN", platform::SM_CYSCREEN},
    {"SM_XVIRTUALSCREEN", platform::SM_XVIRTUALSCREEN}, {"SM_YVIRTUALSCREEN", platform::SM_YVIRTUALSCREEN},
    {"SM_CXVIRTUALSCREEN", platform::SM_CXVIRTUALSCREEN}, {"SM_CYVIRTUALSCREEN", platform::SM_CYVIRTUALSCREEN},
    {"SM_CMONITORS", platform::SM_CMONITORS}, {"CF_UNICODETEXT", platform::CF_UNICODETEXT},
    {"GMEM_FIXED", platform::GMEM_FIXED}, {"GMEM_MOVEABLE", 0x2},
    // Virtual-key codes that the Windows SDK names.
    {"VK_LBUTTON", 1}, {"VK_RBUTTON", 2}, {"VK_CANCEL", 3}, {"VK_MBUTTON", 4}, {"VK_XBUTTON1", 5},
    {"VK_XBUTTON2", 6}, {"VK_BACK", 8}, {"VK_TAB", 9}, {"VK_CLEAR", 12}, {"VK_RETURN", 13}, {"VK_SHIFT", 16},
    {"VK_CONTROL", 17}, {"VK_MENU", 18}, {"VK_PAUSE", 19}, {"VK_CAPITAL", 20}, {"VK_KANA", 21},
    {"VK_HANGEUL", 21}, {"VK_HANGUL", 21}, {"VK_JUNJA", 23}, {"VK_FINAL", 24}, {"VK_HANJA", 25}, {"VK_KANJI", 25},
    {"VK_ESCAPE", 27}, {"VK_CONVERT", 28}, {"VK_NONCONVERT", 29}, {"VK_ACCEPT", 30}, {"VK_MODECHANGE", 31},
    {"VK_SPACE", 32}, {"VK_PRIOR", 33}, {"VK_NEXT", 34}, {"VK_END", 35}, {"VK_HOME", 36}, {"VK_LEFT", 37},
    {"VK_UP", 38}, {"VK_RIGHT", 39}, {"VK_DOWN", 40}, {"VK_SELECT", 41}, {"VK_PRINT", 42}, {"VK_EXECUTE", 43},
    {"VK_SNAPSHOT", 44}, {"VK_INSERT", 45}, {"VK_DELETE", 46}, {"VK_HELP", 47}, {"VK_LWIN", 91}, {"VK_RWIN", 92},
    {"VK_APPS", 93}, {"VK_SLEEP", 95}, {"VK_NUMPAD0", 96}, {"VK_NUMPAD1", 97}, {"VK_NUMPAD2", 98},
    {"VK_NUMPAD3", 99}, {"VK_NUMPAD4", 100}, {"VK_NUMPAD5", 101}, {"VK_NUMPAD6", 102}, {"VK_NUMPAD7", 103},
    {"VK_NUMPAD8", 104}, {"VK_NUMPAD9", 105}, {"VK_MULTIPLY", 106}, {"VK_ADD", 107}, {"VK_SEPARATOR", 108},
    {"VK_SUBTRACT", 109}, {"VK_DECIMAL", 110}, {"VK_DIVIDE", 111}, {"VK_F1", 112}, {"VK_F2", 113},
    {"VK_F3", 114}, {"VK_F4", 115}, {"VK_F5", 116}, {"VK_F6", 117}, {"VK_F7", 118}, {"VK_F8", 119},
    {"VK_F9", 120}, {"VK_F10", 121}, {"VK_F11", 122}, {"VK_F12", 123}, {"VK_F13", 124}, {"VK_F14", 125},
    {"VK_F15", 126}, {"VK_F16", 127}, {"VK_F17", 128}, {"VK_F18", 129}, {"VK_F19", 130}, {"VK_F20", 131},
    {"VK_F21", 132}, {"VK_F22", 133}, {"VK_F23", 134}, {"VK_F24", 135}, {"VK_NUMLOCK", 144}, {"VK_SCROLL", 145},
    {"VK_LSHIFT", 160}, {"VK_RSHIFT", 161}, {"VK_LCONTROL", 162}, {"VK_RCONTROL", 163}, {"VK_LMENU", 164},
    {"VK_RMENU", 165}, {"VK_BROWSER_BACK", 166}, {"VK_BROWSER_FORWARD", 167}, {"VK_BROWSER_REFRESH", 168},
    {"VK_BROWSER_STOP", 169}, {"VK_BROWSER_SEARCH", 170}, {"VK_BROWSER_FAVORITES", 171},
    {"VK_BROWSER_HOME", 172}, {"VK_VOLUME_MUTE", 173}, {"VK_VOLUME_DOWN", 174}, {"VK_VOLUME_UP", 175},
    {"VK_MEDIA_NEXT_TRACK", 176}, {"VK_MEDIA_PREV_TRACK", 177}, {"VK_MEDIA_STOP", 178},
    {"VK_MEDIA_PLAY_PAUSE", 179}, {"VK_LAUNCH_MAIL", 180}, {"VK_LAUNCH_MEDIA_SELECT", 181},
    {"VK_LAUNCH_APP1", 182}, {"VK_LAUNCH_APP2", 183}, {"VK_OEM_1", 186}, {"VK_OEM_PLUS", 187},
    {"VK_OEM_COMMA", 188}, {"VK_OEM_MINUS", 189}, {"VK_OEM_PERIOD", 190}, {"VK_OEM_2", 191}, {"VK_OEM_3", 192},
    {"VK_OEM_4", 219}, {"VK_OEM_5", 220}, {"VK_OEM_6", 221}, {"VK_OEM_7", 222}, {"VK_OEM_8", 223},
    {"VK_OEM_102", 226}, {"VK_PROCESSKEY", 229}, {"VK_PACKET", 231}, {"VK_ATTN", 246}, {"VK_CRSEL", 247},
    {"VK_EXSEL", 248}, {"VK_EREOF", 249}, {"VK_PLAY", 250}, {"VK_ZOOM", 251}, {"VK_NONAME", 252},
    {"VK_PA1", 253}, {"VK_OEM_CLEAR", 254},
};

// Registers both classes on m. make_win32ui runs this only on its first call and reuses the type
// objects after that.
void define_win32ui_types(nb::handle m) {
    nb::class_<DeviceContextObject>(m, "PyCDC", "A device context.")
        .def("CreateCompatibleDC",
             [](const DeviceContextObject &self) {
                 // Makes a new DC compatible with this one and returns it as a separate PyCDC
                 // object.
                 return DeviceContextObject{platform::create_compatible_dc(self.hdc)};
             })
        .def("SelectObject",
             [](const DeviceContextObject &self, const BitmapObject &bitmap) {
                 // Passes the bitmap's handle and returns whatever platform::select_object
                 // returns.
                 return platform::select_object(self.hdc, bitmap_handle(bitmap));
             },
             arg("object"))
        .def("GetSafeHdc", [](const DeviceContextObject &self) { return self.hdc; })
        .def("DeleteDC", [](DeviceContextObject &self) {
            // The handle is zeroed after deletion, so a later GetSafeHdc returns 0.
            platform::delete_dc(self.hdc);
            self.hdc = 0;
        });

    nb::class_<BitmapObject>(m, "PyCBitmap", "A bitmap.")
        .def("CreateCompatibleBitmap",
             [](BitmapObject &self, const DeviceContextObject &dc, int width, int height) {
                 // Stores the new handle in place of any handle held before.
                 self.handle = platform::create_compatible_bitmap(dc.hdc, width, height);
             },
             arg("dc"), arg("width"), arg("height"))
        .def("GetInfo",
             [](const BitmapObject &self) {
                 // Raises ValueError for a bitmap not yet created. The dict keys follow the host's
                 // BITMAP field names, with bmType fixed at 0.
                 platform::BitmapInfo info = platform::get_bitmap_info(bitmap_handle(self));
                 nb::dict d;
                 d["bmType"] = 0;
                 d["bmWidth"] = info.width;
                 d["bmHeight"] = info.height;
                 d["bmWidthBytes"] = info.width_bytes;
                 d["bmPlanes"] = info.planes;
                 d["bmBitsPixel"] = info.bits_pixel;
                 return d;
             })
        .def(
            "GetBitmapBits",
            [](const BitmapObject &self, bool as_string) -> nb::object {
                // With asString the raw bytes come back. Otherwise Python's tuple() turns them
                // into integers, so b"\x01\x02" becomes (1, 2).
                nb::bytes bits = platform::get_bitmap_bits(bitmap_handle(self));
                if (as_string)
                    return bits;
                return nb::module_::import_("builtins").attr("tuple")(bits);
            },
            arg("asString") = false)
        .def("GetHandle", [](const BitmapObject &self) { return self.handle; });
}

}  // namespace

// Each call is a named cpp_function with declared argument names, so keyword calls work. Handles
// pass through to_handle, and error is the shared Windows error type.
nb::object make_win32gui() {
    nb::object m = new_module("deskwand.win32gui", "Window and GDI calls of user32 and gdi32.");
    m.attr("error") = platform::win_error_type();
    // The platform result is returned as a host int.
    m.attr("ShowWindow") = nb::cpp_function(
        [](nb::handle hwnd, int cmd) { return static_cast<int>(platform::show_window(to_handle(hwnd), cmd)); },
        nb::name("ShowWindow"), arg("hwnd"), arg("cmd"));
    m.attr("SetWindowPos") = nb::cpp_function(
        [](nb::handle hwnd, nb::handle after, int x, int y, int cx, int cy, unsigned flags) {
            platform::set_window_pos(to_handle(hwnd), to_handle(after), x, y, cx, cy, flags);
        },
        nb::name("SetWindowPos"), arg("hwnd"), arg("insert_after"), arg("x"), arg("y"), arg("cx"), arg("cy"),
        arg("flags"));
    m.attr("ScreenToClient") = nb::cpp_function(
        [](nb::handle hwnd, nb::handle point) {
            // The point may be any two-item sequence, and the result comes back as a tuple.
            auto [x, y] = point_arg(point, "point");
            platform::Point p = platform::screen_to_client(to_handle(hwnd), platform::Point{x, y});
            return nb::make_tuple(p.x, p.y);
        },
        nb::name("ScreenToClient"), arg("hwnd"), arg("point"));
    m.attr("GetWindowRect") = nb::cpp_function(
        [](nb::handle hwnd) {
            platform::Rect r = platform::get_window_rect(to_handle(hwnd));
            // Tuple order is left, top, right, bottom, in screen coordinates as
            // platform::get_window_rect gives them.
            return nb::make_tuple(r.left, r.top, r.right, r.bottom);
        },
        nb::name("GetWindowRect"), arg("hwnd"));
    m.attr("GetWindowDC") = nb::cpp_function([](nb::handle hwnd) { return platform::get_window_dc(to_handle(hwnd)); },
                                             nb::name("GetWindowDC"), arg("hwnd"));
    m.attr("ReleaseDC") = nb::cpp_function(
        [](nb::handle hwnd, nb::handle dc) { return platform::release_dc(to_handle(hwnd), to_handle(dc)); },
        nb::name("ReleaseDC"), arg("hwnd"), arg("dc"));
    m.attr("DeleteObject") = nb::cpp_function([](nb::handle object) { platform::delete_object(to_handle(object)); },
                                              nb::name("DeleteObject"), arg("handle"));
    // The parent handle is returned exactly as the api gives it, with no error raised.
    m.attr("GetParent") = nb::cpp_function([](nb::handle hwnd) { return api().GetParent(to_handle(hwnd)); },
                                           nb::name("GetParent"), arg("hwnd"));
    return m;
}

// Input, message and utility calls. Arguments are converted to the Windows types here, before each
// platform call.
nb::object make_win32api() {
    nb::object m = new_module("deskwand.win32api", "Input, message and utility calls of user32 and kernel32.");
    m.attr("error") = platform::win_error_type();
    m.attr("SetCursorPos") = nb::cpp_function(
        [](nb::handle point) {
            auto [x, y] = point_arg(point, "point");
            // The coordinates arrive as long and are narrowed to int for the call.
            platform::set_cursor_pos(static_cast<int>(x), static_cast<int>(y));
        },
        nb::name("SetCursorPos"), arg("point"));
    m.attr("GetCursorPos") = nb::cpp_function(
        [] {
            platform::Point p = platform::get_cursor_pos();
            return nb::make_tuple(p.x, p.y);
        },
        nb::name("GetCursorPos"));
    m.attr("mouse_event") = nb::cpp_function(
        // DWORD arguments arrive as host ints: a negative wheel amount is its two's complement.
        [](std::int64_t flags, long dx, long dy, std::int64_t data, nb::handle extra) {
            // flags and data arrive as int64, so both values up to 0xFFFFFFFF and negative numbers
            // fit. The cast keeps the low 32 bits, so a wheel amount of -120 becomes 0xFFFFFF88.
            api().mouse_event(static_cast<unsigned>(flags), dx, dy, static_cast<unsigned>(data),
                              static_cast<std::uintptr_t>(to_handle(extra)));
        },
        nb::name("mouse_event"), arg("flags"), arg("dx"), arg("dy"), arg("data") = 0, arg("extra") = 0);
    m.attr("keybd_event") = nb::cpp_function(
        [](int vk, int scan, std::int64_t flags, nb::handle extra) {
            // Range checked before the uint8 casts, so a value such as 256 raises ValueError
            // instead of wrapping to 0.
            if (vk < 0 || vk > 255 || scan < 0 || scan > 255)
                throw nb::value_error("the virtual-key code and the scan code are bytes (0 to 255)");
            api().keybd_event(static_cast<std::uint8_t>(vk), static_cast<std::uint8_t>(scan), static_cast<unsigned>(flags),
                              static_cast<std::uintptr_t>(to_handle(extra)));
        },
        nb::name("keybd_event"), arg("vk"), arg("scan"), arg("flags") = 0, arg("extra") = 0);
    m.attr("GetAsyncKeyState") = nb::cpp_function([](int vk) { return static_cast<int>(api().GetAsyncKeyState(vk)); },
                                                  nb::name("GetAsyncKeyState"), arg("vk"));
    m.attr("SendMessage") = nb::cpp_function(
        [](nb::handle hwnd, unsigned msg, nb::handle wparam, nb::handle lparam) {
            Handle target = to_handle(hwnd);
            // Each MessageParam holds any text copy or buffer view it made until the lambda
            // returns, so the addresses stay valid through send_message.
            MessageParam w(wparam), l(lparam);
            return platform::send_message(target, msg, w.wparam(), l.lparam());
        },
        nb::name("SendMessage"), arg("hwnd"), arg("msg"), arg("wparam") = 0, arg("lparam") = 0);
    // Same parameter handling as SendMessage; this returns None, with Windows failures left to
    // post_message_checked.
    m.attr("PostMessage") = nb::cpp_function(
        [](nb::handle hwnd, unsigned msg, nb::handle wparam, nb::handle lparam) {
            Handle target = to_handle(hwnd);
            MessageParam w(wparam), l(lparam);
            platform::post_message_checked(target, msg, w.wparam(), l.lparam());
        },
        nb::name("PostMessage"), arg("hwnd"), arg("msg"), arg("wparam") = 0, arg("lparam") = 0);
    // Both halves arrive as int64 and are combined by platform::makelong.
    m.attr("MAKELONG") = nb::cpp_function(
        [](std::int64_t low, std::int64_t high) { return platform::makelong(low, high); }, nb::name("MAKELONG"),
        arg("low"), arg("high"));
    m.attr("GetLastError") = nb::cpp_function([] { return api().last_error(); }, nb::name("GetLastError"));
    return m;
}

// Each pair in win32con_constants becomes an int attribute of the module.
nb::object make_win32con() {
    nb::object m = new_module("deskwand.win32con", "Windows message, flag, style and key numbers.");
    for (const auto &[name, value] : win32con_constants)
        m.attr(name) = value;
    return m;
}

nb::object make_win32ui() {
    nb::object m = new_module("deskwand.win32ui", "Device-context and bitmap objects over gdi32.");
    m.attr("error") = platform::win_error_type();

    // The types are registered once per process; a second initialisation (after a failed
    // import) reuses them. The references are kept for the life of the process.
    static PyObject *dc_type = nullptr;
    static PyObject *bitmap_type = nullptr;
    // On the first call the classes are defined and a reference to each type is kept forever. A
    // later call, such as after a failed import, attaches the same type objects to the fresh
    // module instead of defining them again.
    if (dc_type == nullptr) {
        define_win32ui_types(m);
        // release() takes the reference out of nb::object so it is never decremented; the static
        // pointer keeps the type alive.
        dc_type = nb::object(m.attr("PyCDC")).release().ptr();
        bitmap_type = nb::object(m.attr("PyCBitmap")).release().ptr();
    } else {
        m.attr("PyCDC") = nb::handle(dc_type);
        m.attr("PyCBitmap") = nb::handle(bitmap_type);
    }

    m.attr("CreateDCFromHandle") = nb::cpp_function(
        [](nb::handle hdc) {
            Handle handle = to_handle(hdc);
            // A zero handle raises the Windows error with invalid_handle before any object is
            // made.
            if (handle == 0)
                platform::raise_win_error("CreateDCFromHandle", platform::winerror::invalid_handle);
            return DeviceContextObject{handle};
        },
        nb::name("CreateDCFromHandle"), arg("hdc"));
    // Returns an empty holder. GetInfo, GetBitmapBits and SelectObject raise until
    // CreateCompatibleBitmap gives it a handle.
    m.attr("CreateBitmap") = nb::cpp_function([] { return BitmapObject{}; }, nb::name("CreateBitmap"));
    return m;
}

namespace {

// No argument names are declared, so these take positional arguments only, as through ctypes.
// Results are plain integers.
nb::object make_kernel32() {
    nb::object m = new_module("deskwand.kernel32", "kernel32 functions called with plain integers, as through ctypes.");
    m.attr("GlobalAlloc") = nb::cpp_function(
        [](unsigned flags, std::size_t bytes) { return api().GlobalAlloc(flags, bytes); }, nb::name("GlobalAlloc"));
    m.attr("GlobalLock") = nb::cpp_function(
        [](nb::handle memory) { return reinterpret_cast<std::uintptr_t>(api().GlobalLock(to_handle(memory))); },
        nb::name("GlobalLock"));
    m.attr("GlobalUnlock") = nb::cpp_function(
        [](nb::handle memory) { return static_cast<int>(api().GlobalUnlock(to_handle(memory))); },
        nb::name("GlobalUnlock"));
    m.attr("GlobalSize") = nb::cpp_function([](nb::handle memory) { return api().GlobalSize(to_handle(memory)); },
                                            nb::name("GlobalSize"));
    m.attr("GetLastError") = nb::cpp_function([] { return api().last_error(); }, nb::name("GetLastError"));
    return m;
}

// Operates on raw addresses given as integers, such as the memory GlobalLock returned.
nb::object make_msvcrt() {
    nb::object m = new_module("deskwand.msvcrt", "C runtime string functions on UTF-16 (wchar_t) memory.");
    // wcsncpy(dest, src, count): copies at most `count` units of the zero-terminated `src` (a str or
    // an address) to the address `dest`, stopping after the first zero unit and filling the rest
    // of the `count` units with zeros; returns `dest`.
    m.attr("wcsncpy") = nb::cpp_function(
        [](std::uintptr_t dest, nb::handle src, std::size_t count) {
            // A zero destination raises ValueError before anything is written.
            if (dest == 0)
                throw nb::value_error("wcsncpy: NULL destination");
            std::u16string source;
            if (PyUnicode_Check(src.ptr())) {
                // A str goes through MessageParam's zero-terminated UTF-16 copy. Assigning from
                // the pointer copies up to the first zero unit, so text after an embedded zero is
                // dropped. The copy is taken before text goes out of scope.
                MessageParam text(src);
                source = reinterpret_cast<const char16_t *>(text.lparam());
            } else {
                // An integer is taken as an address. At most count units are read, stopping at a
                // zero unit.
                const auto *p = reinterpret_cast<const char16_t *>(to_handle(src));
                if (p == nullptr)
                    throw nb::value_error("wcsncpy: NULL source");
                for (std::size_t i = 0; i < count && p[i] != 0; ++i)
                    source.push_back(p[i]);
            }
            auto *out = reinterpret_cast<char16_t *>(dest);
            std::size_t i = 0;
            // Copies until count is reached, the source ends, or a zero unit appears; the next
            // loop zero-fills the rest. With count 5 and "ab", the result is a, b, 0, 0, 0. When
            // the source has count units or more, no terminating zero is written.
            for (; i < count && i < source.size() && source[i] != 0; ++i)
                out[i] = source[i];
            for (; i < count; ++i)
                out[i] = 0;
            // Returns the destination address unchanged.
            return dest;
        },
        nb::name("wcsncpy"));
    return m;
}

}  // namespace

// ctypes-like: plain integers in and out; Windows failures come back as results, never raised.
nb::object make_user32() {
    // Handles and parameters pass through to_handle as plain integers. Failures come back as
    // return values, never as raised errors.
    nb::object m = new_module("deskwand.user32", "user32 functions called with plain integers, as through ctypes.");
    using platform::Point;
    m.attr("SetProcessDPIAware") =
        nb::cpp_function([] { return static_cast<int>(api().SetProcessDPIAware()); }, nb::name("SetProcessDPIAware"));
    m.attr("GetSystemMetrics") =
        nb::cpp_function([](int index) { return api().GetSystemMetrics(index); }, nb::name("GetSystemMetrics"));
    m.attr("GetParent") =
        nb::cpp_function([](nb::handle hwnd) { return api().GetParent(to_handle(hwnd)); }, nb::name("GetParent"));
    m.attr("GetWindowLongW") = nb::cpp_function(
        [](nb::handle hwnd, int index) { return api().GetWindowLongW(to_handle(hwnd), index); },
        nb::name("GetWindowLongW"));
    m.attr("SetWindowLongW") = nb::cpp_function(
        [](nb::handle hwnd, int index, std::int64_t value) {
            // The host int is cut to its low 32 bits and read as signed. So 0xFFFFFFFF becomes -1
            // and 0x80000000 becomes -2147483648, with the bits kept.
            return api().SetWindowLongW(to_handle(hwnd), index, static_cast<long>(static_cast<std::int32_t>(value)));
        },
        nb::name("SetWindowLongW"));
    m.attr("PostMessageW") = nb::cpp_function(
        [](nb::handle hwnd, unsigned msg, nb::handle wparam, nb::handle lparam) {
            // Unlike win32api.PostMessage, the parameters go through to_handle only, with no str
            // or buffer forms. The BOOL result is returned as an int.
            return static_cast<int>(api().PostMessageW(to_handle(hwnd), msg, static_cast<WParam>(to_handle(wparam)),
                                                       static_cast<LParam>(to_handle(lparam))));
        },
        nb::name("PostMessageW"));
    m.attr("SendMessageW") = nb::cpp_function(
        [](nb::handle hwnd, unsigned msg, nb::handle wparam, nb::handle lparam) {
            // Same integer-only parameters; the result is what platform::send_message returns.
            return platform::send_message(to_handle(hwnd), msg, static_cast<WParam>(to_handle(wparam)),
                                          static_cast<LParam>(to_handle(lparam)));
        },
        nb::name("SendMessageW"));
    m.attr("PrintWindow") = nb::cpp_function(
        [](nb::handle hwnd, nb::handle dc, unsigned flags) {
            return static_cast<int>(platform::print_window(to_handle(hwnd), to_handle(dc), flags));
        },
        nb::name("PrintWindow"));
    m.attr("OpenClipboard") = nb::cpp_function(
        [](nb::handle owner) { return static_cast<int>(api().OpenClipboard(to_handle(owner))); },
        nb::name("OpenClipboard"));
    m.attr("EmptyClipboard") =
        nb::cpp_function([] { return static_cast<int>(api().EmptyClipboard()); }, nb::name("EmptyClipboard"));
    // format is a clipboard format such as CF_UNICODETEXT, and memory is a handle such as one from
    // GlobalAlloc. The call's result handle is returned unchecked.
    m.attr("SetClipboardData") = nb::cpp_function(
        [](unsigned format, nb::handle memory) { return api().SetClipboardData(format, to_handle(memory)); },
        nb::name("SetClipboardData"));
    m.attr("CloseClipboard") =
        nb::cpp_function([] { return static_cast<int>(api().CloseClipboard()); }, nb::name("CloseClipboard"));

    // Their kernel32 and msvcrt counterparts are no module attributes; scripts and tests reach
    // them with `from deskwand import kernel32, msvcrt` (an import falls back to sys.modules).
    nb::object modules = nb::module_::import_("sys").attr("modules");
    // Storing the modules in sys.modules under dotted names lets `from deskwand import kernel32`
    // find them. Each call of make_user32 replaces both entries with fresh modules.
    modules["deskwand.kernel32"] = make_kernel32();
    modules["deskwand.msvcrt"] = make_msvcrt();
    return m;
}

}  // namespace deskwand
