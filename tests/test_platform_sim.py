"""The simulated desktop behind the module's Windows objects: state, Windows-like answers, record."""

import ctypes
import sys
import threading
import time

import pytest

import deskwand
from deskwand import kernel32, msvcrt, user32, win32api, win32con, win32gui, win32ui
from helpers import wait_until

BAD = 0x7FFF0000  # never a simulated handle


@pytest.mark.parametrize(
    "monitors, expected",
    [
        pytest.param(
            [(0, 0, 1920, 1080)], {0: 1920, 1: 1080, 76: 0, 77: 0, 78: 1920, 79: 1080, 80: 1}, id="one-monitor"
        ),
        pytest.param(
            [(0, 0, 1920, 1080), (-1280, 0, 1280, 1024)],
            {0: 1920, 1: 1080, 76: -1280, 77: 0, 78: 3200, 79: 1080, 80: 2},
            id="second-left",
        ),
        pytest.param(
            [(0, 0, 1600, 900), (1600, -300, 1200, 1600)],
            {0: 1600, 1: 900, 76: 0, 77: -300, 78: 2800, 79: 1600, 80: 2},
            id="second-right-taller",
        ),
    ],
)
def test_system_metrics_describe_primary_and_virtual_screen(desk, monitors, expected):
    desk.set_monitors(monitors)
    assert {index: user32.GetSystemMetrics(index) for index in expected} == expected
    assert desk.monitors() == monitors


def test_screen_to_client_follows_the_window_when_it_moves(desk):
    hwnd = desk.create_window((100, 50, 500, 450), client_offset=(8, 31))
    assert win32gui.ScreenToClient(hwnd, (200, 100)) == (92, 19)
    win32gui.SetWindowPos(hwnd, 0, 300, 300, 0, 0, win32con.SWP_NOSIZE | win32con.SWP_NOZORDER)
    assert win32gui.GetWindowRect(hwnd) == (300, 300, 700, 700)
    assert win32gui.ScreenToClient(hwnd, (200, 100)) == (-108, -231)
    assert desk.window_info(hwnd)["client_origin"] == (308, 331)


def test_child_window_moves_with_its_parent_and_reports_it(desk):
    parent = desk.create_window((0, 0, 400, 400))
    child = desk.create_window((20, 40, 120, 140), parent=parent, client_offset=(0, 0))
    assert win32gui.GetParent(child) == parent and user32.GetParent(parent) == 0
    win32gui.SetWindowPos(parent, 0, 100, 100, 0, 0, win32con.SWP_NOSIZE | win32con.SWP_NOZORDER)
    assert win32gui.GetWindowRect(child) == (120, 140, 220, 240)
    assert child not in desk.z_order()


@pytest.mark.parametrize(
    "call, funcname",
    [
        pytest.param(lambda: win32gui.GetWindowRect(BAD), "GetWindowRect", id="GetWindowRect"),
        pytest.param(lambda: win32gui.ScreenToClient(BAD, (1, 2)), "ScreenToClient", id="ScreenToClient"),
        pytest.param(lambda: win32gui.SetWindowPos(BAD, -1, 0, 0, 0, 0, 3), "SetWindowPos", id="SetWindowPos"),
        pytest.param(lambda: win32gui.GetWindowDC(BAD), "GetWindowDC", id="GetWindowDC"),
        pytest.param(lambda: win32api.PostMessage(BAD, win32con.WM_KEYDOWN, 65, 0), "PostMessage", id="PostMessage"),
    ],
)
def test_bad_window_handle_raises_error_naming_the_call(desk, call, funcname):
    with pytest.raises(deskwand.error) as caught:
        call()
    assert isinstance(caught.value, OSError)
    assert (caught.value.winerror, caught.value.funcname) == (1400, funcname)
    # The host formats an OSError that carries a Windows error code as "[WinError N]" on Windows.
    code = "WinError" if sys.platform == "win32" else "Errno"
    assert str(caught.value) == f"[{code} 1400] {funcname} failed: Invalid window handle."


@pytest.mark.parametrize(
    "code, text",
    [
        pytest.param(5, "Access is denied.", id="known"),
        pytest.param(0x2000F00D, "Unknown error.", id="no-system-text"),
    ],
)
def test_error_text_is_the_systems_and_the_code_stays_the_last_error(desk, code, text):
    desk.fail_next("GetWindowRect", error=code)
    with pytest.raises(deskwand.error) as caught:
        win32gui.GetWindowRect(desk.create_window())
    assert str(caught.value).endswith(f"] GetWindowRect failed: {text}")
    assert kernel32.GetLastError() == code  # looking the text up hid nothing


@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda: user32.GetParent(BAD), id="GetParent"),
        pytest.param(lambda: user32.GetWindowLongW(BAD, -20), id="GetWindowLongW"),
        pytest.param(lambda: user32.SetWindowLongW(BAD, -20, 0x20), id="SetWindowLongW"),
        pytest.param(lambda: user32.PostMessageW(BAD, 0x100, 65, 0), id="PostMessageW"),
        pytest.param(lambda: win32gui.ShowWindow(BAD, 1), id="ShowWindow"),
        pytest.param(lambda: win32api.SendMessage(BAD, 0x102, 65, 0), id="SendMessage"),
    ],
)
def test_bad_window_handle_returns_zero_where_the_host_does_not_raise(desk, call):
    assert call() == 0
    assert kernel32.GetLastError() == 1400


def test_send_message_blocks_for_the_window_while_post_message_and_python_go_on(desk):
    hwnd = desk.create_window()
    desk.set_message_delay(hwnd, 0.5)
    sender = threading.Thread(target=win32api.SendMessage, args=(hwnd, win32con.WM_CHAR, ord("a"), 0))
    sender.start()
    try:
        assert wait_until(lambda: desk.calls("SendMessage"))
        # The sender is inside the window's handling; this thread still runs Python (the GIL
        # is free) and a posted message returns without waiting for the busy window.
        win32api.PostMessage(hwnd, win32con.WM_CHAR, ord("b"), 0)
        assert sender.is_alive()
        assert desk.window_text(hwnd) == "ab"
    finally:
        sender.join(timeout=10)
    assert not sender.is_alive()


def test_sent_messages_are_handled_one_at_a_time_per_window(desk):
    hwnd = desk.create_window()
    desk.set_message_delay(hwnd, 0.2)
    senders = [threading.Thread(target=win32api.SendMessage, args=(hwnd, win32con.WM_CHAR, ord(c), 0)) for c in "xy"]
    for s in senders:
        s.start()
    for s in senders:
        s.join(timeout=10)
    first, second = [t for t, name, _ in desk.events() if name == "SendMessage"]
    assert second - first >= 0.2
    assert sorted(desk.window_text(hwnd)) == ["x", "y"]


@pytest.mark.parametrize(
    "handler, error",
    [
        pytest.param("drag-and-drop", ValueError, id="unknown-name"),
        pytest.param(None, TypeError, id="not-a-str"),
    ],
)
def test_mouse_handler_names_are_checked(desk, handler, error):
    hwnd = desk.create_window()
    with pytest.raises(error):
        desk.set_mouse_handler(hwnd, handler)
    with pytest.raises(ValueError):
        desk.set_mouse_handler(hwnd + 4, "drag")  # no such window
    assert desk.mouse_loop(hwnd) is None


def test_a_sent_button_up_does_not_end_a_tracking_loop_but_a_posted_one_does(desk):
    hwnd = desk.create_window()
    desk.set_mouse_handler(hwnd, "drag")
    # The down's sender waits for the loop (on its own thread); the loop answers other senders.
    down = threading.Thread(target=win32api.SendMessage, args=(hwnd, 0x201, 1, 0), daemon=True)
    down.start()
    assert wait_until(lambda: desk.mouse_loop(hwnd) == "tracking")
    win32api.SendMessage(hwnd, 0x202, 0, 0)
    assert desk.mouse_loop(hwnd) == "tracking" and down.is_alive()
    win32api.PostMessage(hwnd, 0x202, 0, 0)
    down.join(10)
    assert not down.is_alive() and desk.mouse_loop(hwnd) is None


TOPMOST, NOTOPMOST, TOP, BOTTOM = -1, -2, 0, 1


@pytest.mark.parametrize(
    "moves, order, topmost",
    [
        pytest.param([], "cba", "", id="newest-in-front"),
        pytest.param([("a", TOPMOST)], "acb", "a", id="topmost-to-front"),
        pytest.param([("a", TOPMOST), ("b", TOP)], "abc", "a", id="top-stays-behind-topmost"),
        pytest.param([("a", TOPMOST), ("a", NOTOPMOST)], "acb", "", id="notopmost-leads-the-others"),
        pytest.param([("b", NOTOPMOST)], "cba", "", id="notopmost-on-normal-window-no-change"),
        pytest.param([("c", BOTTOM)], "bac", "", id="bottom"),
        pytest.param([("c", "a")], "bac", "", id="after-another-window"),
        pytest.param([("a", TOPMOST), ("a", BOTTOM)], "cba", "", id="bottom-clears-topmost"),
    ],
)
def test_set_window_pos_z_order_and_topmost(desk, moves, order, topmost):
    hwnds = {name: desk.create_window() for name in "abc"}
    names = {h: n for n, h in hwnds.items()}
    for name, after in moves:
        win32gui.SetWindowPos(
            hwnds[name], hwnds.get(after, after), 0, 0, 0, 0, win32con.SWP_NOMOVE | win32con.SWP_NOSIZE
        )
    assert "".join(names[h] for h in desk.z_order()) == order
    assert "".join(n for n in "abc" if desk.window_info(hwnds[n])["topmost"]) == topmost
    assert all(desk.window_info(h)["rect"] == (100, 100, 900, 700) for h in hwnds.values())


def test_new_window_goes_behind_existing_topmost_windows(desk):
    pinned = desk.create_window(topmost=True)
    normal = desk.create_window()
    assert desk.z_order() == [pinned, normal]
    assert desk.window_info(pinned)["exstyle"] & win32con.WS_EX_TOPMOST


@pytest.mark.parametrize(
    "start, cmd, expected, was_visible",
    [
        pytest.param("minimized", 1, "normal", 1, id="restore-minimized"),
        pytest.param("maximized", 1, "normal", 1, id="restore-maximized"),
        pytest.param("hidden", 1, "normal", 0, id="show-hidden"),
        pytest.param("normal", 6, "minimized", 1, id="minimize"),
        pytest.param("normal", 0, "hidden", 1, id="hide"),
        pytest.param("minimized", 5, "minimized", 1, id="show-keeps-state"),
    ],
)
def test_show_window(desk, start, cmd, expected, was_visible):
    hwnd = desk.create_window(show=start)
    assert win32gui.ShowWindow(hwnd, cmd) == was_visible
    assert desk.window_info(hwnd)["show"] == expected
    assert desk.calls("ShowWindow") == [("ShowWindow", hwnd, cmd)]


def test_extended_style_round_trip(desk):
    hwnd = desk.create_window(exstyle=0x100)
    style = user32.GetWindowLongW(hwnd, deskwand.GWL_EXSTYLE)
    added = style | deskwand.WS_EX_LAYERED | deskwand.WS_EX_TRANSPARENT
    assert user32.SetWindowLongW(hwnd, deskwand.GWL_EXSTYLE, added) == 0x100
    assert user32.GetWindowLongW(hwnd, deskwand.GWL_EXSTYLE) == 0x80120
    assert user32.SetWindowLongW(hwnd, deskwand.GWL_EXSTYLE, 0) == 0x80120
    assert desk.calls("SetWindowLongW")[0] == ("SetWindowLongW", hwnd, -20, 0x80120)
    assert desk.window_info(hwnd)["exstyle"] == 0


def put_on_clipboard(text):
    """The clipboard steps a program takes, with a zero-terminated UTF-16 block."""
    data = text.encode("utf-16-le") + b"\0\0"
    block = kernel32.GlobalAlloc(0, len(data))
    address = kernel32.GlobalLock(block)
    ctypes.memmove(address, data, len(data))
    kernel32.GlobalUnlock(block)
    if not user32.OpenClipboard(0):
        return False
    user32.EmptyClipboard()
    assert user32.SetClipboardData(13, block) == block
    assert user32.CloseClipboard()
    return True


@pytest.mark.parametrize(
    "text, stored",
    [
        pytest.param("abc", "abc", id="ascii"),
        pytest.param("", "", id="empty"),
        pytest.param("日本 \U0001f600!", "日本 \U0001f600!", id="non-bmp"),
        pytest.param("ab\0cd", "ab", id="embedded-zero-ends-text"),
    ],
)
def test_clipboard_round_trip(desk, text, stored):
    assert put_on_clipboard(text)
    assert desk.clipboard_text() == stored
    assert desk.calls("SetClipboardData") == [("SetClipboardData", 13, stored)]


def test_clipboard_held_by_another_owner_cannot_be_opened(desk):
    desk.set_clipboard_text("before")
    desk.hold_clipboard(True)
    assert not put_on_clipboard("after")
    assert kernel32.GetLastError() == 5
    assert desk.clipboard_text() == "before"
    desk.hold_clipboard(False)
    assert put_on_clipboard("after") and desk.clipboard_text() == "after"


def test_clipboard_calls_need_it_open(desk):
    block = kernel32.GlobalAlloc(0, 4)
    assert user32.EmptyClipboard() == 0 and kernel32.GetLastError() == 1418
    assert user32.SetClipboardData(13, block) == 0 and kernel32.GetLastError() == 1418
    assert user32.CloseClipboard() == 0 and kernel32.GetLastError() == 1418
    assert desk.clipboard_text() is None


def test_clipboard_open_in_another_thread_is_refused(desk):
    opened = threading.Event()
    release = threading.Event()

    def other_program():
        user32.OpenClipboard(0)
        opened.set()
        release.wait(timeout=10)
        user32.CloseClipboard()

    other = threading.Thread(target=other_program)
    other.start()
    try:
        assert opened.wait(timeout=10)
        assert user32.OpenClipboard(0) == 0
    finally:
        release.set()
        other.join(timeout=10)
    assert user32.OpenClipboard(0) == 1 and user32.CloseClipboard() == 1


def test_wcsncpy_copies_up_to_the_first_zero_and_pads(desk):
    block = kernel32.GlobalAlloc(0, 12)
    address = kernel32.GlobalLock(block)
    ctypes.memmove(address, b"\xff" * 12, 12)
    assert msvcrt.wcsncpy(address, "ab\0c", 6) == address
    assert ctypes.string_at(address, 12) == "ab".encode("utf-16-le") + b"\0" * 8
    assert kernel32.GlobalSize(block) == 12


def capture(hwnd, flags=0, size=None):
    """The window capture steps, as the host's Windows objects take them."""
    left, top, right, bottom = win32gui.GetWindowRect(hwnd)
    width, height = size or (right - left, bottom - top)
    window_dc = win32gui.GetWindowDC(hwnd)
    dc = win32ui.CreateDCFromHandle(window_dc)
    memory_dc = dc.CreateCompatibleDC()
    bitmap = win32ui.CreateBitmap()
    bitmap.CreateCompatibleBitmap(dc, width, height)
    memory_dc.SelectObject(bitmap)
    user32.PrintWindow(hwnd, memory_dc.GetSafeHdc(), flags)
    info, bits = bitmap.GetInfo(), bitmap.GetBitmapBits(True)
    win32gui.DeleteObject(bitmap.GetHandle())
    memory_dc.DeleteDC()
    dc.DeleteDC()
    win32gui.ReleaseDC(hwnd, window_dc)
    return info, bits


def test_print_window_draws_the_window_pixels_and_everything_is_released(desk):
    hwnd = desk.create_window((10, 10, 13, 12))
    pixels = bytes(range(3 * 2 * 4))
    desk.set_pixels(hwnd, pixels)
    info, bits = capture(hwnd)
    assert (info["bmWidth"], info["bmHeight"], info["bmWidthBytes"], info["bmBitsPixel"]) == (3, 2, 12, 32)
    assert bits == pixels
    assert (desk.live_dcs(), desk.live_bitmaps()) == (0, 0)
    assert desk.calls("PrintWindow") == [("PrintWindow", hwnd, 0)]


P, Q, Z = b"\x03\x02\x01\x00", b"\x06\x05\x04\x00", b"\0\0\0\0"


@pytest.mark.parametrize(
    "flags, size, rows",
    [
        pytest.param(0, (4, 4), [P + P + P + Z, P + Q + P + Z, P + P + P + Z, Z * 4], id="bigger-bitmap"),
        pytest.param(0, (2, 1), [P + P], id="smaller-bitmap"),
        pytest.param(1, (2, 2), [Q + Z, Z + Z], id="client-only"),
    ],
)
def test_print_window_clips_to_the_bitmap(desk, flags, size, rows):
    hwnd = desk.create_window((0, 0, 3, 3), client_offset=(1, 1))
    desk.set_pixels(hwnd, P * 4 + Q + P * 4)
    _, bits = capture(hwnd, flags, size)
    assert bits == b"".join(rows)


def test_print_window_fills_with_the_window_colour(desk):
    hwnd = desk.create_window((0, 0, 2, 1), color=(1, 2, 3))
    assert capture(hwnd)[1] == P * 2


def test_device_contexts_and_bitmaps_are_counted_until_released(desk):
    hwnd = desk.create_window()
    window_dc = win32gui.GetWindowDC(hwnd)
    dc = win32ui.CreateDCFromHandle(window_dc)
    memory_dc = dc.CreateCompatibleDC()
    bitmap = win32ui.CreateBitmap()
    bitmap.CreateCompatibleBitmap(dc, 10, 10)
    memory_dc.SelectObject(bitmap)
    assert (desk.live_dcs(), desk.live_bitmaps()) == (2, 1)
    win32gui.DeleteObject(bitmap.GetHandle())  # still selected: goes with its DC
    assert desk.live_bitmaps() == 1
    memory_dc.DeleteDC()
    assert (desk.live_dcs(), desk.live_bitmaps()) == (1, 0)
    assert win32gui.ReleaseDC(hwnd, window_dc) == 1
    assert desk.live_dcs() == 0
    with pytest.raises(deskwand.error) as caught:
        win32gui.DeleteObject(bitmap.GetHandle())
    assert caught.value.funcname == "DeleteObject"


def test_record_has_timestamps_in_order_and_can_be_filtered_and_cleared(desk):
    hwnd = desk.create_window()
    before = time.monotonic()
    win32api.SetCursorPos((5, 6))
    win32api.keybd_event(17, 0, 0, 0)
    win32api.mouse_event(win32con.MOUSEEVENTF_LEFTDOWN, 0, 0)
    win32api.SendMessage(hwnd, win32con.WM_LBUTTONDOWN, 1, win32api.MAKELONG(3, 4))
    user32.PostMessageW(hwnd, win32con.WM_MOUSEMOVE, 0, -1)
    after = time.monotonic()
    events = desk.events()
    assert [name for _, name, _ in events] == [
        "SetCursorPos",
        "keybd_event",
        "mouse_event",
        "SendMessage",
        "PostMessage",
    ]
    stamps = [t for t, _, _ in events]
    # time.monotonic() on Windows before CPython 3.13 reads GetTickCount64 (steps of about
    # 15.6 ms) while the record reads the performance counter: the same time base, coarser steps.
    slack = time.get_clock_info("monotonic").resolution
    assert before - slack <= stamps[0] and stamps == sorted(stamps) and stamps[-1] <= after + slack
    assert desk.calls("SendMessage", "PostMessage") == [
        ("SendMessage", hwnd, 0x201, 1, 0x40003),
        ("PostMessage", hwnd, 0x200, 0, -1),
    ]
    assert desk.calls("keybd_event") == [("keybd_event", 17, 0, 0, 0)]
    win32api.mouse_event(win32con.MOUSEEVENTF_WHEEL, 0, 0, -120)
    assert desk.calls("mouse_event")[-1] == ("mouse_event", 0x800, 0, 0, -120, 0)
    desk.clear_events()
    assert desk.events() == [] and desk.calls() == []


def test_keys_mouse_buttons_and_cursor_state(desk):
    win32api.keybd_event(162, 0, 0, 0)
    win32api.keybd_event(65, 0, 0, 0)
    win32api.mouse_event(win32con.MOUSEEVENTF_RIGHTDOWN, 0, 0)
    assert desk.keys_down() == [2, 65, 162] and desk.key_down(65)
    assert win32api.GetAsyncKeyState(65) & 0x8000
    win32api.keybd_event(65, 0, win32con.KEYEVENTF_KEYUP, 0)
    win32api.keybd_event(162, 0, win32con.KEYEVENTF_KEYUP, 0)
    win32api.mouse_event(win32con.MOUSEEVENTF_RIGHTUP, 0, 0)
    assert desk.keys_down() == [] and win32api.GetAsyncKeyState(65) == 0
    win32api.SetCursorPos((5000, -20))  # kept on the screen, as Windows does
    assert desk.cursor() == win32api.GetCursorPos() == (1919, 0)


@pytest.mark.parametrize(
    "messages, text",
    [
        pytest.param([(0x102, ord(c)) for c in "héllo"], "héllo", id="chars"),
        pytest.param([(0x102, 0xD83D), (0x102, 0xDE00), (0x102, ord("!"))], "\U0001f600!", id="surrogate-pair"),
        pytest.param([(0x102, ord("a")), (0x102, 0xD83D), (0x102, 0xDE00), (0x102, 8)], "a", id="backspace-pair"),
        pytest.param([(0x102, ord("a")), (0x102, 8), (0x102, 8)], "", id="backspace-empty"),
        pytest.param([(0x100, 86)], "start", id="v-without-ctrl-no-paste"),
    ],
)
def test_window_acts_like_an_edit_control(desk, messages, text):
    hwnd = desk.create_window(text="start" if text == "start" else "")
    for msg, wparam in messages:
        win32api.SendMessage(hwnd, msg, wparam, 0)
    assert desk.window_text(hwnd) == text


@pytest.mark.parametrize("ctrl", [17, 162, 163])
def test_ctrl_v_pastes_the_clipboard(desk, ctrl):
    hwnd = desk.create_window(text="x")
    desk.set_clipboard_text("\r\n")
    win32api.keybd_event(ctrl, 0, 0, 0)
    win32api.PostMessage(hwnd, win32con.WM_KEYDOWN, 86, 0)
    assert desk.window_text(hwnd) == "x\r\n"


def test_set_and_get_text_messages(desk):
    hwnd = desk.create_window()
    assert win32api.SendMessage(hwnd, win32con.WM_SETTEXT, 0, "新しい") == 1
    assert win32api.SendMessage(hwnd, win32con.WM_GETTEXTLENGTH) == 3
    buffer = bytearray(6)
    assert win32api.SendMessage(hwnd, win32con.WM_GETTEXT, 3, buffer) == 2
    assert bytes(buffer) == "新し".encode("utf-16-le") + b"\0\0"
    with pytest.raises(deskwand.error) as caught:
        win32api.PostMessage(hwnd, win32con.WM_SETTEXT, 0, "x")
    assert caught.value.winerror == 1159


def test_injected_failures_fail_like_windows_then_stop(desk):
    hwnd = desk.create_window()
    desk.fail_next("GetWindowRect", error=5, count=2)
    desk.fail_next("OpenClipboard", error=1418)
    for _ in range(2):
        with pytest.raises(deskwand.error) as caught:
            win32gui.GetWindowRect(hwnd)
        assert (caught.value.winerror, caught.value.funcname) == (5, "GetWindowRect")
    assert win32gui.GetWindowRect(hwnd) == (100, 100, 900, 700)
    assert user32.OpenClipboard(0) == 0 and kernel32.GetLastError() == 1418
    assert user32.OpenClipboard(0) == 1 and user32.CloseClipboard() == 1
    with pytest.raises(ValueError):
        desk.fail_next("NoSuchCall")


def test_reset_gives_a_fresh_desktop(desk):
    hwnd = desk.create_window()
    desk.set_monitors([(0, 0, 800, 600), (800, 0, 800, 600)])
    user32.SetProcessDPIAware()
    win32api.keybd_event(65, 0, 0, 0)
    desk.set_clipboard_text("x")
    desk.hold_clipboard(True)
    desk.fail_next("GetWindowRect")
    win32gui.GetWindowDC(hwnd)
    desk.reset()
    assert desk.monitors() == [(0, 0, 1920, 1080)] and not desk.is_dpi_aware()
    assert desk.z_order() == [] and desk.keys_down() == [] and desk.cursor() == (0, 0)
    assert desk.clipboard_text() is None and (desk.live_dcs(), desk.live_bitmaps()) == (0, 0)
    assert desk.events() == []
    assert put_on_clipboard("free")
    with pytest.raises(ValueError):
        desk.window_info(hwnd)
    assert desk.backend() == "simulated"


def test_make_long_packs_like_the_host(desk):
    assert win32api.MAKELONG(3, 4) == 0x40003
    assert win32api.MAKELONG(-1, 0) == 0xFFFF
    assert win32api.MAKELONG(0, 0x8000) == -0x80000000


@pytest.mark.parametrize(
    "point, expected",
    [
        pytest.param([200, 200], (92, 69), id="list"),
        pytest.param((200.5, 200), TypeError, id="float"),
        pytest.param((200,), TypeError, id="one-item"),
        pytest.param(200, TypeError, id="not-a-pair"),
        pytest.param(("200", 200), TypeError, id="text"),
    ],
)
def test_points_are_pairs_of_integers(desk, point, expected):
    hwnd = desk.create_window()
    if expected is TypeError:
        with pytest.raises(TypeError):
            win32gui.ScreenToClient(hwnd, point)
        with pytest.raises(TypeError):
            win32api.SetCursorPos(point)
        assert desk.calls("SetCursorPos") == []
    else:
        assert win32gui.ScreenToClient(hwnd, point) == expected


@pytest.mark.parametrize("handle", [pytest.param("1", id="str"), pytest.param(1.0, id="float")])
def test_handles_must_be_integers(desk, handle):
    with pytest.raises(TypeError):
        win32gui.GetWindowRect(handle)
