"""Capture of a window that paints itself, and clipboard text read back through the Windows API."""

import ctypes
import threading
import time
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


def test_the_capture_of_a_framed_window_lines_up_with_its_rectangle(own_window):
    # The window's own pixels where the window's rectangle says, its client area at the frame's
    # offset (under Wine, whose PrintWindow leaves the DC unmoved, the module moves it).
    window = own_window(colour=(30, 160, 60))
    rect = wintypes.RECT()
    assert user32.GetWindowRect(wintypes.HWND(window.hwnd), ctypes.byref(rect))
    client = client_box(window.hwnd, 0, 0, 0, 0)[:2]
    size = wintypes.RECT()
    assert user32.GetClientRect(wintypes.HWND(window.hwnd), ctypes.byref(size))
    image = deskwand.Win32(window.hwnd).capture((rect.left, rect.top, rect.right, rect.bottom))
    assert image.size == (rect.right - rect.left, rect.bottom - rect.top)
    dx, dy = client[0] - rect.left, client[1] - rect.top
    assert (dx, dy) != (0, 0)  # a framed window
    assert_one_colour(image.crop((dx, dy, dx + size.right, dy + size.bottom)), (30, 160, 60))
    assert image.getpixel((0, 0)) != (30, 160, 60)  # the frame's corner is no part of the client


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


CHURN_SECONDS = 3.0


def test_capture_while_windows_are_destroyed_and_re_created_is_a_picture_or_error_1400():
    # Windows of this process come and go, each on a thread of its own that ends with it (Wine
    # answers 5 for a window whose thread ended); each capture of the newest one is its picture
    # or error 1400, never a black picture returned as success.
    from target_window import TargetWindow

    rect, colour = (300, 300, 620, 540), (30, 160, 60)
    newest, stop = {}, threading.Event()

    def one_window():
        window = TargetWindow(rect, colour, lambda report: None)
        window.create()
        newest["hwnd"] = window.hwnd
        threading.Timer(0.03, window.close).start()
        window.run()

    def churn():
        while not stop.is_set():
            thread = threading.Thread(target=one_window, daemon=True)
            thread.start()
            thread.join(10)

    churner = threading.Thread(target=churn, daemon=True)
    churner.start()
    outcomes = {"picture": 0, "black": 0, "1400": 0}
    others = []
    deadline = time.monotonic() + CHURN_SECONDS
    while time.monotonic() < deadline:
        hwnd = newest.get("hwnd")
        if hwnd is None:
            time.sleep(0.001)
            continue
        try:
            image = deskwand.Win32(hwnd).capture(rect)
        except deskwand.error as error:
            if error.winerror == 1400:
                outcomes["1400"] += 1
            else:
                others.append(str(error))
            continue
        outcomes["black" if image.getpixel((160, 120)) == (0, 0, 0) else "picture"] += 1
    stop.set()
    churner.join(20)
    print(f"captures of windows coming and going: {outcomes}, other errors {others[:3]}")
    assert outcomes["black"] == 0 and others == []
    assert outcomes["picture"] > 0 and outcomes["1400"] > 0  # both cases were met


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
