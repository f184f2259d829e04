// The module's Windows calls: handle conversion, GIL release around waits, errors where the host raises.
#include "platform/calls.hpp"

#include <cstring>
#include <string>

#include "platform/win_error.hpp"

namespace deskwand::platform {

Handle to_handle(nb::handle value) {
    if (value.is_none())
        return 0;  // None stands for NULL, as the host's Windows modules accept it
    if (!PyLong_Check(value.ptr())) {
        std::string type = nb::type_name(value.type()).c_str();
        throw nb::type_error(("a window or object handle must be an int, not '" + type + "'").c_str());
    }
    int overflow = 0;
    long long signed_value = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow == 0) {
        if (signed_value == -1 && PyErr_Occurred())
            throw nb::python_error();
        return static_cast<Handle>(signed_value);
    }
    // Handles above the signed range arrive as large unsigned values.
    unsigned long long unsigned_value = PyLong_AsUnsignedLongLong(value.ptr());
    if (PyErr_Occurred())
        throw nb::python_error();
    return static_cast<Handle>(unsigned_value);
}

long to_long(nb::handle value) {
    nb::object index = nb::steal(PyNumber_Index(value.ptr()));
    if (!index.is_valid())
        throw nb::python_error();
    long result = PyLong_AsLong(index.ptr());
    if (result == -1 && PyErr_Occurred())
        throw nb::python_error();
    return result;
}

std::u16string to_utf16(nb::handle text) {
    if (!PyUnicode_Check(text.ptr()))
        throw nb::type_error("expected a str");
    nb::object encoded = nb::steal(PyUnicode_AsEncodedString(text.ptr(), "utf-16-le", "surrogatepass"));
    if (!encoded.is_valid())
        throw nb::python_error();
    const char *data = PyBytes_AS_STRING(encoded.ptr());
    std::size_t units = static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())) / 2;
    std::u16string out(units, u'\0');
    std::memcpy(out.data(), data, units * 2);
    return out;
}

nb::str from_utf16(const std::u16string &text) {
    int little_endian = -1;
    PyObject *s = PyUnicode_DecodeUTF16(reinterpret_cast<const char *>(text.data()),
                                        static_cast<Py_ssize_t>(text.size() * 2), "surrogatepass", &little_endian);
    if (s == nullptr)
        throw nb::python_error();
    return nb::steal<nb::str>(s);
}

Rect get_window_rect(Handle hwnd) {
    Rect rect;
    if (!api().GetWindowRect(hwnd, rect))
        raise_last_error("GetWindowRect");
    return rect;
}

Point screen_to_client(Handle hwnd, Point point) {
    if (!api().ScreenToClient(hwnd, point))
        raise_last_error("ScreenToClient");
    return point;
}

bool show_window(Handle hwnd, int cmd) { return api().ShowWindow(hwnd, cmd); }

void set_window_pos(Handle hwnd, Handle insert_after, int x, int y, int cx, int cy, unsigned flags) {
    if (!api().SetWindowPos(hwnd, insert_after, x, y, cx, cy, flags))
        raise_last_error("SetWindowPos");
}

void set_cursor_pos(int x, int y) {
    if (!api().SetCursorPos(x, y))
        raise_last_error("SetCursorPos");
}

void mouse_event(unsigned flags, long dx, long dy) { api().mouse_event(flags, dx, dy, 0, 0); }

void keybd_event(std::uint8_t vk, std::uint8_t scan, unsigned flags) { api().keybd_event(vk, scan, flags, 0); }

LParam send_message(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) {
    nb::gil_scoped_release unlocked;  // the target may take its time to handle the message
    return api().SendMessageW(hwnd, msg, wparam, lparam);
}

bool post_message(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) {
    return api().PostMessageW(hwnd, msg, wparam, lparam);
}

Point get_cursor_pos() {
    Point point;
    if (!api().GetCursorPos(point))
        raise_last_error("GetCursorPos");
    return point;
}

void post_message_checked(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) {
    if (!api().PostMessageW(hwnd, msg, wparam, lparam))
        raise_last_error("PostMessage");
}

Handle get_window_dc(Handle hwnd) {
    Handle dc = api().GetWindowDC(hwnd);
    if (dc == 0)
        raise_last_error("GetWindowDC");
    return dc;
}

int release_dc(Handle hwnd, Handle dc) { return api().ReleaseDC(hwnd, dc); }

Handle create_compatible_dc(Handle dc) {
    Handle made = api().CreateCompatibleDC(dc);
    if (made == 0)
        raise_last_error("CreateCompatibleDC");
    return made;
}

Handle create_compatible_bitmap(Handle dc, int width, int height) {
    Handle made = api().CreateCompatibleBitmap(dc, width, height);
    if (made == 0)
        raise_last_error("CreateCompatibleBitmap");
    return made;
}

Handle select_object(Handle dc, Handle object) {
    Handle previous = api().SelectObject(dc, object);
    if (previous == 0)
        raise_last_error("SelectObject");
    return previous;
}

bool print_window(Handle hwnd, Handle dc, unsigned flags) {
    nb::gil_scoped_release unlocked;  // the window paints itself; that may take a while
    return api().PrintWindow(hwnd, dc, flags);
}

BitmapInfo get_bitmap_info(Handle bitmap) {
    BitmapInfo info;
    if (!api().GetBitmapInfo(bitmap, info))
        raise_last_error("GetObject");
    return info;
}

nb::bytes get_bitmap_bits(Handle bitmap) {
    BitmapInfo info = get_bitmap_info(bitmap);
    long size = info.width_bytes * info.height;
    // The bits go straight into the bytes object: captures are large.
    nb::object bytes = nb::steal(PyBytes_FromStringAndSize(nullptr, size));
    if (!bytes.is_valid())
        throw nb::python_error();
    long copied = api().GetBitmapBits(bitmap, size, PyBytes_AS_STRING(bytes.ptr()));
    if (copied == 0 && size != 0)
        raise_last_error("GetBitmapBits");
    if (copied != size)
        return nb::bytes(PyBytes_AS_STRING(bytes.ptr()), static_cast<std::size_t>(copied));
    return nb::borrow<nb::bytes>(bytes);
}

void delete_object(Handle object) {
    if (!api().DeleteObject(object))
        raise_last_error("DeleteObject");
}

void delete_dc(Handle dc) {
    if (!api().DeleteDC(dc))
        raise_last_error("DeleteDC");
}

}  // namespace deskwand::platform
