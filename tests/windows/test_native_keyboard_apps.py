"""Typing and key combinations into Wine's own notepad and wordpad, in the background as in the foreground."""

import contextlib
import ctypes
import time
from ctypes import wintypes

import pytest

import deskwand
from native_helpers import held_keys
from wine_apps import wait_for, wine_app

user32 = ctypes.WinDLL("user32")
user32.SendMessageW.restype = ctypes.c_ssize_t
user32.SendMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, ctypes.c_void_p]
user32.GetClipboardData.restype = ctypes.c_void_p
kernel32 = ctypes.WinDLL("kernel32")
kernel32.GlobalLock.restype = ctypes.c_void_p
kernel32.GlobalLock.argtypes = [ctypes.c_void_p]
kernel32.GlobalUnlock.argtypes = [ctypes.c_void_p]
ROUNDS = 10
WORDPAD = r"C:\Program Files\Windows NT\Accessories\wordpad.exe"


def text(hwnd):
    """A control's text as WM_GETTEXT answers it (the system copies it across processes)."""
    buffer = ctypes.create_unicode_buffer(65536)
    length = user32.SendMessageW(hwnd, 0x000D, len(buffer), ctypes.cast(buffer, ctypes.c_void_p))
    return buffer[:length]


def set_text(hwnd, value):
    user32.SendMessageW(hwnd, 0x000C, 0, ctypes.cast(ctypes.c_wchar_p(value), ctypes.c_void_p))


def clipboard_text():
    """The clipboard's CF_UNICODETEXT text, or None."""
    for _ in range(100):  # another program may hold it open for a moment
        if user32.OpenClipboard(None):
            break
        time.sleep(0.01)
    else:
        pytest.fail("the clipboard stayed held by another program")
    try:
        data = user32.GetClipboardData(13)
        if not data:
            return None
        try:
            return ctypes.wstring_at(kernel32.GlobalLock(data))
        finally:
            kernel32.GlobalUnlock(data)
    finally:
        user32.CloseClipboard()


def unmodified(edit):
    """Marks the document unchanged, so that closing the application asks nothing."""
    user32.SendMessageW(edit.hwnd, 0x00B9, 0, None)  # EM_SETMODIFY


def control(app, class_name):
    """The application's first control of that class, once it exists."""
    return wait_for(lambda: app.window.children(class_name=class_name), what=f"a {class_name} control")[0]


@pytest.fixture(scope="module")
def notepads():
    """Two notepads, the second started last and so in front of the first."""
    with contextlib.ExitStack() as stack:
        apps = [stack.enter_context(wine_app("notepad.exe", class_name="Notepad")) for _ in range(2)]
        yield apps
        for app in apps:
            unmodified(control(app, "Edit"))


@pytest.fixture
def behind(notepads):
    """The edit control of the notepad that lies behind the other one, emptied."""
    back, front = notepads
    user32.SetForegroundWindow(front.window.hwnd)
    edit = control(back, "Edit")
    set_text(edit.hwnd, "")
    yield deskwand.Win32(edit.hwnd)
    assert held_keys() == []  # nothing pressed for the rest of the system, ever


def test_typed_line_breaks_arrive_in_a_background_notepad(behind):
    behind.input("one\ntwo\n\nthree", delay=0)
    assert text(behind.hwnd) == "one\r\ntwo\r\n\r\nthree"


def test_typed_line_breaks_arrive_in_wordpad():
    with wine_app(WORDPAD, class_name="WORDPADTOP") as app:
        rich = control(app, "RichEdit20W")
        rich.input("one\ntwo", delay=0)
        assert text(rich.hwnd) == "one\r\ntwo"
        unmodified(rich)
    assert held_keys() == []


@pytest.mark.parametrize(
    "select_all, copy",
    [
        pytest.param(lambda w: w.shortcut_select_all(), lambda w: w.shortcut_copy(), id="presets"),
        pytest.param(
            lambda w: w.send_keys_shortcut("{CTRL}{A}"), lambda w: w.send_keys_shortcut("{CTRL}{C}"), id="combinations"
        ),
        pytest.param(
            lambda w: w.send_keys_shortcut("{LCTRL}{a}"),
            lambda w: w.send_keys_shortcut("{RCTRL}{c}"),
            id="left-right-ctrl",
        ),
    ],
)
def test_select_all_and_copy_in_a_background_notepad(behind, select_all, copy):
    copied = []
    for round_ in range(ROUNDS):
        written = f"round {round_}: the user's own text"
        set_text(behind.hwnd, written)
        deskwand.SetClipboardText("")
        select_all(behind)
        copy(behind)
        copied.append(clipboard_text() == written)
        assert text(behind.hwnd) == written  # never a stray "a" or "c" typed into it
    assert copied == [True] * ROUNDS


def test_copy_and_paste_between_two_notepads(notepads, behind):
    front = control(notepads[1], "Edit")
    set_text(behind.hwnd, "first line\r\nsecond line")
    set_text(front.hwnd, "to be replaced")
    behind.shortcut_select_all()
    behind.shortcut_copy()
    front.shortcut_select_all()
    front.shortcut_paste()
    assert text(front.hwnd) == "first line\r\nsecond line"


def file_name_field(dialog):
    """The file dialog's file name field: edt1, or the edit inside the combo box cmb13."""
    user32.GetParent.restype = ctypes.c_void_p
    user32.GetDlgCtrlID.argtypes = [ctypes.c_void_p]
    for edit in dialog.children(class_name="Edit"):
        if user32.GetDlgCtrlID(edit.hwnd) == 0x480 or user32.GetDlgCtrlID(user32.GetParent(edit.hwnd)) == 0x47C:
            return edit.hwnd
    raise AssertionError(f"no file name field among {[(e.hwnd, e.class_name()) for e in dialog.children()]}")


def test_save_as_end_to_end(tmp_path):
    with wine_app("notepad.exe", class_name="Notepad") as app:
        edit = control(app, "Edit")
        edit.input("saved by deskwand\nline two", delay=0)
        # Ctrl+S on a document never saved asks for its name. The key reaches notepad's own
        # accelerator table, and the dialog's modal loop runs inside its handling.
        edit.send_keys_shortcut("{CTRL}{S}")
        dialog = deskwand.wait_window(class_name="#32770", process_id=app.pid, timeout=20)
        name_field = file_name_field(dialog)
        target = tmp_path / "saved.txt"
        deskwand.Win32(name_field).input(str(target), delay=0)
        user32.GetDlgItem.restype = ctypes.c_void_p
        save = deskwand.Win32(user32.GetDlgItem(dialog.hwnd, 1))  # IDOK, the Save button
        left, top, right, bottom = save.rect()
        save.click((left + right) // 2, (top + bottom) // 2)
        saved = wait_for(
            lambda: target.exists() and target.stat().st_size > 0 and target.read_bytes(), what="the saved file"
        )
        content = saved.decode("utf-8-sig", errors="replace") if b"\x00" not in saved else saved.decode("utf-16")
        assert content.splitlines() == ["saved by deskwand", "line two"]
    assert held_keys() == []
