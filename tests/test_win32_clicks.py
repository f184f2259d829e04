"""Win32 click, hover and double_click on the simulated desktop: messages and real input."""
import struct
import threading

import pytest

import deskwand
from deskwand import Win32

WINDOW = (100, 100, 900, 700)   # client area starts at (108, 131)


def packed(x, y):
    """lParam of a client point: two signed 16-bit words read back as one signed 32-bit value."""
    return struct.unpack("<i", struct.pack("<HH", x & 0xFFFF, y & 0xFFFF))[0]


@pytest.fixture
def window(desk):
    hwnd = desk.create_window(rect=WINDOW)
    desk.clear_events()
    return hwnd


@pytest.mark.parametrize("button, down, flag, up", [
    pytest.param("left", 0x201, 1, 0x202, id="left"),
    pytest.param("LEFT", 0x201, 1, 0x202, id="LEFT"),
    pytest.param("Right", 0x204, 2, 0x205, id="Right"),
    pytest.param("right", 0x204, 2, 0x205, id="right"),
    pytest.param("mid", 0x207, 0x10, 0x208, id="mid"),
    pytest.param("MiD", 0x207, 0x10, 0x208, id="MiD"),
])
def test_message_click_sends_down_and_up_at_client_point(desk, window, button, down, flag, up):
    z_before = desk.z_order()
    assert Win32(window).click(300, 400, button) is None
    lparam = packed(300 - 108, 400 - 131)
    assert desk.calls() == [("SendMessage", window, down, flag, lparam), ("SendMessage", window, up, 0, lparam)]
    assert desk.cursor() == (0, 0)
    assert desk.z_order() == z_before


@pytest.mark.parametrize("point, client", [
    pytest.param((100, 100), (-8, -31), id="left-of-and-above-client"),
    pytest.param((-500, 50), (-608, -81), id="far-left"),
    pytest.param((108, 131), (0, 0), id="client-origin"),
])
def test_negative_client_points_are_sixteen_bit_twos_complement(desk, window, point, client):
    Win32(window).click(*point)
    down = desk.calls("SendMessage")[0]
    assert down[4] == packed(*client)
    assert down[4] & 0xFFFF == client[0] & 0xFFFF and (down[4] >> 16) & 0xFFFF == client[1] & 0xFFFF


def test_covered_window_still_receives_messages(desk, window):
    cover = desk.create_window(rect=(0, 0, 1920, 1080))
    assert desk.z_order()[0] == cover
    Win32(window).click(500, 500, "right")
    assert [c[1] for c in desk.calls("SendMessage")] == [window, window]
    assert desk.z_order()[0] == cover


@pytest.mark.parametrize("button, error", [
    pytest.param("middle", ValueError, id="middle"),
    pytest.param("", ValueError, id="empty"),
    pytest.param(1, AttributeError, id="not-a-string"),
])
def test_bad_button_on_message_path_sends_nothing(desk, window, button, error):
    with pytest.raises(error) as caught:
        Win32(window).click(300, 400, button, activate=True)
    if error is ValueError:
        assert str(caught.value) == "Invalid button"
    # The requested activation happened before the button was looked at.
    assert [c[0] for c in desk.calls()] == ["ShowWindow", "SetWindowPos", "SetWindowPos"]


def test_message_click_with_activate_activates_first(desk, window):
    Win32(window).click(300, 400, activate=True)
    assert [c[0] for c in desk.calls()] == ["ShowWindow", "SetWindowPos", "SetWindowPos",
                                            "SendMessage", "SendMessage"]


@pytest.fixture
def sleep_log(desk, sleeps, monkeypatch):
    """Recorded pauses, each with the number of mouse events already injected when it began."""
    log = []
    monkeypatch.setattr(deskwand.time, "sleep", lambda s: log.append((s, len(desk.calls("mouse_event")))))
    return log


ACTIVATION = [("ShowWindow",), ("SetWindowPos",), ("SetWindowPos",)]


@pytest.mark.parametrize("button, down, up, with_point", [
    pytest.param("left", 2, 4, False, id="left"),
    pytest.param("Left", 2, 4, False, id="Left"),
    pytest.param("right", 8, 0x10, True, id="right"),
    pytest.param("mid", 0x20, 0x40, True, id="mid"),
])
def test_real_input_click(desk, window, sleep_log, button, down, up, with_point):
    Win32(window).click(300, 400, button, move=True)
    dx, dy = (300, 400) if with_point else (0, 0)
    assert desk.calls("ShowWindow", "SetCursorPos", "mouse_event", "SendMessage", "PostMessage") == [
        ("ShowWindow", window, 1), ("SetCursorPos", 300, 400),
        ("mouse_event", down, dx, dy, 0, 0), ("mouse_event", up, dx, dy, 0, 0)]
    assert sleep_log == [(0.05, 1)]
    assert desk.cursor() == (300, 400)
    assert desk.z_order()[0] == window


def test_real_input_activates_twice_when_asked_to_activate(desk, window, sleep_log):
    Win32(window).click(10, 20, activate=True, move=True)
    assert [c[0] for c in desk.calls("ShowWindow", "SetCursorPos")] == ["ShowWindow", "ShowWindow", "SetCursorPos"]


def test_real_input_bad_button_raises_after_activation_and_cursor_move(desk, window, sleep_log):
    with pytest.raises(ValueError, match="^Invalid button$"):
        Win32(window).click(300, 400, "middle", move=True)
    assert [c[0] for c in desk.calls()] == ["ShowWindow", "SetWindowPos", "SetWindowPos", "SetCursorPos"]
    assert desk.cursor() == (300, 400)
    assert sleep_log == []


def test_subclass_activate_override_is_used(desk, window, sleep_log):
    seen = []

    class Mine(Win32):
        def activate(self):
            seen.append(self.hwnd)
    Mine(window).click(5, 6, activate=True, move=True)
    assert seen == [window, window]
    assert desk.calls("ShowWindow") == []


def test_double_click_message_path_sends_one_message(desk, window):
    assert Win32(window).double_click(300, 400) is None
    assert desk.calls() == [("SendMessage", window, 0x203, 1, packed(192, 269))]
    assert desk.cursor() == (0, 0)


def test_double_click_real_input_four_events_without_pause(desk, window, sleep_log):
    Win32(window).double_click(300, 400, activate=True, move=True)
    assert desk.calls("ShowWindow", "SetCursorPos", "mouse_event", "SendMessage") == [
        ("ShowWindow", window, 1), ("ShowWindow", window, 1), ("SetCursorPos", 300, 400),
        ("mouse_event", 2, 300, 400, 0, 0), ("mouse_event", 4, 300, 400, 0, 0),
        ("mouse_event", 2, 300, 400, 0, 0), ("mouse_event", 4, 300, 400, 0, 0)]
    assert sleep_log == []


def test_hover_posts_mouse_move(desk, window):
    z_before = desk.z_order()
    assert Win32(window).hover(100, 120) is None
    assert desk.calls() == [("PostMessage", window, 0x200, 0, packed(-8, -11))]
    assert desk.cursor() == (0, 0)
    assert desk.z_order() == z_before


@pytest.mark.parametrize("call", [
    pytest.param(lambda w: w.click(1, 2), id="click"),
    pytest.param(lambda w: w.hover(1, 2), id="hover"),
    pytest.param(lambda w: w.double_click(1, 2), id="double_click"),
    pytest.param(lambda w: w.click(1, 2, move=True), id="click-move"),
])
def test_bad_window_handle_raises_platform_error(desk, sleeps, call):
    with pytest.raises(deskwand.error) as caught:
        call(Win32(0x7777))
    assert caught.value.winerror == 1400


@pytest.mark.parametrize("x, error", [
    pytest.param(1.5, TypeError, id="float"),
    pytest.param("1", TypeError, id="str"),
    pytest.param(2 ** 40, OverflowError, id="too-big"),
])
def test_point_that_is_no_c_int_fails_before_any_message(desk, window, x, error):
    with pytest.raises(error):
        Win32(window).click(x, 5)
    assert desk.calls() == []


def test_slow_window_blocks_click_but_not_hover(desk, window):
    desk.set_message_delay(window, 1.0)
    w = Win32(window)
    clicking = threading.Thread(target=w.click, args=(300, 400), daemon=True)
    hovering = threading.Thread(target=w.hover, args=(300, 400), daemon=True)
    clicking.start()
    clicking.join(timeout=0.3)
    assert clicking.is_alive()          # still waiting for the window to handle the messages
    hovering.start()
    hovering.join(timeout=1.0)
    assert not hovering.is_alive()      # the post returned while the click was still blocked
    assert clicking.is_alive()
    clicking.join(timeout=10)
    assert not clicking.is_alive()
    assert [c[2] for c in desk.calls("SendMessage")] == [0x201, 0x202]
