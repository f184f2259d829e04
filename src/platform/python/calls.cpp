// The module's Windows calls: handle conversion, GIL release around waits, errors where the host raises.
#include "platform/python/calls.hpp"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/message_names.hpp"
#include "platform/python/win_error.hpp"
#include "platform/win_constants.hpp"
#include "python/gil.hpp"
#include "python/host.hpp"
#include "python/object_text.hpp"
#include "python/raise.hpp"

namespace deskwand::platform {

// Converts a Python handle value to a Handle. Values that fit long long are cast directly. Larger
// ones are read as unsigned, so 0xFFFFFFFFFFFFFFFF keeps its bit pattern. Values below long long's
// range fail the unsigned read, which raises OverflowError.
Handle to_handle(nb::handle value) {
    if (value.is_none())
        return 0;  // None stands for NULL, as the host's Windows modules accept it
    if (!PyLong_Check(value.ptr()))
        raise_wrong_type("a window or object handle", "an int", value);
    int overflow = 0;
    long long signed_value = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow == 0) {
        // -1 is both a real handle value and the API's error signal, so only a pending exception
        // marks a failure.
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

// Returns the object's __index__ result as a new reference. This refuses floats and other
// non-integers with the host's TypeError.
nb::object as_index(nb::handle value) {
    nb::object index = nb::steal(PyNumber_Index(value.ptr()));
    if (!index.is_valid())
        throw nb::python_error();
    return index;
}

// Accepts anything with __index__, such as bool or a numpy integer. Values beyond long raise
// OverflowError from PyLong_AsLong.
long to_long(nb::handle value) {
    nb::object index = as_index(value);
    long result = PyLong_AsLong(index.ptr());
    if (result == -1 && PyErr_Occurred())
        throw nb::python_error();
    return result;
}

// Produces messages like "move() argument 2 must be int, not str". None is named literally rather
// than by its type text.
void raise_argument_type(const char *function, const std::string &which, const char *expected, nb::handle value) {
    const std::string given = value.is_none() ? "None" : type_text(value);
    raise(PyExc_TypeError, "%s() argument %s must be %s, not %s", function, which.c_str(), expected, given.c_str());
}

// PyFloat_AsDouble also takes objects with __float__ or __index__. A result of -1.0 is ambiguous,
// so only a pending exception counts as failure.
double to_double(nb::handle value) {
    double result = PyFloat_AsDouble(value.ptr());
    if (result == -1.0 && PyErr_Occurred())
        throw nb::python_error();
    return result;
}

namespace {

[[noreturn]] void raise_overflow(const char *message) { raise(PyExc_OverflowError, message); }

// An object's __index__ value as a long long, with the side it overflows that range on
// (-1 below, 1 above, 0 when it fits).
struct IndexValue {
    long long value;
    int overflow;
};

// A value past long long's range returns -1 with overflow set but no exception. That is why the
// error check tests PyErr_Occurred rather than the value alone.
IndexValue index_value(nb::handle value) {
    nb::object index = as_index(value);
    IndexValue result{0, 0};
    result.value = PyLong_AsLongLongAndOverflow(index.ptr(), &result.overflow);
    if (result.value == -1 && PyErr_Occurred())
        throw nb::python_error();
    return result;
}

// The host's integer conversion of an argument (floats refused by name, then __index__);
// values beyond long long's range come back as its ends, which every C type's range refuses.
long long integer_value(nb::handle value) {
    if (PyFloat_Check(value.ptr())) {
        raise(PyExc_TypeError, "integer argument expected, got float");
    }
    IndexValue index = index_value(value);
    // Example: 2**70 clamps to LLONG_MAX, which c_int then refuses with "greater than maximum".
    if (index.overflow > 0)
        return LLONG_MAX;
    if (index.overflow < 0)
        return LLONG_MIN;
    return index.value;
}

}  // namespace

// Returns nullopt both when the value lies outside [low, high] and when it overflows long long.
// Values that are not integers still raise, from as_index.
std::optional<long long> integer_within(nb::handle value, long long low, long long high) {
    IndexValue index = index_value(value);
    if (index.overflow != 0 || index.value < low || index.value > high)
        return std::nullopt;
    return index.value;
}

// The __index__ failure is cleared and replaced by a TypeError that names the argument. A value
// outside the 32-bit signed range raises ValueError instead of being truncated.
long screen_coordinate(nb::handle value, const char *name) {
    nb::object index = nb::steal(PyNumber_Index(value.ptr()));
    if (!index.is_valid()) {
        PyErr_Clear();
        raise_wrong_type(name, "an int", value);
    }
    std::optional<long long> v = integer_within(index, INT32_MIN, INT32_MAX);
    if (!v)
        raise(PyExc_ValueError, "%s is outside the screen's coordinate range", name);
    return static_cast<long>(*v);
}

// The accepted range is INT32_MIN..INT32_MAX, so 2147483648 raises and -2147483648 passes.
int c_int(nb::handle value) {
    long long v = integer_value(value);
    if (v > INT32_MAX)
        raise_overflow("signed integer is greater than maximum");
    if (v < INT32_MIN)
        raise_overflow("signed integer is less than minimum");
    return static_cast<int>(v);
}

// Negative values down to INT32_MIN are accepted and wrap through uint32_t, so -1 becomes
// 0xFFFFFFFF.
unsigned c_uint(nb::handle value) {
    long long v = integer_value(value);
    if (v > static_cast<long long>(UINT32_MAX))
        raise_overflow("unsigned integer is greater than maximum");
    if (v < INT32_MIN)
        raise_overflow("signed integer is less than minimum");
    return static_cast<unsigned>(static_cast<std::uint32_t>(v));
}

// Accepts only 0..255; 256 and -1 both raise OverflowError.
unsigned char c_byte(nb::handle value) {
    long long v = integer_value(value);
    if (v < 0)
        raise_overflow("unsigned byte integer is less than minimum");
    if (v > 255)
        raise_overflow("unsigned byte integer is greater than maximum");
    return static_cast<unsigned char>(v);
}

namespace {

// Builds ctypes.ArgumentError text of the form "argument 3: OverflowError: int too long to
// convert".
[[noreturn]] void raise_argument_error(int position, const char *kind, const std::string &message) {
    nb::object argument_error = nb::module_::import_("ctypes").attr("ArgumentError");
    std::string text = "argument " + std::to_string(position) + ": " + kind + ": " + message;
    raise(argument_error.ptr(), text);
}

}  // namespace

// Converts one call argument the way ctypes would. None keeps the member's initial value. Ints are
// range-checked by width. A str is accepted only for pointer width. Anything else raises
// ArgumentError with the 1-based position.
CtypesArg::CtypesArg(nb::handle value, int position, Width width) {
    if (value.is_none())
        return;
    if (PyLong_Check(value.ptr())) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (v == -1 && PyErr_Occurred())
            throw nb::python_error();
        // For pointer width, values in LLONG_MAX..ULLONG_MAX are kept as their 64-bit pattern in
        // the signed member.
        if (width == Width::pointer && overflow > 0) {
            unsigned long long u = PyLong_AsUnsignedLongLong(value.ptr());
            if (PyErr_Occurred()) {
                PyErr_Clear();
                raise_argument_error(position, "OverflowError", "int too long to convert");
            }
            value_ = static_cast<std::int64_t>(u);
            return;
        }
        // Non-pointer widths accept INT32_MIN..UINT32_MAX, covering both signed and unsigned
        // 32-bit callers.
        bool fits =
            overflow == 0 && (width == Width::pointer || (v >= INT32_MIN && v <= static_cast<long long>(UINT32_MAX)));
        if (!fits)
            raise_argument_error(position, "OverflowError", "int too long to convert");
        // For c_int, values above INT32_MAX are reinterpreted through uint32_t, so 0xFFFFFFFF is
        // stored as -1.
        value_ = width == Width::c_int
                     ? static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)))
                     : static_cast<std::int64_t>(v);
        return;
    }
    // A text passes as an address only where an address is expected: as a count or a flag its
    // address would be taken for a number (ctypes would pass it all the same).
    if (width == Width::pointer && PyUnicode_Check(value.ptr())) {
        // The passed address points into text_, so this argument object must still exist when the
        // call uses it.
        text_ = to_utf16(value);
        value_ = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(text_.c_str()));
        return;
    }
    raise_argument_error(position, "TypeError", "Don't know how to convert parameter " + std::to_string(position));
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

// Returns the previous visibility state, not success, so no error is raised here.
bool show_window(Handle hwnd, int cmd) { return api().ShowWindow(hwnd, cmd); }

bool show_window_async(Handle hwnd, int cmd) {
    ReleasedGil unlocked;  // for a window of this thread the request is carried out here and now
    return api().ShowWindowAsync(hwnd, cmd);
}

void set_window_pos(Handle hwnd, Handle insert_after, int x, int y, int cx, int cy, unsigned flags) {
    bool done = false;
    {
        ReleasedGil unlocked;  // without SWP_ASYNCWINDOWPOS another thread's window is waited for
        done = api().SetWindowPos(hwnd, insert_after, x, y, cx, cy, flags);
    }
    // The error is raised only after the scope ends, because raising a Python exception needs the
    // GIL back.
    if (!done)
        raise_last_error("SetWindowPos");
}

void set_cursor_pos(int x, int y) {
    if (!api().SetCursorPos(x, y))
        raise_last_error("SetCursorPos");
}

// The last two mouse_event arguments, data and extra info, are always passed as 0.
void mouse_event(unsigned flags, long dx, long dy) { api().mouse_event(flags, dx, dy, 0, 0); }

LParam send_message(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) {
    ReleasedGil unlocked;  // the target may take its time to handle the message
    return api().SendMessageW(hwnd, msg, wparam, lparam);
}

// Reads DESKWAND_SEND_TIMEOUT through the host's environment. If it is unset or empty, the result
// is 5 seconds. Text such as "2.5" gives 2.5. Text such as "abc", "0", "-1" or "nan" raises.
double send_timeout_seconds() {
    constexpr double default_seconds = 5.0;
    nb::object text = host_environ_get("DESKWAND_SEND_TIMEOUT");
    if (text.is_none() || nb::len(text) == 0)
        return default_seconds;
    nb::object number = nb::steal(PyFloat_FromString(text.ptr()));
    double seconds = number.is_valid() ? PyFloat_AsDouble(number.ptr()) : -1.0;
    // NaN and infinity are no bound either; a day is more than any script means.
    if (!(seconds > 0 && seconds <= 86400.0)) {
        // Clears the parse error left by PyFloat_FromString so the raised ValueError is the only
        // pending exception.
        PyErr_Clear();
        raise_wrong_value("DESKWAND_SEND_TIMEOUT", "a number of seconds above 0", text);
    }
    return seconds;
}

unsigned send_timeout_ms() {
    const double ms = send_timeout_seconds() * 1000.0;
    return ms < 1.0 ? 1u : static_cast<unsigned>(ms);
}

void raise_window_failure(const char *call, Handle hwnd, unsigned msg, bool has_msg, unsigned long code) {
    // Windows leaves the last error at 0 for a plain timeout on some versions.
    if (code == 0)
        code = winerror::timeout;
    // 32 bytes hold "window 0x" plus 16 hex digits and the terminator.
    char window[32];
    std::snprintf(window, sizeof window, "window 0x%llX", static_cast<unsigned long long>(hwnd));
    // The detail reads like "window 0x1A2B, " followed by the message's name, or just the window
    // part when has_msg is false.
    raise_win_error(call, code, has_msg ? std::string(window) + ", " + message_name(msg) : std::string(window));
}

void raise_send_failure(Handle hwnd, unsigned msg, unsigned long code) {
    raise_window_failure("SendMessageTimeout", hwnd, msg, true, code);
}

// Uses the environment-configured bound, so each call rereads DESKWAND_SEND_TIMEOUT.
LParam send_message_bounded(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) {
    return send_message_bounded(hwnd, msg, wparam, lparam, send_timeout_ms());
}

LParam send_message_bounded(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, unsigned timeout) {
    WParam answer = 0;
    LParam sent = 0;
    unsigned long code = 0;
    {
        ReleasedGil unlocked;  // the target may take its time, up to the bound
        sent = api().SendMessageTimeoutW(hwnd, msg, wparam, lparam, SMTO_NORMAL | SMTO_ABORTIFHUNG, timeout, &answer);
        // The error code is taken right after the failed call, before anything else on this thread
        // can change it.
        if (sent == 0)
            code = api().last_error();
    }
    if (sent == 0)
        raise_send_failure(hwnd, msg, code);
    // Returns the window's reply, not SendMessageTimeoutW's own success value.
    return static_cast<LParam>(answer);
}

// The end time is fixed at construction, so several sends that share one deadline split a single
// budget.
SendDeadline::SendDeadline() : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(send_timeout_ms())) {}

unsigned SendDeadline::left_ms() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
    // The floor is 1 ms, never 0. An expired deadline still gives each send a last brief chance to
    // be answered.
    return left > 0 ? static_cast<unsigned>(left) : 1u;
}

namespace {

// SendMessageTimeout(SMTO_ABORTIFHUNG) for at most `timeout_ms`, the GIL released; 0 when the
// window answered, else the error code (1460 for a timeout).
unsigned long send_within(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, unsigned timeout_ms) {
    ReleasedGil unlocked;  // the window may take up to the whole time
    WParam answer = 0;
    if (api().SendMessageTimeoutW(hwnd, msg, wparam, lparam, SMTO_NORMAL | SMTO_ABORTIFHUNG, timeout_ms, &answer))
        return 0;
    unsigned long code = api().last_error();
    return code == 0 ? winerror::timeout : code;
}

}  // namespace

// First waits at most settle_ms, or less if the deadline is nearer. Returns true if answered. On a
// timeout it runs the unsettled callback, then waits up to the rest of the deadline for the window
// to answer WM_NULL. It returns false if it answers, and raises against the original msg
// otherwise. Errors other than a timeout raise at once.
bool send_message_settled(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, const SendDeadline &deadline,
                          const std::function<void()> &unsettled) {
    const unsigned left = deadline.left_ms();
    unsigned long code = send_within(hwnd, msg, wparam, lparam, left < settle_ms ? left : settle_ms);
    if (code == 0)
        return true;
    if (code != winerror::timeout)
        raise_send_failure(hwnd, msg, code);
    if (unsettled)
        unsettled();
    code = send_within(hwnd, WM_NULL, 0, 0, deadline.left_ms());
    if (code != 0)
        raise_send_failure(hwnd, msg, code);
    return false;
}

// Raises if the window does not answer WM_NULL before the deadline. The error names msg so the
// report points at the message being waited on.
void answer_within(Handle hwnd, unsigned msg, const SendDeadline &deadline) {
    if (unsigned long code = send_within(hwnd, WM_NULL, 0, 0, deadline.left_ms()))
        raise_send_failure(hwnd, msg, code);
}

// Reports failure only through the return value. post_message_checked below raises instead.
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
    // A zero previous object is treated as failure, so this must not be used where no object was
    // selected before.
    if (previous == 0)
        raise_last_error("SelectObject");
    return previous;
}

// Returns the API's success value without raising, so callers decide how to handle a window that
// cannot print.
bool print_window(Handle hwnd, Handle dc, unsigned flags) {
    ReleasedGil unlocked;  // the window paints itself; that may take a while
    return api().PrintWindow(hwnd, dc, flags);
}

BitmapInfo get_bitmap_info(Handle bitmap) {
    BitmapInfo info;
    if (!api().GetBitmapInfo(bitmap, info))
        raise_last_error("GetObject");
    return info;
}

// The buffer size is width_bytes × height. For example, 4000 × 1000 gives 4,000,000 bytes. The
// buffer is allocated uninitialised and filled in place.
nb::bytes get_bitmap_bits(Handle bitmap) {
    BitmapInfo info = get_bitmap_info(bitmap);
    long size = info.width_bytes * info.height;
    // The bits go straight into the bytes object: captures are large.
    nb::object bytes = nb::steal(PyBytes_FromStringAndSize(nullptr, size));
    if (!bytes.is_valid())
        throw nb::python_error();
    long copied = api().GetBitmapBits(bitmap, size, PyBytes_AS_STRING(bytes.ptr()));
    // A zero-size bitmap copying zero bytes is not an error.
    if (copied == 0 && size != 0)
        raise_last_error("GetBitmapBits");
    // A short copy returns a new bytes object holding only the copied prefix, because the rest of
    // the buffer was never written.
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

namespace deskwand {

// Reads the object's hwnd attribute and converts it with to_handle, so None maps to 0 and non-int
// values raise TypeError.
platform::Handle window_handle(nb::handle win) { return platform::to_handle(win.attr("hwnd")); }

}  // namespace deskwand
