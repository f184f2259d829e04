// Typing text into a window as WM_CHAR messages, each send bounded, line feeds as Enter.
#include "keyboard/console_input.hpp"
#include "keyboard/delivery_errors.hpp"
#include "keyboard/key_arguments.hpp"
#include "keyboard/keyboard_methods.hpp"
#include "keyboard/thread_keys.hpp"
#include "platform/python/calls.hpp"
#include "platform/python/win_error.hpp"
#include "platform/virtual_keys.hpp"
#include "platform/win_constants.hpp"
#include "python/gil.hpp"
#include "python/host.hpp"
#include "python/ordinary_errors.hpp"

namespace deskwand::keyboard {

namespace {

// A window failure while typing: raised, unless the window is gone after it took characters.
struct WindowFailed {
    DeliveryFailure failure;
};

// Sends one message, waiting for the window at most `timeout_ms` with the GIL released; a
// failure is thrown as WindowFailed, classified (gone, bound, refusing) as for key combinations.
void send_bounded(platform::Handle hwnd, unsigned msg, platform::WParam wparam, platform::LParam lparam,
                  unsigned timeout_ms) {
    DeliveryFailure failure;
    {
        ReleasedGil unlocked;  // the target may take its time, up to the bound
        platform::WParam answer = 0;
        if (!platform::api().SendMessageTimeoutW(
                hwnd, msg, wparam, lparam, platform::SMTO_NORMAL | platform::SMTO_ABORTIFHUNG, timeout_ms, &answer))
            failure = window_failure(hwnd, "SendMessageTimeout", msg, true);
    }
    if (failure)
        throw WindowFailed{failure};
}

// The Enter key as a window's thread sees it typed: its key-down, the carriage return that
// TranslateMessage makes of it, its key-up. Edit controls break the line on the character,
// rich edit controls on the key-down (and ignore the character), windows that read characters
// get the carriage return; no clipboard and no modifier is involved.
void type_enter(platform::Handle hwnd, unsigned timeout_ms) {
    constexpr platform::WParam enter_key = platform::virtual_key("VK_RETURN");
    constexpr platform::LParam scan_code = 0x1C << 16;  // the Enter key's, repeat count 1
    send_bounded(hwnd, platform::WM_KEYDOWN, enter_key, scan_code | 1, timeout_ms);
    send_bounded(hwnd, platform::WM_CHAR, '\r', scan_code | 1, timeout_ms);
    send_bounded(hwnd, platform::WM_KEYUP, enter_key, static_cast<platform::LParam>(0xC0000001u) | scan_code,
                 timeout_ms);
}

// One character: a line feed is typed as the Enter key (true: no pause follows); anything else
// is sent as its UTF-16 code units.
bool type_character(nb::handle self, nb::handle character, nb::handle line_feed, nb::handle ord, unsigned timeout_ms) {
    if (character.equal(line_feed)) {
        type_enter(window_handle(self), timeout_ms);
        return true;
    }
    const unsigned long code_point = nb::cast<unsigned long>(ord(character));
    const platform::Handle hwnd = window_handle(self);
    if (code_point <= 0xFFFF) {
        send_bounded(hwnd, platform::WM_CHAR, static_cast<unsigned>(code_point), 0, timeout_ms);
    } else {
        const unsigned long offset = code_point - 0x10000;
        send_bounded(hwnd, platform::WM_CHAR, 0xD800 + static_cast<unsigned>(offset >> 10), 0, timeout_ms);
        send_bounded(hwnd, platform::WM_CHAR, 0xDC00 + static_cast<unsigned>(offset & 0x3FF), 0, timeout_ms);
    }
    return false;
}

void report_failure(nb::handle character, nb::handle error) {
    nb::str line = nb::str("Error processing character '{}': {}").format(character, nb::str(error));
    host_print(line);
}

void pause_after_character(nb::handle delay) {
    const int not_positive = PyObject_RichCompareBool(delay.ptr(), nb::int_(0).ptr(), Py_LE);
    if (not_positive < 0)
        throw nb::python_error();
    if (not_positive)
        host_sleep(module_attr("random").attr("uniform")(0.01, 0.05));
    else
        host_sleep(delay);
}

}  // namespace

void input_text(nb::handle self, nb::handle content, nb::handle delay) {
    // A console takes no characters by message: the text goes into its input buffer.
    // A handle that is no int is left to the typing below, which reports it per character.
    if (PyUnicode_Check(content.ptr()) && PyLong_Check(self.attr("hwnd").ptr()) &&
        is_console_window(window_handle(self)))
        return console_input(self, content);
    nb::object characters = nb::steal(PyObject_GetIter(content.ptr()));
    if (!characters.is_valid())
        throw nb::python_error();
    // Read once: a bad setting is the caller's error, not one character's.
    const unsigned timeout_ms = platform::send_timeout_ms();
    nb::str line_feed("\n");
    nb::object ord = nb::module_::import_("builtins").attr("ord");

    bool delivered = false;  // the window took a character
    while (true) {
        // Every character is a point where Ctrl+C stops typing: no character, a line break
        // included, goes out once an interrupt is pending.
        if (PyErr_CheckSignals() != 0)
            throw nb::python_error();
        nb::object character = nb::steal(PyIter_Next(characters.ptr()));
        if (!character.is_valid()) {
            if (PyErr_Occurred())
                throw nb::python_error();
            break;
        }
        // Each character stands alone: an ordinary failure is reported and typing goes on,
        // while interrupts and exits still end the call. A window failure ends the typing:
        // every further character would fail the same way, or wait the whole send bound. A
        // window that goes away once it has taken characters (Enter closed its dialog) ends
        // it as done.
        bool skip_pause = false;
        try {
            skip_pause = on_ordinary_error(
                [&] {
                    const bool enter = type_character(self, character, line_feed, ord, timeout_ms);
                    delivered = true;
                    return enter;
                },
                [&](nb::python_error &e) {
                    report_failure(character, e.value());
                    return false;
                });
        } catch (const WindowFailed &failed) {
            if (delivered && failed.failure.code == platform::winerror::invalid_window_handle)
                return;
            raise_delivery_failure(window_handle(self), failed.failure);
        }
        if (skip_pause)
            continue;
        pause_after_character(delay);
    }
}

}  // namespace deskwand::keyboard
