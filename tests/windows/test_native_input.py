"""Mouse and keyboard input of Win32 reaching a real window of another process, as that window reports it."""

import ctypes
import threading
from ctypes import wintypes

import pytest

import deskwand
from deskwand import Keys
from helpers import preset_params
from native_helpers import held_keys, user32

MK_LBUTTON, MK_RBUTTON, MK_MBUTTON = 0x1, 0x2, 0x10


def names(reports):
    return [r["msg"] for r in reports if r.get("msg", "").startswith("WM_") and r["msg"] != "WM_MOUSEMOVE"]


def seen_at(report):
    return report["x"], report["y"]


@pytest.fixture
def target(foreign_window):
    window = foreign_window()
    yield window
    assert held_keys() == []  # nothing a test sent may stay pressed


@pytest.mark.parametrize(
    "button, down, up, flag",
    [
        pytest.param("left", "WM_LBUTTONDOWN", "WM_LBUTTONUP", MK_LBUTTON, id="left"),
        pytest.param("right", "WM_RBUTTONDOWN", "WM_RBUTTONUP", MK_RBUTTON, id="right"),
        pytest.param("mid", "WM_MBUTTONDOWN", "WM_MBUTTONUP", MK_MBUTTON, id="middle"),
    ],
)
def test_message_click_arrives_at_the_client_point(target, button, down, up, flag):
    x, y = target.client_to_screen(70, 45)
    deskwand.Win32(target.hwnd).click(x, y, button=button)
    reports = target.wait_for(lambda r: len(names(r)) >= 2)
    assert [(r["msg"], r["wparam"], seen_at(r)) for r in reports] == [(down, flag, (70, 45)), (up, 0, (70, 45))]


def test_message_double_click_and_hover(target):
    win = deskwand.Win32(target.hwnd)
    win.double_click(*target.client_to_screen(30, 20))
    win.hover(*target.client_to_screen(-5, 300))  # points outside the client area keep their sign
    reports = target.wait_for(lambda r: len(r) >= 5)
    # What a real double click gives a window whose class has CS_DBLCLKS, then the move.
    assert [(r["msg"], r["wparam"], seen_at(r)) for r in reports] == [
        ("WM_LBUTTONDOWN", MK_LBUTTON, (30, 20)),
        ("WM_LBUTTONUP", 0, (30, 20)),
        ("WM_LBUTTONDBLCLK", MK_LBUTTON, (30, 20)),
        ("WM_LBUTTONUP", 0, (30, 20)),
        ("WM_MOUSEMOVE", 0, (-5, 300)),
    ]


def test_click_by_bbox_and_wheel(target):
    left, top = target.client_to_screen(100, 100)
    win = deskwand.Win32(target.hwnd)
    win.click_by_bbox((left, top, left + 60, top + 40), pos="center")
    reports = target.wait_for(lambda r: len(names(r)) >= 2)
    assert [seen_at(r) for r in reports if r["msg"].startswith("WM_L")] == [(130, 120), (130, 120)]
    target.reports.clear()
    win.scroll_wheel((left, top, left + 60, top + 40), delta=-240)
    wheel = target.wait_for(lambda r: any(m["msg"] == "WM_MOUSEWHEEL" for m in r))[-1]
    assert (wheel["wparam"] >> 16) & 0xFFFF == (-240) & 0xFFFF
    x, y = seen_at(wheel)  # wheel messages carry screen coordinates
    assert left <= x <= left + 60 and top <= y <= top + 40


@pytest.mark.parametrize("double", [pytest.param(False, id="click"), pytest.param(True, id="double-click")])
def test_real_input_click_lands_under_the_cursor(target, double):
    x, y = target.client_to_screen(50, 40)
    win = deskwand.Win32(target.hwnd)
    if double:
        win.double_click(x, y, move=True)
        expected = ["WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDBLCLK", "WM_LBUTTONUP"]
    else:
        win.click(x, y, move=True)
        expected = ["WM_LBUTTONDOWN", "WM_LBUTTONUP"]
    reports = target.wait_for(lambda r: len(names(r)) >= len(expected))
    assert names(reports) == expected
    assert {seen_at(r) for r in reports} == {(50, 40)}
    assert deskwand.win32api.GetCursorPos() == (x, y)


@pytest.mark.parametrize(
    "text",
    [
        pytest.param("hello", id="ascii"),
        pytest.param("héllo wörld 世界", id="non-ascii"),
        pytest.param("a🙂b\U0001f600", id="beyond-U+FFFF"),
    ],
)
def test_typed_text_arrives_whole(target, text):
    deskwand.Win32(target.hwnd).input(text, delay=0)
    reports = target.wait_for(lambda r: r and r[-1].get("text") == text)
    assert reports[-1]["text"] == text


@pytest.mark.parametrize("in_front", [pytest.param(True, id="foreground"), pytest.param(False, id="background")])
def test_line_breaks_arrive_as_the_enter_key(target, foreign_window, in_front):
    if in_front:
        target.make_foreground()
    else:
        foreign_window(rect=(700, 200, 1000, 500)).make_foreground()
    deskwand.Win32(target.hwnd).input("one\ntwo", delay=0)
    reports = target.wait_for(lambda r: r and r[-1].get("text") == "one\rtwo")
    enter = [(r["msg"], r["wparam"]) for r in reports if r.get("wparam") == Keys.VK_RETURN]
    assert enter == [("WM_KEYDOWN", 13), ("WM_CHAR", 13), ("WM_KEYUP", 13)]


def key_downs(reports):
    return [(r["wparam"], r["ctrl"], r["shift"]) for r in reports if r["msg"] == "WM_KEYDOWN"]


@pytest.mark.parametrize("in_front", [pytest.param(True, id="foreground"), pytest.param(False, id="background")])
@pytest.mark.parametrize("preset, letter", preset_params())
def test_preset_letter_arrives_with_ctrl_down(target, foreign_window, preset, letter, in_front):
    front = target if in_front else foreign_window(rect=(700, 200, 1000, 500))
    front.make_foreground()
    getattr(deskwand.Win32(target.hwnd), preset)()
    reports = target.wait_for(lambda r: any(m["msg"] == "WM_KEYUP" and m["wparam"] == Keys.VK_CONTROL for m in r))
    assert key_downs(reports) == [(Keys.VK_CONTROL, True, False), (letter, True, False)]
    # The letter became its control character, never a plain letter typed into the window.
    assert [r["wparam"] for r in reports if r["msg"] == "WM_CHAR"] == [letter - ord("A") + 1]
    if not in_front:
        assert [r for r in front.settle() if r["msg"].startswith("WM_KEY")] == []


def test_key_combination_arrives_with_its_modifiers_down(target, foreign_window):
    foreign_window(rect=(700, 200, 1000, 500)).make_foreground()
    deskwand.Win32(target.hwnd).send_keys_shortcut("{CTRL}{SHIFT}{K}")
    reports = target.wait_for(lambda r: sum(m["msg"] == "WM_KEYUP" for m in r) >= 3)
    downs = key_downs(reports)
    # Each key finds itself and the keys before it down; the thread may read a key after the
    # next one was marked down too, so only that much is certain for the modifiers.
    assert [vk for vk, _, _ in downs] == [Keys.VK_CONTROL, Keys.VK_SHIFT, Keys.VK_K]
    assert downs[0][1] and downs[1][1:] == (True, True) and downs[2][1:] == (True, True)
    assert [r["wparam"] for r in reports if r["msg"] == "WM_KEYUP"] == [Keys.VK_K, Keys.VK_SHIFT, Keys.VK_CONTROL]


def window_text(hwnd):
    """The control's text as WM_GETTEXT answers it (the system copies it across processes)."""
    user32 = ctypes.WinDLL("user32")
    user32.SendMessageW.restype = ctypes.c_ssize_t
    user32.SendMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, ctypes.c_void_p]
    buffer = ctypes.create_unicode_buffer(512)
    length = user32.SendMessageW(hwnd, 0x000D, len(buffer), ctypes.cast(buffer, ctypes.c_void_p))  # WM_GETTEXT
    return buffer[:length]


def test_standard_controls_react_to_message_input(foreign_window):
    target = foreign_window(children=True)
    button, edit = target.children["button"], target.children["edit"]
    origin = target.client_to_screen(0, 0)
    deskwand.Win32(button).click(origin[0] + 50, origin[1] + 25)  # the button's own window takes it
    reports = target.wait_for(lambda r: any(m["msg"] == "WM_COMMAND" and m["code"] == 0 for m in r))
    assert [m["control"] for m in reports if m["msg"] == "WM_COMMAND" and m["code"] == 0] == [button]
    deskwand.Win32(edit).input("héllo 🙂", delay=0)
    assert window_text(edit) == "héllo 🙂"


def test_typing_ends_as_done_once_the_window_is_gone(foreign_window):
    # The window took characters, then went away: the text was delivered, the call returns.
    target = foreign_window()
    closing = threading.Timer(0.5, lambda: user32.PostMessageW(target.hwnd, 0x0010, 0, 0))  # WM_CLOSE
    closing.start()
    try:
        assert deskwand.Win32(target.hwnd).input("x" * 100_000, delay=0) is None
    finally:
        closing.join(10)
    assert not user32.IsWindow(target.hwnd)
    # A window gone before the first character is error 1400 (Wine's 5 for a window whose
    # thread ended is checked and reported as 1400 too).
    with pytest.raises(deskwand.error) as caught:
        deskwand.Win32(target.hwnd).input("x", delay=0)
    assert caught.value.winerror == 1400
    assert "WM_CHAR" in str(caught.value)
