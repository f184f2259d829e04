// click, hover and double_click of Win32: window messages at client points, or real input.
#include <array>

#include "platform/python/calls.hpp"
#include "platform/python/queued_send.hpp"
#include "platform/python/system_presses.hpp"
#include "platform/win_constants.hpp"
#include "python/host.hpp"
#include "python/raise.hpp"
#include "python/truth.hpp"
#include "window/win32_parts.hpp"

namespace deskwand::window {

namespace {

using namespace platform;

struct Button {
    const char *name;
    unsigned down_message;
    unsigned down_flag;  // MK_* state carried by the button-down message
    unsigned up_message;
    unsigned down_event;
    unsigned up_event;
    bool events_carry_point;  // real-input events pass (x, y) as dx, dy; the left button passes 0, 0
};

constexpr std::array<Button, 3> buttons{{
    {"left", WM_LBUTTONDOWN, MK_LBUTTON, WM_LBUTTONUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, false},
    {"right", WM_RBUTTONDOWN, MK_RBUTTON, WM_RBUTTONUP, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, true},
    {"mid", WM_MBUTTONDOWN, MK_MBUTTON, WM_MBUTTONUP, MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, true},
}};

// Names match after the host's lower-casing and compare with the host's equality, so a
// non-string fails with the host's own AttributeError.
const Button &find_button(nb::handle name) {
    nb::object lowered = name.attr("lower")();
    for (const Button &button : buttons)
        if (lowered.equal(nb::str(button.name)))
            return button;
    raise(PyExc_ValueError, "Invalid button");
}

Point client_point(nb::handle self, nb::handle x, nb::handle y) {
    return screen_to_client(window_handle(self), Point{c_int(x), c_int(y)});
}

LParam point_lparam(const Point &p) { return makelong(p.x, p.y); }

// The real-input prelude shared by click and double_click: bring the window to the front and
// put the real cursor on the point, so the injected events land on the window.
void move_cursor_to(nb::handle self, nb::handle x, nb::handle y) {
    self.attr("activate")();
    set_cursor_pos(c_int(x), c_int(y));
}

// One click's messages to one window, and whether the window took any of them yet: input the
// window took is delivered, so a window that goes away afterwards (a list destroyed by the
// navigation its double click started, a dialog closed by its button) ends the click
// normally; only a click none of whose messages were taken fails for a window that is gone.
class ClickDelivery {
public:
    explicit ClickDelivery(Handle hwnd) : hwnd_(hwnd) {}

    // One press and release of a button. The down is queued and confirmed taken
    // (send_queued), never given up unseen however busy the window is with other senders.
    // Its handler returned: the up is sent the same way (its handler may open a modal loop,
    // which send_queued tells apart). Its handler still runs a loop that pumps (drag
    // detection, mouse tracking, a context menu): such a loop takes the up only from the
    // queue, so the up is posted. A down the window has not taken by the deadline may still
    // be taken later: its up is posted behind it, so that the window never keeps the button
    // down, and the call raises. False when the window went away after taking input: the
    // click ends there.
    bool press_and_release(unsigned down, WParam down_flag, unsigned up, LParam lparam) {
        if (posting_) {
            // An earlier press left its handler's loop to take a posted up: a message sent now
            // would be dispatched inside that loop, before the loop has seen its up. Posted, it
            // queues behind that up, in order.
            post_message(hwnd_, down, down_flag, lparam);
            post_message(hwnd_, up, 0, lparam);
            return true;
        }
        QueuedSend sent = send_queued(hwnd_, down, down_flag, lparam, deadline_);
        switch (sent.outcome) {
        case Queued::pumping:
            taken_ = posting_ = true;
            post_message(hwnd_, up, 0, lparam);
            return true;
        case Queued::handled: taken_ = true; break;
        case Queued::unconfirmed:
            if (sent.code != winerror::invalid_window_handle)
                post_message(hwnd_, up, 0, lparam);
            return not_taken(down, sent);
        case Queued::not_queued: return not_taken(down, sent);
        }
        sent = send_queued(hwnd_, up, 0, lparam, deadline_);
        if (sent.outcome == Queued::not_queued || sent.outcome == Queued::unconfirmed)
            return not_taken(up, sent);
        return true;
    }

private:
    bool not_taken(unsigned msg, const QueuedSend &sent) {
        if (sent.code == winerror::invalid_window_handle && taken_)
            return false;
        // The call that failed: the queuing itself, or the WM_NULL behind the message.
        raise_not_taken(hwnd_, msg, sent.code,
                        sent.outcome == Queued::not_queued ? "SendMessageCallback" : "SendMessageTimeout");
    }

    Handle hwnd_;
    const SendDeadline deadline_;  // all of the click's waits end by it
    bool taken_ = false;
    bool posting_ = false;  // the rest of the click is posted (press_and_release)
};

void click(nb::handle self, nb::handle x, nb::handle y, nb::handle button, nb::handle activate, nb::handle move) {
    draw_debug_marker(self, x, y);
    if (truth(activate))
        self.attr("activate")();
    if (truth(move)) {
        move_cursor_to(self, x, y);
        const Button &b = find_button(button);
        long dx = b.events_carry_point ? c_int(x) : 0;
        long dy = b.events_carry_point ? c_int(y) : 0;
        // Held across the pause: released afterwards, or on the way out when the pause is
        // interrupted, or by the exit guard when the interpreter stops this thread in it.
        SystemPress pressed(b.down_event, b.up_event, dx, dy);
        host_sleep(0.05);
        pressed.release();
        return;
    }
    Point p = client_point(self, x, y);
    const Button &b = find_button(button);
    ClickDelivery(window_handle(self)).press_and_release(b.down_message, b.down_flag, b.up_message, point_lparam(p));
}

void hover(nb::handle self, nb::handle x, nb::handle y) {
    Point p = client_point(self, x, y);
    // Posted, not sent: a busy window must not hold up the caller, and the result is moot.
    post_message(window_handle(self), WM_MOUSEMOVE, 0, point_lparam(p));
}

void double_click(nb::handle self, nb::handle x, nb::handle y, nb::handle activate, nb::handle move) {
    if (truth(activate))
        self.attr("activate")();
    if (truth(move)) {
        move_cursor_to(self, x, y);
        long dx = c_int(x), dy = c_int(y);
        for (int i = 0; i < 2; ++i) {
            mouse_event(MOUSEEVENTF_LEFTDOWN, dx, dy);
            mouse_event(MOUSEEVENTF_LEFTUP, dx, dy);
        }
        return;
    }
    // What a real double click gives a window whose class asks for double clicks: a click,
    // then WM_LBUTTONDBLCLK in place of the second down. A lone WM_LBUTTONDBLCLK means nothing
    // to windows without CS_DBLCLKS and leaves a tracking handler without its up.
    Point p = client_point(self, x, y);
    Handle hwnd = window_handle(self);
    ClickDelivery delivery(hwnd);
    if (delivery.press_and_release(WM_LBUTTONDOWN, MK_LBUTTON, WM_LBUTTONUP, point_lparam(p)))
        delivery.press_and_release(WM_LBUTTONDBLCLK, MK_LBUTTON, WM_LBUTTONUP, point_lparam(p));
}

}  // namespace

void add_point_methods(ClassBuilder &win32) {
    win32.method("click",
                 "(self, x: int, y: int, button: Literal['left', 'right', 'mid'] = 'left', "
                 "activate: bool = False, move: bool = False)",
                 "\n" DESKWAND_DOC_LINE("Click at the specified client coordinates, with an option to move the mouse "
                                        "first.") "\n" DESKWAND_DOC_LINE("Args:")
                     DESKWAND_ARG_LINE("x: The x-coordinate.") DESKWAND_ARG_LINE("y: The y-coordinate.")
                         DESKWAND_ARG_LINE("button: The button to click. Default is \"left\".")
                             DESKWAND_ARG_LINE("activate: Whether to activate the window before clicking.")
                                 DESKWAND_ARG_LINE("move: Whether to move the mouse to the position before clicking "
                                                   "and trigger a mouse click event.") "        ",
                 click, nb::arg("self"), nb::arg("x").none(), nb::arg("y").none(), nb::arg("button").none() = "left",
                 nb::arg("activate").none() = false, nb::arg("move").none() = false);
    win32.method("hover", "(self, x: int, y: int)",
                 "\n" DESKWAND_DOC_LINE("Move the mouse to the specified client coordinates.") "        ", hover,
                 nb::arg("self"), nb::arg("x").none(), nb::arg("y").none());
    win32.method("double_click", "(self, x: int, y: int, activate: bool = False, move: bool = False)",
                 "\n" DESKWAND_DOC_LINE("Double click at the specified client coordinates, with an option to move the "
                                        "mouse first.") "\n" DESKWAND_DOC_LINE("Args:")
                     DESKWAND_ARG_LINE("x: The x-coordinate.") DESKWAND_ARG_LINE("y: The y-coordinate.")
                         DESKWAND_ARG_LINE("activate: Whether to activate the window before clicking.")
                             DESKWAND_ARG_LINE(
                                 "move: Whether to move the mouse to the position before double-clicking.") "        ",
                 double_click, nb::arg("self"), nb::arg("x").none(), nb::arg("y").none(),
                 nb::arg("activate").none() = false, nb::arg("move").none() = false);
}

}  // namespace deskwand::window
