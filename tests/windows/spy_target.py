"""A window family for the spy tests, in its own Windows CPython process: prints its handles as JSON.

Usage: python spy_target.py LEFT TOP
Two top-level windows with the same title and class ("Invoice 2041 – Editor ✓",
"DeskwandSpyTarget"), the first at (LEFT, TOP) with 480x320 and children: buttons "OK" and
"Cancel", an untitled "Static", and a panel ("DeskwandSpyPanel") holding another "OK" button.
The windows close when standard input ends.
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
from target_window import WNDCLASSEXW, WNDPROC, kernel32, user32

user32.PostThreadMessageW.argtypes = [wintypes.DWORD, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]

WS_OVERLAPPEDWINDOW, WS_VISIBLE, WS_CHILD = 0x00CF0000, 0x10000000, 0x40000000
WM_QUIT = 0x0012
COLOR_WINDOW = 5
TITLE = "Invoice 2041 \u2013 Editor \u2713"


@WNDPROC
def _proc(hwnd, msg, wparam, lparam):
    return user32.DefWindowProcW(hwnd, msg, wparam, lparam)


def register(name):
    wc = WNDCLASSEXW()
    wc.cbSize = ctypes.sizeof(WNDCLASSEXW)
    wc.lpfnWndProc = _proc
    wc.hInstance = kernel32.GetModuleHandleW(None)
    wc.hbrBackground = COLOR_WINDOW + 1
    wc.lpszClassName = name
    if not user32.RegisterClassExW(ctypes.byref(wc)):
        raise ctypes.WinError(ctypes.get_last_error())


def create(class_name, title, rect, parent=None):
    left, top, width, height = rect
    style = (WS_CHILD if parent else WS_OVERLAPPEDWINDOW) | WS_VISIBLE
    hwnd = user32.CreateWindowExW(
        0, class_name, title, style, left, top, width, height, parent, None, kernel32.GetModuleHandleW(None), None
    )
    if not hwnd:
        raise ctypes.WinError(ctypes.get_last_error())
    return hwnd


def main(argv):
    left, top = int(argv[1]), int(argv[2])
    register("DeskwandSpyTarget")
    register("DeskwandSpyPanel")
    twin = create("DeskwandSpyTarget", TITLE, (left + 600, top, 300, 200))
    frame = create("DeskwandSpyTarget", TITLE, (left, top, 480, 320))
    handles = {
        "twin": twin,
        "frame": frame,
        "ok": create("Button", "OK", (20, 20, 100, 30), frame),
        "cancel": create("Button", "Cancel", (140, 20, 100, 30), frame),
        "label": create("Static", "", (20, 70, 200, 20), frame),
    }
    handles["panel"] = create("DeskwandSpyPanel", "Details", (20, 110, 300, 120), frame)
    handles["panel_ok"] = create("Button", "OK", (10, 10, 80, 30), handles["panel"])
    handles["pid"] = kernel32.GetCurrentProcessId()
    print(json.dumps(handles), flush=True)

    thread_id = kernel32.GetCurrentThreadId()

    def quit_at_end_of_input():
        sys.stdin.read()
        user32.PostThreadMessageW(thread_id, WM_QUIT, 0, 0)

    threading.Thread(target=quit_at_end_of_input, daemon=True).start()
    msg = wintypes.MSG()
    while user32.GetMessageW(ctypes.byref(msg), None, 0, 0) > 0:
        user32.TranslateMessage(ctypes.byref(msg))
        user32.DispatchMessageW(ctypes.byref(msg))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
