"""A window of our own with a menu bar (nested and disabled items) and Edit controls, for the menu and text tests.

Run as a script by a Windows CPython (`python menu_text_app.py TITLE CONTROLS`), it is a window
of another process: it prints one JSON line once its windows exist ({"hwnd", "pid", "edits"}),
then {"command": id} for every WM_COMMAND its menu sends. It ends when its standard input
reaches its end, or after two minutes.

Imported, `MenuTextWindow(title, controls, report)` makes the same window on a thread of the
calling process (whose menus this process can read, also under Wine).

The menu: &File (&New 101, &Open...\\tCtrl+O 102, a separator, &Recent > [&1 a.txt 111,
&2 b.txt 112 disabled], E&xport 120 disabled, E&xit 105) and &Edit (&Undo 201). Edit number i
holds "field i".
"""

import ctypes
import json
import os
import sys
import threading
from ctypes import wintypes

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from target_window import kernel32, register_class, user32  # noqa: E402

user32.CreateMenu.restype = wintypes.HMENU
user32.CreatePopupMenu.restype = wintypes.HMENU
user32.AppendMenuW.argtypes = [wintypes.HMENU, wintypes.UINT, ctypes.c_size_t, wintypes.LPCWSTR]
user32.SetMenu.argtypes = [wintypes.HWND, wintypes.HMENU]
user32.PostQuitMessage.argtypes = [ctypes.c_int]
user32.PostMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]

CLASS_NAME = "DeskwandMenuTarget"
WS_OVERLAPPEDWINDOW, WS_VISIBLE, WS_CHILD = 0x00CF0000, 0x10000000, 0x40000000
MF_STRING, MF_GRAYED, MF_POPUP, MF_SEPARATOR = 0x0, 0x1, 0x10, 0x800
WM_DESTROY, WM_CLOSE, WM_COMMAND = 0x0002, 0x0010, 0x0111

_class_lock = threading.Lock()
_procedure = None
_reports = {}  # top-level handle -> report callback


def _window_procedure(hwnd, msg, wparam, lparam):
    if msg == WM_COMMAND and lparam == 0 and hwnd in _reports:
        _reports[hwnd]({"command": wparam & 0xFFFF})
        return 0
    if msg == WM_DESTROY:
        _reports.pop(hwnd, None)
        user32.PostQuitMessage(0)
        return 0
    return user32.DefWindowProcW(hwnd, msg, wparam, lparam)


def _register():
    global _procedure
    with _class_lock:
        if _procedure is None:
            _procedure = register_class(CLASS_NAME, _window_procedure, background=16)  # COLOR_BTNFACE + 1


def _menu_bar():
    recent = user32.CreatePopupMenu()
    user32.AppendMenuW(recent, MF_STRING, 111, "&1 a.txt")
    user32.AppendMenuW(recent, MF_STRING | MF_GRAYED, 112, "&2 b.txt")
    file_menu = user32.CreatePopupMenu()
    user32.AppendMenuW(file_menu, MF_STRING, 101, "&New")
    user32.AppendMenuW(file_menu, MF_STRING, 102, "&Open...\tCtrl+O")
    user32.AppendMenuW(file_menu, MF_SEPARATOR, 0, None)
    user32.AppendMenuW(file_menu, MF_POPUP, recent, "&Recent")
    user32.AppendMenuW(file_menu, MF_STRING | MF_GRAYED, 120, "E&xport")
    user32.AppendMenuW(file_menu, MF_STRING, 105, "E&xit")
    edit_menu = user32.CreatePopupMenu()
    user32.AppendMenuW(edit_menu, MF_STRING, 201, "&Undo")
    bar = user32.CreateMenu()
    user32.AppendMenuW(bar, MF_POPUP, file_menu, "&File")
    user32.AppendMenuW(bar, MF_POPUP, edit_menu, "&Edit")
    return bar


def create_windows(title, controls, report):
    """Creates the window and its Edit controls on the calling thread (which must pump messages)."""
    _register()
    instance = kernel32.GetModuleHandleW(None)
    top = user32.CreateWindowExW(
        0, CLASS_NAME, title, WS_OVERLAPPEDWINDOW, 150, 100, 820, 620, None, None, instance, None
    )
    if not top:
        raise ctypes.WinError(ctypes.get_last_error())
    _reports[top] = report
    user32.SetMenu(top, _menu_bar())
    edits = []
    for i in range(controls):
        x, y = 5 + (i % 10) * 80, 5 + (i // 10) * 26
        edits.append(
            user32.CreateWindowExW(
                0x200, "EDIT", f"field {i}", WS_CHILD | WS_VISIBLE, x, y, 76, 24, top, 1000 + i, instance, None
            )
        )
    user32.ShowWindow(top, 1)
    user32.UpdateWindow(top)
    return top, edits


def pump_messages():
    msg = wintypes.MSG()
    while user32.GetMessageW(ctypes.byref(msg), None, 0, 0) > 0:
        user32.TranslateMessage(ctypes.byref(msg))
        user32.DispatchMessageW(ctypes.byref(msg))


class MenuTextWindow:
    """The same window on a thread of this process; `commands` collects the menu's command ids."""

    def __init__(self, title, controls=0):
        self.commands = []
        ready = threading.Event()

        def run():
            self.hwnd, self.edits = create_windows(title, controls, lambda r: self.commands.append(r["command"]))
            ready.set()
            pump_messages()

        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()
        if not ready.wait(30):
            raise RuntimeError("the window did not come up")

    def close(self):
        user32.PostMessageW(self.hwnd, WM_CLOSE, 0, 0)
        self.thread.join(10)


def main(argv):
    lock = threading.Lock()

    def report(record):
        with lock:
            sys.stdout.write(json.dumps(record) + "\n")
            sys.stdout.flush()

    top, edits = create_windows(argv[1], int(argv[2]), report)
    report({"hwnd": top, "pid": kernel32.GetCurrentProcessId(), "edits": edits})

    def until_stdin_ends():
        for _ in sys.stdin:
            pass
        user32.PostMessageW(top, WM_CLOSE, 0, 0)

    threading.Thread(target=until_stdin_ends, daemon=True).start()
    deadline = threading.Timer(120, lambda: user32.PostMessageW(top, WM_CLOSE, 0, 0))
    deadline.daemon = True
    deadline.start()
    pump_messages()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
