"""Win32 click, hover and double_click on the simulated desktop: messages and real input."""

import struct
import threading
import time

import pytest

import deskwand
from deskwand import Win32
from helpers import JOIN_SECONDS, sent

WINDOW = (100, 100, 900, 700)  # client area starts at (108, 131)


class WhatIsLeftOfTheBound:
    """A timeout in milliseconds that is what is left of the default 5 s bound when the call began."""

    def __eq__(self, other):
        return isinstance(other, int) and 4000 < other <= 5000

    def __repr__(self):
        return "<what is left of 5000 ms>"


def queued(hwnd, msg, wparam, lparam):
    """One click message: queued with SendMessageCallback, then a WM_NULL sent behind it with what
    is left of the bound (5 s), whose answer says the window took the message."""
    return [
        ("SendMessageCallback", hwnd, msg, wparam, lparam),
        ("SendMessageTimeout", hwnd, 0, 0, 0, 2, WhatIsLeftOfTheBound()),
    ]


ACTIVATION = [
    "ShowWindowAsync",
    "SendMessageTimeout",
    "SetWindowPos",
    "SendMessageTimeout",
    "SetWindowPos",
    "SendMessageTimeout",
]


def packed(x, y):
    """lParam of a client point: two signed 16-bit words read back as one signed 32-bit value."""
    return struct.unpack("<i", struct.pack("<HH", x & 0xFFFF, y & 0xFFFF))[0]


@pytest.fixture
def window(desk):
    hwnd = desk.create_window(rect=WINDOW)
    desk.clear_events()
    return hwnd


@pytest.mark.parametrize(
    "button, down, flag, up",
    [
        pytest.param("left", 0x201, 1, 0x202, id="left"),
        pytest.param("LEFT", 0x201, 1, 0x202, id="LEFT"),
        pytest.param("Right", 0x204, 2, 0x205, id="Right"),
        pytest.param("right", 0x204, 2, 0x205, id="right"),
        pytest.param("mid", 0x207, 0x10, 0x208, id="mid"),
        pytest.param("MiD", 0x207, 0x10, 0x208, id="MiD"),
    ],
)
def test_message_click_sends_down_and_up_at_client_point(desk, window, button, down, flag, up):
    z_before = desk.z_order()
    assert Win32(window).click(300, 400, button) is None
    lparam = packed(300 - 108, 400 - 131)
    assert desk.calls() == queued(window, down, flag, lparam) + queued(window, up, 0, lparam)
    assert desk.messages_taken(window) == [(down, flag, lparam), (0, 0, 0), (up, 0, lparam), (0, 0, 0)]
    assert desk.cursor() == (0, 0)
    assert desk.z_order() == z_before


@pytest.mark.parametrize(
    "point, client",
    [
        pytest.param((100, 100), (-8, -31), id="left-of-and-above-client"),
        pytest.param((-500, 50), (-608, -81), id="far-left"),
        pytest.param((108, 131), (0, 0), id="client-origin"),
    ],
)
def test_negative_client_points_are_sixteen_bit_twos_complement(desk, window, point, client):
    Win32(window).click(*point)
    down = desk.calls("SendMessageCallback")[0]
    assert down[4] == packed(*client)
    assert down[4] & 0xFFFF == client[0] & 0xFFFF and (down[4] >> 16) & 0xFFFF == client[1] & 0xFFFF


def test_covered_window_still_receives_messages(desk, window):
    cover = desk.create_window(rect=(0, 0, 1920, 1080))
    assert desk.z_order()[0] == cover
    Win32(window).click(500, 500, "right")
    assert [m[0] for m in sent(desk)] == [window, window]
    assert desk.z_order()[0] == cover


@pytest.mark.parametrize(
    "button, error",
    [
        pytest.param("middle", ValueError, id="middle"),
        pytest.param("", ValueError, id="empty"),
        pytest.param(1, AttributeError, id="not-a-string"),
    ],
)
def test_bad_button_on_message_path_sends_nothing(desk, window, button, error):
    with pytest.raises(error) as caught:
        Win32(window).click(300, 400, button, activate=True)
    if error is ValueError:
        assert str(caught.value) == "Invalid button"
    # The requested activation happened before the button was looked at.
    assert [c[0] for c in desk.calls()] == ACTIVATION


def test_message_click_with_activate_activates_first(desk, window):
    Win32(window).click(300, 400, activate=True)
    assert [c[0] for c in desk.calls()] == ACTIVATION + ["SendMessageCallback", "SendMessageTimeout"] * 2


@pytest.fixture
def sleep_log(desk, sleeps, monkeypatch):
    """Recorded pauses, each with the number of mouse events already injected when it began."""
    log = []
    monkeypatch.setattr(deskwand.time, "sleep", lambda s: log.append((s, len(desk.calls("mouse_event")))))
    return log


@pytest.mark.parametrize(
    "button, down, up, with_point",
    [
        pytest.param("left", 2, 4, False, id="left"),
        pytest.param("Left", 2, 4, False, id="Left"),
        pytest.param("right", 8, 0x10, True, id="right"),
        pytest.param("mid", 0x20, 0x40, True, id="mid"),
    ],
)
def test_real_input_click(desk, window, sleep_log, button, down, up, with_point):
    Win32(window).click(300, 400, button, move=True)
    dx, dy = (300, 400) if with_point else (0, 0)
    assert desk.calls("ShowWindowAsync", "SetCursorPos", "mouse_event", "SendMessage", "PostMessage") == [
        ("ShowWindowAsync", window, 1),
        ("SetCursorPos", 300, 400),
        ("mouse_event", down, dx, dy, 0, 0),
        ("mouse_event", up, dx, dy, 0, 0),
    ]
    assert sleep_log == [(0.05, 1)]
    assert desk.cursor() == (300, 400)
    assert desk.z_order()[0] == window


def test_real_input_activates_twice_when_asked_to_activate(desk, window, sleep_log):
    Win32(window).click(10, 20, activate=True, move=True)
    assert [c[0] for c in desk.calls("ShowWindowAsync", "SetCursorPos")] == [
        "ShowWindowAsync",
        "ShowWindowAsync",
        "SetCursorPos",
    ]


def test_real_input_bad_button_raises_after_activation_and_cursor_move(desk, window, sleep_log):
    with pytest.raises(ValueError, match="^Invalid button$"):
        Win32(window).click(300, 400, "middle", move=True)
    assert [c[0] for c in desk.calls()] == ACTIVATION + ["SetCursorPos"]
    assert desk.cursor() == (300, 400)
    assert sleep_log == []


def test_subclass_activate_override_is_used(desk, window, sleep_log):
    seen = []

    class Mine(Win32):
        def activate(self):
            seen.append(self.hwnd)

    Mine(window).click(5, 6, activate=True, move=True)
    assert seen == [window, window]
    assert desk.calls("ShowWindowAsync") == []


def test_double_click_message_path_sends_what_a_real_double_click_gives(desk, window):
    assert Win32(window).double_click(300, 400) is None
    point = packed(192, 269)
    assert desk.calls() == [
        call
        for msg, flag in ((0x201, 1), (0x202, 0), (0x203, 1), (0x202, 0))
        for call in queued(window, msg, flag, point)
    ]
    assert desk.cursor() == (0, 0)


def test_double_click_real_input_four_events_without_pause(desk, window, sleep_log):
    Win32(window).double_click(300, 400, activate=True, move=True)
    assert desk.calls("ShowWindowAsync", "SetCursorPos", "mouse_event", "SendMessage") == [
        ("ShowWindowAsync", window, 1),
        ("ShowWindowAsync", window, 1),
        ("SetCursorPos", 300, 400),
        ("mouse_event", 2, 300, 400, 0, 0),
        ("mouse_event", 4, 300, 400, 0, 0),
        ("mouse_event", 2, 300, 400, 0, 0),
        ("mouse_event", 4, 300, 400, 0, 0),
    ]
    assert sleep_log == []


def test_hover_posts_mouse_move(desk, window):
    z_before = desk.z_order()
    assert Win32(window).hover(100, 120) is None
    assert desk.calls() == [("PostMessage", window, 0x200, 0, packed(-8, -11))]
    assert desk.cursor() == (0, 0)
    assert desk.z_order() == z_before


@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda w: w.click(1, 2), id="click"),
        pytest.param(lambda w: w.hover(1, 2), id="hover"),
        pytest.param(lambda w: w.double_click(1, 2), id="double_click"),
        pytest.param(lambda w: w.click(1, 2, move=True), id="click-move"),
    ],
)
def test_bad_window_handle_raises_platform_error(desk, sleeps, call):
    with pytest.raises(deskwand.error) as caught:
        call(Win32(0x7777))
    assert caught.value.winerror == 1400


@pytest.mark.parametrize(
    "x, error",
    [
        pytest.param(1.5, TypeError, id="float"),
        pytest.param("1", TypeError, id="str"),
        pytest.param(2**40, OverflowError, id="too-big"),
    ],
)
def test_point_that_is_no_c_int_fails_before_any_message(desk, window, x, error):
    with pytest.raises(error):
        Win32(window).click(x, 5)
    assert desk.calls() == []


# ---- handlers that wait for the button-up or open a modal loop (simulated.set_mouse_handler)

ESCAPE = (0x100, 0x1B)  # WM_KEYDOWN, VK_ESCAPE
KINDS = {"SendMessageCallback": "queued", "SendMessageTimeout": "sent", "PostMessage": "posted"}


def click_in_worker(call):
    """Runs `call` on a worker thread and waits (bounded) for it; a click that hangs fails the test."""
    outcome = {}

    def run():
        try:
            outcome["result"] = call()
        except BaseException as error:  # handed to the test's thread
            outcome["error"] = error

    worker = threading.Thread(target=run, daemon=True)
    worker.start()
    worker.join(JOIN_SECONDS)
    return worker, outcome


@pytest.mark.parametrize(
    "handler, button, loop_after, messages",
    [
        # The down handler tracks the mouse until the button-up: the WM_NULL behind the down is
        # answered from its loop, and the up is posted for the loop to find.
        pytest.param("drag", "left", None, [("queued", 0x201), ("sent", 0), ("posted", 0x202)], id="drag-left"),
        pytest.param("drag", "mid", None, [("queued", 0x207), ("sent", 0), ("posted", 0x208)], id="drag-mid"),
        # ... and then opens a context menu, which stays open when the click returns.
        pytest.param("menu", "right", "modal", [("queued", 0x204), ("sent", 0), ("posted", 0x205)], id="menu-right"),
        # The up handler opens a message box: the down returned, the up's WM_NULL is answered from the box's loop.
        pytest.param(
            "dialog",
            "left",
            "modal",
            [("queued", 0x201), ("sent", 0), ("queued", 0x202), ("sent", 0)],
            id="dialog-left",
        ),
    ],
)
def test_message_click_returns_when_the_handler_waits_for_more(desk, window, handler, button, loop_after, messages):
    desk.set_mouse_handler(window, handler)
    worker, outcome = click_in_worker(lambda: Win32(window).click(300, 400, button))
    if worker.is_alive():  # let the stuck click go before failing
        deskwand.win32api.PostMessage(window, messages[0][1] + 1, 0, 0)
        pytest.fail(f"click into a {handler!r} handler did not return; the window is {desk.mouse_loop(window)!r}")
    assert "error" not in outcome, outcome
    assert desk.mouse_loop(window) == loop_after
    assert [(KINDS[c[0]], c[2]) for c in desk.calls()] == messages
    assert [m[0] for m in desk.messages_taken(window) if m[0]] == [messages[0][1], messages[0][1] + 1]
    if loop_after == "modal":
        # The window's thread is in the loop the click opened, and Escape posted to it ends it.
        deskwand.win32api.PostMessage(window, *ESCAPE, 0)
        assert desk.mouse_loop(window) is None


def test_double_click_into_a_tracking_handler_goes_on_after_the_loop_took_its_up(desk, window):
    desk.set_mouse_handler(window, "drag")
    worker, outcome = click_in_worker(lambda: Win32(window).double_click(300, 400))
    assert not worker.is_alive() and "error" not in outcome, outcome
    # The first down's loop takes the posted up. The rest is posted behind it: sent, it would be
    # dispatched inside that loop before the loop had seen its up.
    assert [(KINDS[c[0]], c[2]) for c in desk.calls()] == [
        ("queued", 0x201),
        ("sent", 0),
        ("posted", 0x202),
        ("posted", 0x203),
        ("posted", 0x202),
    ]
    assert [m[0] for m in desk.messages_taken(window) if m[0]] == [0x201, 0x202, 0x203, 0x202]
    assert desk.mouse_loop(window) is None


@pytest.fixture
def send_timeout(monkeypatch):
    def set_seconds(seconds):
        monkeypatch.setenv("DESKWAND_SEND_TIMEOUT", str(seconds))

    return set_seconds


CALLS_THAT_WAIT = [
    pytest.param(lambda w: w.click(300, 400), "WM_LBUTTONDOWN", id="click"),
    pytest.param(lambda w: w.click(300, 400, "right"), "WM_RBUTTONDOWN", id="right-click"),
    pytest.param(lambda w: w.double_click(300, 400), "WM_LBUTTONDOWN", id="double-click"),
    pytest.param(lambda w: w.activate(), "WM_NULL", id="activate"),
    pytest.param(lambda w: w.click(300, 400, activate=True), "WM_NULL", id="click-activate"),
    pytest.param(lambda w: w.click(300, 400, move=True), "WM_NULL", id="click-move"),
    pytest.param(lambda w: w.double_click(300, 400, move=True), "WM_NULL", id="double-click-move"),
    pytest.param(lambda w: w.click_by_bbox((300, 400, 310, 410), activate=True), "WM_NULL", id="click-by-bbox"),
    pytest.param(lambda w: w.scroll_wheel((300, 400, 350, 450)), "WM_MOUSEWHEEL", id="wheel"),
    pytest.param(lambda w: w.capture((300, 400, 350, 450)), "WM_PRINT", id="capture"),
]


@pytest.mark.parametrize("call, message", CALLS_THAT_WAIT)
def test_a_hung_window_raises_the_bounded_send_error(desk, window, sleeps, call, message):
    desk.set_message_delay(window, 60)  # hung: Windows gives up on it at once with SMTO_ABORTIFHUNG
    with pytest.raises(deskwand.error) as caught:
        call(Win32(window))
    assert caught.value.winerror == 1460 and caught.value.funcname == "SendMessageTimeout"
    assert f"(window {window:#X}, {message})".replace("0X", "0x") in str(caught.value)
    assert desk.cursor() == (0, 0) and desk.calls("mouse_event") == []  # no real input after a failed activation
    assert (desk.live_dcs(), desk.live_bitmaps()) == (0, 0)


@pytest.mark.parametrize("call, message", [CALLS_THAT_WAIT[i] for i in (0, 3, 5, 8, 9)])
def test_the_gil_is_released_while_a_slow_window_is_waited_for(desk, window, sleeps, send_timeout, call, message):
    desk.set_message_delay(window, 4.5)  # slow, not yet hung: the call would wait seconds for it
    send_timeout(30)
    done = threading.Event()

    def close_the_window_while_the_call_waits():
        # Python code that runs while the call waits in the module: possible only with the GIL free.
        while not done.is_set():
            if desk.messages_taken(window):  # the window's thread is handling the call's first message
                desk.destroy_window(window)
                return
            time.sleep(0.001)

    watcher = threading.Thread(target=close_the_window_while_the_call_waits, daemon=True)
    watcher.start()
    try:
        if message == "WM_LBUTTONDOWN":
            # The window took the down before it went away: the click was delivered and returns.
            assert call(Win32(window)) is None
        else:
            with pytest.raises(deskwand.error) as caught:
                call(Win32(window))
            # The window went away under the waiting call, which says so at once.
            assert caught.value.winerror == 1400 and message in str(caught.value)
    finally:
        done.set()
        watcher.join(JOIN_SECONDS)


@pytest.mark.parametrize("value", ["0", "-1", "soon", "nan", "inf"])
def test_a_bad_send_timeout_is_a_value_error_before_anything_is_sent(desk, window, send_timeout, value):
    send_timeout(value)
    with pytest.raises(ValueError, match="DESKWAND_SEND_TIMEOUT"):
        Win32(window).click(300, 400)
    assert desk.calls() == []


def test_the_send_timeout_is_read_at_every_call(desk, window, send_timeout):
    send_timeout(0.25)
    Win32(window).scroll_wheel((0, 0, 100, 100))
    send_timeout(7)
    Win32(window).scroll_wheel((0, 0, 100, 100))
    assert [c[6] for c in desk.calls("SendMessageTimeout")] == [250, 7000]


def test_a_slow_window_gets_the_whole_click(desk, window, send_timeout):
    # A slow handler is waited for, within the bound: its down returned, so the up is sent, not posted.
    desk.set_message_delay(window, 0.3)
    Win32(window).click(300, 400)
    assert [(KINDS[c[0]], c[2]) for c in desk.calls()] == [
        ("queued", 0x201),
        ("sent", 0),
        ("queued", 0x202),
        ("sent", 0),
    ]
    assert [m[0] for m in desk.messages_taken(window)] == [0x201, 0, 0x202, 0]


# ---- a window that goes away, and one busy with other senders


def occupy(desk, window, seconds):
    """Another sender keeps the window's thread busy for `seconds` (or until the window goes)."""
    desk.set_message_delay(window, seconds)
    sender = threading.Thread(target=lambda: deskwand.win32api.SendMessage(window, 0x400, 0, 0), daemon=True)
    sender.start()
    deadline = time.monotonic() + JOIN_SECONDS
    while not desk.messages_taken(window) and time.monotonic() < deadline:
        time.sleep(0.001)
    desk.set_message_delay(window, 0)  # the click's own messages are handled at once
    return sender


def test_a_double_click_whose_navigation_destroys_the_list_returns(desk, window):
    desk.set_mouse_handler(window, "navigate")
    assert Win32(window).double_click(300, 400) is None
    # Everything up to the double click's own message was taken; its last button-up found no window.
    assert [(KINDS[c[0]], c[2]) for c in desk.calls() if c[2]] == [
        ("queued", 0x201),
        ("queued", 0x202),
        ("queued", 0x203),
        ("queued", 0x202),
    ]
    assert window not in desk.z_order()


@pytest.mark.parametrize(
    "how",
    [
        pytest.param("destroy_window", id="destroyed"),
        # Wine answers 5 for a window whose thread ended: the window is checked, and that is 1400.
        pytest.param("end_window_thread", id="thread-ended"),
    ],
)
def test_a_click_none_of_whose_messages_were_taken_is_error_1400(desk, window, how):
    sender = occupy(desk, window, 3.0)
    outcome = {}

    def click():
        try:
            outcome["result"] = Win32(window).click(300, 400)
        except deskwand.error as error:
            outcome["error"] = error

    worker = threading.Thread(target=click, daemon=True)
    worker.start()
    # The down waits in the queue behind the other sender's message; the window goes before taking it.
    while worker.is_alive() and not desk.calls("SendMessageTimeout"):
        time.sleep(0.001)
    getattr(desk, how)(window)
    worker.join(JOIN_SECONDS)
    sender.join(JOIN_SECONDS)
    assert not worker.is_alive()
    error = outcome.get("error")
    assert isinstance(error, deskwand.error) and error.winerror == 1400, outcome
    assert "WM_LBUTTONDOWN" in str(error)


def test_a_window_that_refuses_our_messages_is_error_5_saying_so(desk, window):
    desk.fail_next("SendMessageCallback", 5, 1)  # as a window of a higher integrity level answers
    with pytest.raises(deskwand.error) as caught:
        Win32(window).click(300, 400)
    assert caught.value.winerror == 5
    assert "refuses messages from this process" in str(caught.value) and "WM_LBUTTONDOWN" in str(caught.value)


@pytest.mark.parametrize("handler", ["plain", "drag"])
def test_clicks_from_many_threads_into_a_busy_window_arrive_whole_and_in_order(desk, window, handler):
    # Each message takes the window 25 ms and eight threads click at once, so a message waits
    # in the queue behind up to seven others, longer than a settling time would allow: none may
    # be lost, doubled or overtaken by its own click's button-up.
    desk.set_message_delay(window, 0.025)
    desk.set_mouse_handler(window, handler)
    threads, clicks = 8, 3
    errors = []

    def clicker(index):
        try:
            for _ in range(clicks):
                Win32(window).click(200 + index, 300)
        except BaseException as error:  # reported by the test's thread
            errors.append(error)

    workers = [threading.Thread(target=clicker, args=(i,), daemon=True) for i in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join(JOIN_SECONDS)
    assert errors == [] and not any(w.is_alive() for w in workers)
    deadline = time.monotonic() + JOIN_SECONDS  # the last queued up may still be in handling
    while len([m for m in desk.messages_taken(window) if m[0] == 0x202]) < threads * clicks:
        assert time.monotonic() < deadline
        time.sleep(0.01)
    for index in range(threads):
        lparam = packed(200 + index - 108, 300 - 131)
        mine = [m[0] for m in desk.messages_taken(window) if m[0] in (0x201, 0x202) and m[2] == lparam]
        assert mine == [0x201, 0x202] * clicks, f"thread {index}"
