"""Menus by path and a control's text on real windows: our own target, Wine's notepad and wordpad."""

import ctypes
import json
import os
import queue
import subprocess
import sys
import threading
import uuid
from ctypes import wintypes

import pytest

import deskwand
from menu_text_app import MenuTextWindow
from native_helpers import under_wine
from wine_apps import wait_for, wine_app

HERE = os.path.dirname(os.path.abspath(__file__))
WORDPAD = r"C:\Program Files\Windows NT\Accessories\wordpad.exe"
ROUNDS = 5
CONTROLS = 200
WM_CLOSE, WM_SETTEXT, EM_SETMODIFY = 0x0010, 0x000C, 0x00B9

user32 = ctypes.WinDLL("user32")
user32.SendMessageW.restype = ctypes.c_ssize_t
user32.SendMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, ctypes.c_void_p]


class ForeignMenuApp:
    """menu_text_app.py in another process: `hwnd`, `pid`, `edits`; `commands()` reads its reports."""

    def __init__(self, controls=0):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "menu_text_app.py"), f"deskwand menus {uuid.uuid4().hex[:8]}",
             str(controls)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, encoding="utf-8",
        )  # fmt: skip
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        first = self.lines.get(timeout=60)
        self.hwnd, self.pid, self.edits = first["hwnd"], first["pid"], first["edits"]

    def _read(self):
        with self.process.stdout:  # closed here, once the process has ended
            for line in self.process.stdout:
                self.lines.put(json.loads(line))

    def command(self, timeout=10):
        return self.lines.get(timeout=timeout)["command"]

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)
        self.reader.join(10)


@pytest.fixture
def foreign_app():
    app = ForeignMenuApp()
    yield app
    app.close()


@pytest.fixture
def own_app():
    app = MenuTextWindow(f"deskwand menus {uuid.uuid4().hex[:8]}")
    yield app
    app.close()


def popups(pid):
    return deskwand.find_windows(class_name="#32768", process_id=pid)


def test_own_menu_is_read_and_chosen_by_command_id(own_app):
    window = deskwand.Win32(own_app.hwnd)
    file_menu = window.menu_items()[0]
    assert file_menu["name"] == "File"
    assert [i["name"] for i in file_menu["items"]] == ["New", "Open...", "", "Recent", "Export", "Exit"]
    assert file_menu["items"][3]["items"][1] == {
        "name": "2 b.txt",
        "text": "&2 b.txt",
        "id": 112,
        "enabled": False,
        "checked": False,
        "separator": False,
        "items": None,
    }
    for path, command in [("File->Recent->1 a.txt", 111), ("#1->#0", 201), ("file->open", 102)]:
        window.menu_select(path)
        wait_for(lambda: command in own_app.commands, what=f"command {command}")
    with pytest.raises(LookupError, match="'File->Recent->2 b.txt' is disabled"):
        window.menu_select("File->Recent->2 b.txt")
    with pytest.raises(LookupError, match="no menu item 'File->Close'"):
        window.menu_select("File->Close")
    assert own_app.commands == [111, 201, 102]


def test_another_process_menu_is_chosen(foreign_app):
    window = deskwand.Win32(foreign_app.hwnd)
    if under_wine():
        # Wine keeps a menu in its owner process: it cannot be read from here, so it is walked by keys.
        with pytest.raises(deskwand.error) as raised:
            window.menu_items()
        assert raised.value.winerror == 1401
    got = []
    for _ in range(ROUNDS):
        window.menu_select("&File->&Recent->&1 a.txt")
        got.append(foreign_app.command())
    assert got == [111] * ROUNDS
    window.menu_select("Edit->Undo")
    assert foreign_app.command() == 201
    assert popups(foreign_app.pid) == []


@pytest.mark.skipif(not under_wine(), reason="on Windows the menu is read and the item's own checks apply")
@pytest.mark.parametrize("path", ["File->&Quit", "File->E&xport->&PDF", "&Window->&Tile"])
def test_a_key_walk_that_goes_nowhere_leaves_no_menu_open(foreign_app, path, monkeypatch):
    monkeypatch.setenv("DESKWAND_SEND_TIMEOUT", "2")
    with pytest.raises(LookupError, match="answered its key"):
        deskwand.Win32(foreign_app.hwnd).menu_select(path)
    wait_for(lambda: popups(foreign_app.pid) == [], what="the menus closed")
    # the window takes its menu as before
    deskwand.Win32(foreign_app.hwnd).menu_select("&Edit->&Undo")
    assert foreign_app.command() == 201


@pytest.mark.skipif(not under_wine(), reason="on Windows the menu is read and a disabled item raises")
def test_a_key_walk_to_a_disabled_command_closes_the_menu_without_it(foreign_app):
    # Wine's menu ends on a disabled item's key and sends nothing; the walk cannot tell.
    deskwand.Win32(foreign_app.hwnd).menu_select("File->Recent->&2 b.txt")
    wait_for(lambda: popups(foreign_app.pid) == [], what="the menus closed")
    deskwand.Win32(foreign_app.hwnd).menu_select("&Edit->&Undo")
    assert foreign_app.command() == 201  # the next command, not 112


def close_dialog(app, dialog):
    deskwand.win32api.PostMessage(dialog.hwnd, WM_CLOSE, 0, 0)
    wait_for(lambda: app.windows("#32770") == [], what="the dialog closed")


# The key walk of another process's menu under Wine depends on the timing of Wine's menu loop:
# 40 of 40 on a quiet machine, but once under the load of two CI runs side by side the dialog
# never came. Not a reason to fail the run by chance; an unexpected pass is the usual outcome.
KEY_WALK_UNDER_LOAD = pytest.mark.xfail(
    under_wine(), reason="Wine: the key walk of another process's menu depends on timing under load", strict=False
)


@KEY_WALK_UNDER_LOAD
def test_notepad_save_as_opens_its_dialog():
    with wine_app("notepad.exe", class_name="Notepad") as app:
        opened = 0
        for _ in range(ROUNDS):
            app.window.menu_select("File->Save &As...")
            dialog = deskwand.wait_window(class_name="#32770", process_id=app.pid, timeout=20)
            opened += "Save" in dialog.title()
            close_dialog(app, dialog)
        assert opened == ROUNDS


@KEY_WALK_UNDER_LOAD
def test_wordpad_format_font_opens_its_dialog():
    with wine_app(WORDPAD, class_name="WORDPADTOP") as app:
        opened = 0
        for _ in range(ROUNDS):
            app.window.menu_select("F&ormat->&Font...")
            dialog = deskwand.wait_window(class_name="#32770", process_id=app.pid, timeout=20)
            opened += dialog.title() == "Font"
            close_dialog(app, dialog)
        assert opened == ROUNDS


@pytest.mark.parametrize("command, top_class, class_prefix", [
    ("notepad.exe", "Notepad", "Edit"), (WORDPAD, "WORDPADTOP", "RICHEDIT")], ids=["notepad", "wordpad"])  # fmt: skip
def test_text_of_another_process_edit_control(command, top_class, class_prefix):
    with wine_app(command, class_name=top_class) as app:
        control = next(c for c in app.window.children() if c.class_name().upper().startswith(class_prefix.upper()))
        value = "first line\r\nsecond, with é and 𝄞"
        user32.SendMessageW(control.hwnd, WM_SETTEXT, 0, ctypes.cast(ctypes.c_wchar_p(value), ctypes.c_void_p))
        assert control.text() == value
        assert control.title() == ""  # the stored caption read without a message lacks it
        user32.SendMessageW(control.hwnd, EM_SETMODIFY, 0, None)  # closing asks nothing


def test_text_of_every_control_of_a_200_control_dialog():
    app = ForeignMenuApp(CONTROLS)
    try:
        edits = deskwand.Win32(app.hwnd).children(class_name="Edit")
        assert len(edits) == CONTROLS
        texts = [e.text() for e in edits]
        assert texts == [f"field {i}" for i in range(CONTROLS)]
    finally:
        app.close()
