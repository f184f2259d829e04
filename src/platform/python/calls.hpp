// The Windows calls as the module makes them: host conversions, GIL handling and errors.
#pragma once

#include <nanobind/nanobind.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/win_api.hpp"
#include "platform/win_constants.hpp"
#include "python/utf16.hpp"

// Every function here runs with the GIL held on entry and returns with it held. Calls that
// may block (SendMessage, PrintWindow) release it while they wait. A failure raises the
// module's `error` (platform/python/win_error.hpp) exactly where the host's Windows modules raise
// (win32gui.GetWindowRect, ScreenToClient, SetWindowPos, win32api.SetCursorPos, the win32ui
// device-context and bitmap calls); elsewhere the Windows result is returned unexamined.
namespace deskwand::platform {

namespace nb = nanobind;

// Converts a host integer (any int, negative handles included) to a handle; anything else
// raises the host's TypeError naming what was given.
Handle to_handle(nb::handle value);

// The host's int for an object with __index__ (an int stands for itself); anything else
// raises the host's TypeError ("'float' object cannot be interpreted as an integer").
nb::object as_index(nb::handle value);

// A host integer (or an object with __index__) as a C long; anything else raises TypeError,
// too large a value OverflowError, as the host's integer arguments do.
long to_long(nb::handle value);

// A host number (a float, or an object with __float__ or __index__) as a C double; anything
// else raises the host's TypeError ("must be real number, not str").
double to_double(nb::handle value);

// A host integer (or an object with __index__) when it lies within low .. high, std::nullopt
// when it lies outside, however far; anything else raises the host's TypeError. For the
// arguments whose range error is the module's own (process ids, coordinates).
std::optional<long long> integer_within(nb::handle value, long long low, long long high);

// A screen coordinate argument `name` (an int, or an object with __index__) as a C long: anything
// else raises TypeError "<name> must be an int, not '<type>'", a value outside the 32-bit range
// ValueError "<name> is outside the screen's coordinate range".
long screen_coordinate(nb::handle value, const char *name);

// The host argument parser's TypeError for an argument of the wrong type, "<function>()
// argument <which> must be <expected>, not <given>": `which` is a position ("1") or a quoted
// name ("'show'"); the given value is named by its type, None as "None".
[[noreturn]] void raise_argument_type(const char *function, const std::string &which, const char *expected,
                                      nb::handle value);

// Integer arguments follow one rule across the module, the host's Windows modules' own: an
// integer that does not fit the parameter's C type raises OverflowError; nothing is cut
// silently (MAKELONG then packs values that fit into its 16-bit words, as the macro does).
// A C int (coordinates, counts, MAKELONG's words, virtual-key codes): floats raise TypeError
// "integer argument expected, got float", other non-integers the host's TypeError, values
// outside -2**31 .. 2**31-1 OverflowError "signed integer is greater than maximum" (or
// "... less than minimum").
int c_int(nb::handle value);
// A C unsigned int (message numbers, flags, DWORD data): as c_int, over -2**31 .. 2**32-1,
// negative values taken as their two's complement.
unsigned c_uint(nb::handle value);
// A C unsigned char (keybd_event's key and scan codes): 0 .. 255, else OverflowError
// "unsigned byte integer is less than minimum" / "... greater than maximum".
unsigned char c_byte(nb::handle value);

// An argument of a function reached as through ctypes (user32, kernel32, msvcrt), converted
// as ctypes converts an argument of a function without declared types: None is 0 (NULL), an
// int must fit a C int (pointer-sized for handles and addresses), a str in an address's place
// passes the address of a zero-terminated UTF-16 copy; anything else, or an int out of range, raises
// ctypes.ArgumentError ("argument 2: TypeError: Don't know how to convert parameter 2",
// "argument 1: OverflowError: int too long to convert"). The copy lives as long as the object.
class CtypesArg {
public:
    enum class Width { c_int, pointer };
    CtypesArg(nb::handle value, int position, Width width = Width::c_int);
    std::int64_t value() const { return value_; }

private:
    std::int64_t value_ = 0;
    std::u16string text_;
};

Rect get_window_rect(Handle hwnd);                 // raises
Point screen_to_client(Handle hwnd, Point point);  // raises
bool show_window(Handle hwnd, int cmd);
bool show_window_async(Handle hwnd, int cmd);
void set_window_pos(Handle hwnd, Handle insert_after, int x, int y, int cx, int cy, unsigned flags);  // raises
void set_cursor_pos(int x, int y);                                                                    // raises
void mouse_event(unsigned flags, long dx, long dy);
LParam send_message(Handle hwnd, unsigned msg, WParam wparam, LParam lparam);  // releases the GIL

// The longest the module waits for another thread's window to take one message, in seconds:
// the environment variable DESKWAND_SEND_TIMEOUT, read at every call (default 5). A value that
// is not a positive number raises ValueError naming the variable.
double send_timeout_seconds();
// The same bound in milliseconds, as SendMessageTimeout takes it (at least 1).
unsigned send_timeout_ms();

// SendMessage with that bound (SendMessageTimeout, SMTO_ABORTIFHUNG), the GIL released while
// it waits. Returns the window's answer. A window that does not exist raises error 1400; one
// that does not answer within the bound, or that Windows already counts as hung, raises error
// 1460 ("SendMessageTimeout failed: ... (window 0x..., WM_CHAR)"): the message may still be
// handled later, when the window's thread gets to it.
LParam send_message_bounded(Handle hwnd, unsigned msg, WParam wparam, LParam lparam);
// The same with a bound read beforehand (send_timeout_ms()), for a run of sends.
LParam send_message_bounded(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, unsigned timeout_ms);
// Raises the error send_message_bounded raises for a failed send of `msg` to `hwnd` with `code`.
[[noreturn]] void raise_send_failure(Handle hwnd, unsigned msg, unsigned long code);
// The same for any call made about a window: "<call> failed: <text> (window 0x..., WM_KEYDOWN)",
// the message left out when `msg` is 0 and not a WM_NULL that was sent.
[[noreturn]] void raise_window_failure(const char *call, Handle hwnd, unsigned msg, bool has_msg, unsigned long code);

// The end of one call's waits: the bound counted from the moment the call began, so that a
// call waiting several times (a click: the window's answer, the button-down, the button-up)
// still ends within the bound. Reads DESKWAND_SEND_TIMEOUT (ValueError for a bad value).
class SendDeadline {
public:
    SendDeadline();
    unsigned left_ms() const;  // what is left of the bound, at least 1 ms

private:
    std::chrono::steady_clock::time_point end_;
};

// The bound for a message whose handler may run a loop of its own (drag detection, a context
// menu, a message box) that waits for more input from the caller. The message is sent and
// waited for a short settling time (settle_ms, or what is left of the bound if that is less).
// Handled by then: returns true. Otherwise the handler is busy or waiting: `unsettled` runs
// (with the GIL; it may post what the handler waits for), then the window is asked with WM_NULL
// for the rest of the bound. A window that answers has finished the message or is pumping
// messages in its loop: returns false. One that does not answer by the deadline raises the
// bounded-send error naming `msg`; so does a window that does not exist.
// A sent message that the window's thread has not taken when the time runs out is dropped
// (Wine removes it from the queue), so the caller first makes sure the window answers
// (answer_within): a window that just answered takes the next message at once.
inline constexpr unsigned settle_ms = 100;
bool send_message_settled(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, const SendDeadline &deadline,
                          const std::function<void()> &unsettled = {});
// Waits, the GIL released, until the window answers WM_NULL, at most until the deadline; a
// window that does not (hung, or gone) raises the bounded-send error naming `msg`, the message
// the caller means to send next.
void answer_within(Handle hwnd, unsigned msg, const SendDeadline &deadline);
bool post_message(Handle hwnd, unsigned msg, WParam wparam, LParam lparam);

// Also raising where the host raises: win32api.GetCursorPos and win32api.PostMessage, and the
// capture calls behind win32gui and win32ui's device-context and bitmap objects.
Point get_cursor_pos();                                                              // raises
void post_message_checked(Handle hwnd, unsigned msg, WParam wparam, LParam lparam);  // raises
Handle get_window_dc(Handle hwnd);                                                   // raises
int release_dc(Handle hwnd, Handle dc);
Handle create_compatible_dc(Handle dc);                             // raises
Handle create_compatible_bitmap(Handle dc, int width, int height);  // raises
Handle select_object(Handle dc, Handle object);                     // raises
bool print_window(Handle hwnd, Handle dc, unsigned flags);          // releases the GIL
BitmapInfo get_bitmap_info(Handle bitmap);                          // raises
nb::bytes get_bitmap_bits(Handle bitmap);                           // raises; all the bitmap's bytes
void delete_object(Handle object);                                  // raises
void delete_dc(Handle dc);                                          // raises

}  // namespace deskwand::platform

namespace deskwand {

// The window handle a Win32 object holds now, with the host's TypeError for one that is not an
// int: `win.hwnd` is read afresh for every platform call, so reassigning it retargets the object.
// Every feature that acts on a Win32 object's window reads the handle here; it sits at this
// floor, not in src/window, so that the features Win32 is assembled from can read it without
// including the feature that includes them.
platform::Handle window_handle(nb::handle win);

}  // namespace deskwand
