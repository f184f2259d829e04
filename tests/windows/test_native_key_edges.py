"""Key combinations at the edges of real use: windows their keys close, system keys and menus,
several processes sending to one window, a window of the calling thread."""

import subprocess
import sys
import textwrap

import pytest

import deskwand
from native_helpers import held_keys
from target_window import user32  # its calls declared once there
from wine_apps import wait_for, wine_app

ROUNDS = 4
WORDPAD = r"C:\Program Files\Windows NT\Accessories\wordpad.exe"


@pytest.fixture(autouse=True)
def nothing_held():
    yield
    assert held_keys() == []  # nothing pressed for the rest of the system, ever


def menus(app):
    return app.windows("#32768")


@pytest.mark.parametrize(
    "command, class_name, keys",
    [
        pytest.param("notepad.exe", "Notepad", "{ALT}{F}", id="notepad-alt-f"),
        pytest.param("notepad.exe", "Notepad", "{LALT}{E}", id="notepad-left-alt-e"),
        pytest.param(WORDPAD, "WORDPADTOP", "{ALT}{O}", id="wordpad-alt-o"),
    ],
)
def test_alt_letter_opens_the_menu_of_a_background_application(foreign_window, command, class_name, keys):
    with wine_app(command, class_name=class_name) as app:
        opened = 0
        for _ in range(ROUNDS):
            foreign_window(rect=(700, 200, 1000, 500)).make_foreground()  # the application is behind
            app.window.send_keys_shortcut(keys)
            opened += bool(wait_for(lambda: menus(app), what="the menu"))
            app.window.send_keys_shortcut("{ESC}")  # the popup closes
            app.window.send_keys_shortcut("{ESC}")  # and the menu bar lets go
            wait_for(lambda: not menus(app), what="the menu closed")
        assert opened == ROUNDS


def test_f10_then_down_opens_the_first_menu(foreign_window):
    with wine_app("notepad.exe", class_name="Notepad") as app:
        foreign_window(rect=(700, 200, 1000, 500)).make_foreground()
        app.window.send_keys_shortcut("{F10}")
        app.window.send_keys_shortcut("{DOWN}")
        assert wait_for(lambda: menus(app), what="the menu")
        app.window.send_keys_shortcut("{ESC}")
        app.window.send_keys_shortcut("{ESC}")


@pytest.mark.parametrize("key", ["{ENTER}", "{ESC}"])
def test_key_that_closes_a_message_box_returns_normally(foreign_window, key):
    target = foreign_window(behaviour="messagebox")
    for _ in range(ROUNDS):
        origin = target.client_to_screen(0, 0)
        deskwand.Win32(target.hwnd).click(origin[0] + 50, origin[1] + 50)
        box = deskwand.wait_window(class_name="#32770", process_id=target.pid, timeout=20)
        assert box.send_keys_shortcut(key) is None  # delivered: the box closing is no error
        wait_for(lambda: not user32.IsWindow(box.hwnd), what="the message box closed")
        target.wait_for(lambda r: any(m["msg"] == "messagebox-closed" for m in r))
        target.reports.clear()


def test_combination_to_a_closed_window_is_error_1400(foreign_window):
    target = foreign_window()
    hwnd = target.hwnd
    target.close()
    wait_for(lambda: not user32.IsWindow(hwnd), what="the window gone")
    with pytest.raises(deskwand.error) as raised:
        deskwand.Win32(hwnd).send_keys_shortcut("{CTRL}{A}")
    assert raised.value.winerror == 1400


SENDER = """
import sys, types
import deskwand
deskwand.time = types.SimpleNamespace(sleep=lambda seconds: None)
win = deskwand.Win32(int(sys.argv[1]))
for _ in range(int(sys.argv[2])):
    win.send_keys_shortcut("{CTRL}{A}")
"""


def test_two_processes_sending_to_one_window_never_interleave(foreign_window):
    target = foreign_window()
    each = 400
    senders = [
        subprocess.Popen(
            [sys.executable, "-c", textwrap.dedent(SENDER), str(target.hwnd), str(each)],
            stdin=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            text=True,
        )
        for _ in range(2)
    ]
    for sender in senders:
        _, errors = sender.communicate(timeout=600)
        assert (sender.returncode, errors) == (0, "")
    reports = target.wait_for(
        lambda r: sum(m["msg"] == "WM_KEYUP" and m["wparam"] == 0x11 for m in r) >= 2 * each, timeout=60
    )
    letters = [m for m in reports if m["msg"] == "WM_KEYDOWN" and m["wparam"] == 0x41]
    assert len(letters) == 2 * each
    assert [m for m in letters if not m["ctrl"]] == []  # 0 plain letters
    assert [m for m in reports if m["msg"] == "WM_CHAR" and m["wparam"] != 1] == []  # only Ctrl+A's character


def test_eight_threads_sending_to_one_window_never_interleave(foreign_window, monkeypatch):
    import threading
    import types

    monkeypatch.setattr(deskwand, "time", types.SimpleNamespace(sleep=lambda seconds: None))
    target = foreign_window()
    win = deskwand.Win32(target.hwnd)
    errors = []

    def send():
        try:
            for _ in range(50):
                win.send_keys_shortcut("{CTRL}{A}")
        except Exception as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=send) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(600)
    assert errors == []
    reports = target.wait_for(
        lambda r: sum(m["msg"] == "WM_KEYUP" and m["wparam"] == 0x11 for m in r) >= 400, timeout=60
    )
    letters = [m for m in reports if m["msg"] == "WM_KEYDOWN" and m["wparam"] == 0x41]
    assert len(letters) == 400
    assert [m for m in letters if not m["ctrl"]] == []  # 0 plain letters


def test_combination_to_a_window_of_the_calling_thread_is_a_clear_error():
    hwnd = user32.CreateWindowExW(0, "STATIC", "own", 0x10000000, 50, 50, 200, 100, None, None, None, None)
    assert hwnd
    try:
        with pytest.raises(RuntimeError, match="belongs to the calling thread"):
            deskwand.Win32(hwnd).send_keys_shortcut("{CTRL}{A}")
    finally:
        user32.DestroyWindow(hwnd)
