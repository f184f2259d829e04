"""A real dialog-like window with child controls (ctypes only), for the native window-finding tests.

Run as a script by a Windows CPython (`python find_windows_app.py TITLE`), it is a window of
another process: it prints one JSON line with the handles once its windows exist, then one line
per event ({"clicked": id} when a button notifies it, {"hanging": seconds} before it stops taking
messages on a "hang SECONDS" line from standard input). It ends when its standard input reaches
its end, or after two minutes.

Imported, `create_app_windows(title)` makes the same windows on the calling thread.

Windows (client coordinates of the top window): a push button "OK" (id 1) at (10, 10, 110, 40),
an edit control at (10, 50, 210, 74), a hidden static "Hidden" at (230, 10, 330, 30), and a
static panel at (10, 90, 310, 190) holding a push button "Inner" (id 2) at (20, 20, 120, 50).
"""

import ctypes
import json
import os
import sys
import threading
from ctypes import wintypes

# The embeddable Windows CPython puts no script directory on sys.path; the ctypes declarations
# of the native suite's target window beside this file serve here too.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from target_window import kernel32, register_class, user32

user32.PostQuitMessage.argtypes = [ctypes.c_int]

CLASS_NAME = "DeskwandFindTarget"
WS_OVERLAPPEDWINDOW, WS_VISIBLE, WS_CHILD = 0x00CF0000, 0x10000000, 0x40000000
BS_PUSHBUTTON, ES_AUTOHSCROLL = 0x0, 0x80
WM_DESTROY, WM_CLOSE, WM_COMMAND, WM_APP = 0x0002, 0x0010, 0x0111, 0x8000
WM_HANG = WM_APP + 1
BN_CLICKED = 0

_class_lock = threading.Lock()
_procedure = None  # lives as long as the class
_report = None  # where the script's top window reports (None: nowhere)


def _window_procedure(hwnd, msg, wparam, lparam):
    if msg == WM_COMMAND and (wparam >> 16) & 0xFFFF == BN_CLICKED and _report:
        _report({"clicked": wparam & 0xFFFF})
        return 0
    if msg == WM_HANG:
        if _report:
            _report({"hanging": wparam / 1000})
        kernel32.Sleep(wparam)
        return 0
    if msg == WM_DESTROY:
        user32.PostQuitMessage(0)
        return 0
    return user32.DefWindowProcW(hwnd, msg, wparam, lparam)


def _register():
    global _procedure
    with _class_lock:
        if _procedure is None:
            _procedure = register_class(CLASS_NAME, _window_procedure, background=16)  # COLOR_BTNFACE + 1


def create_app_windows(title, rect=(200, 150, 700, 550)):
    """Creates the windows on the calling thread (which must pump messages); returns their handles."""
    _register()
    instance = kernel32.GetModuleHandleW(None)

    def make(exstyle, cls, text, style, x, y, w, h, parent, ident=0):
        hwnd = user32.CreateWindowExW(exstyle, cls, text, style, x, y, w, h, parent, ident, instance, None)
        if not hwnd:
            raise ctypes.WinError(ctypes.get_last_error())
        return hwnd

    left, top, right, bottom = rect
    handles = {"top": make(0, CLASS_NAME, title, WS_OVERLAPPEDWINDOW, left, top, right - left, bottom - top, None)}
    child = WS_CHILD | WS_VISIBLE
    handles["ok"] = make(0, "BUTTON", "OK", child | BS_PUSHBUTTON, 10, 10, 100, 30, handles["top"], 1)
    handles["edit"] = make(0x200, "EDIT", "", child | ES_AUTOHSCROLL, 10, 50, 200, 24, handles["top"])
    handles["hidden"] = make(0, "STATIC", "Hidden", WS_CHILD, 230, 10, 100, 20, handles["top"])
    handles["panel"] = make(0, "STATIC", "", child, 10, 90, 300, 100, handles["top"])
    handles["inner"] = make(0, "BUTTON", "Inner", child | BS_PUSHBUTTON, 20, 20, 100, 30, handles["panel"], 2)
    user32.ShowWindow(handles["top"], 1)
    user32.UpdateWindow(handles["top"])
    return handles


def pump_messages():
    msg = wintypes.MSG()
    while user32.GetMessageW(ctypes.byref(msg), None, 0, 0) > 0:
        user32.TranslateMessage(ctypes.byref(msg))
        user32.DispatchMessageW(ctypes.byref(msg))


def main(argv):
    global _report
    lock = threading.Lock()

    def report(record):
        with lock:
            sys.stdout.write(json.dumps(record) + "\n")
            sys.stdout.flush()

    _report = report
    handles = create_app_windows(argv[1])
    top = handles["top"]
    report({**handles, "pid": kernel32.GetCurrentProcessId()})

    def commands():
        for line in sys.stdin:
            words = line.split()
            if words[:1] == ["hang"]:
                user32.PostMessageW(top, WM_HANG, int(float(words[1]) * 1000), 0)
        user32.PostMessageW(top, WM_CLOSE, 0, 0)  # the test is done with us

    threading.Thread(target=commands, daemon=True).start()
    deadline = threading.Timer(120, lambda: user32.PostMessageW(top, WM_CLOSE, 0, 0))
    deadline.daemon = True
    deadline.start()
    pump_messages()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
