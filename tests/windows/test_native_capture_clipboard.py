"""Capture of a window that paints itself, and clipboard text read back through the Windows API."""

import ctypes
import threading
from ctypes import wintypes

import pytest

import deskwand
from native_helpers import under_wine

user32 = ctypes.WinDLL("user32", use_last_error=True)
kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
user32.GetClipboardData.restype = wintypes.HANDLE
user32.OpenClipboard.argtypes = [wintypes.HWND]
kernel32.GlobalLock.restype = ctypes.c_void_p
kernel32.GlobalLock.argtypes = [wintypes.HGLOBAL]
kernel32.GlobalUnlock.argtypes = [wintypes.HGLOBAL]
CF_UNICODETEXT = 13


def client_box(hwnd, left, top, right, bottom):
    origin = wintypes.POINT(0, 0)
    assert user32.ClientToScreen(wintypes.HWND(hwnd), ctypes.byref(origin))
    return (origin.x + left, origin.y + top, origin.x + right, origin.y + bottom)


def assert_one_colour(image, colour):
    assert image.convert("RGB").getcolors() == [(image.width * image.height, colour)]


def test_capture_of_a_window_that_paints_itself(own_window):
    window = own_window(colour=(30, 160, 60))
    box = client_box(window.hwnd, 10, 10, 110, 60)
    image = deskwand.Win32(window.hwnd).capture(box)
    assert image.size == (100, 50)
    assert_one_colour(image, (30, 160, 60))


@pytest.mark.xfail(
    under_wine(),
    strict=True,
    reason="Wine: PrintWindow paints only windows of the calling process and leaves the bitmap "
    "untouched for a window of another process",
)
def test_capture_of_another_processes_window(foreign_window):
    target = foreign_window(colour=(40, 90, 220))
    image = deskwand.Win32(target.hwnd).capture(client_box(target.hwnd, 10, 10, 110, 60))
    assert_one_colour(image, (40, 90, 220))


def clipboard_text():
    assert user32.OpenClipboard(None)
    try:
        handle = user32.GetClipboardData(CF_UNICODETEXT)
        if not handle:
            return None
        address = kernel32.GlobalLock(handle)
        try:
            return ctypes.wstring_at(address)
        finally:
            kernel32.GlobalUnlock(handle)
    finally:
        user32.CloseClipboard()


@pytest.mark.parametrize(
    "text",
    [
        pytest.param("plain", id="ascii"),
        pytest.param("", id="empty"),
        pytest.param("héllo 世界 🙂\U0001f600", id="unicode-beyond-U+FFFF"),
        pytest.param("one\r\ntwo\n", id="line-breaks"),
    ],
)
def test_clipboard_text_round_trips(text):
    assert deskwand.SetClipboardText(text) is True
    assert clipboard_text() == text


def test_clipboard_text_reaches_another_process(foreign_window):
    target = foreign_window()
    deskwand.SetClipboardText("from the test 🙂")
    target.make_foreground()
    deskwand.Win32(target.hwnd).shortcut_paste()
    reports = target.wait_for(lambda r: any(m["msg"] == "pasted" for m in r))
    assert [m["text"] for m in reports if m["msg"] == "pasted"] == ["from the test 🙂"]


def test_clipboard_held_by_another_window_reports_false(own_window):
    holder = own_window()
    assert deskwand.SetClipboardText("before") is True
    assert user32.OpenClipboard(holder.hwnd)
    try:
        result = []
        thread = threading.Thread(target=lambda: result.append(deskwand.SetClipboardText("lost")))
        thread.start()
        thread.join(30)
        assert result == [False]
    finally:
        user32.CloseClipboard()
    assert clipboard_text() == "before"
