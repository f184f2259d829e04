"""Plain helpers shared by the tests: bounded waits, GUI-thread calls, the keyboard timeline, a recording key table.

The fixtures built on them (make_overlay, ov, timeline, ...) live in conftest.py."""

import os
import threading
import time

import pytest

import deskwand

JOIN_SECONDS = 10

KEYBOARD_CALLS = (
    "keybd_event",
    "PostMessage",
    "SendMessage",
    "SendMessageTimeout",
    "OpenClipboard",
    "EmptyClipboard",
    "SetClipboardData",
    "CloseClipboard",
)


def wait_until(predicate, timeout=5.0, interval=0.005):
    """Polls `predicate` until it holds or `timeout` seconds have passed; returns its last value."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(interval)
    return predicate()


# The Ctrl+letter presets of Win32 and the letter each sends, for the simulated and the native tests.
SHORTCUT_PRESETS = [
    ("shortcut_paste", "V"),
    ("shortcut_copy", "C"),
    ("shortcut_search", "F"),
    ("shortcut_select_all", "A"),
]


def preset_params():
    """SHORTCUT_PRESETS as pytest parameters (method name, virtual-key code of the letter)."""
    return [
        pytest.param(method, ord(letter), id=method.removeprefix("shortcut_").replace("_", "-"))
        for method, letter in SHORTCUT_PRESETS
    ]


def child_env(**extra):
    """The environment of a child interpreter that imports this build of deskwand: the caller's
    environment with the module's folder first on PYTHONPATH, and `extra` (DISPLAY=..., ...) on top."""
    paths = [os.path.dirname(deskwand.__file__)] + [p for p in [os.environ.get("PYTHONPATH")] if p]
    return dict(os.environ, PYTHONPATH=os.pathsep.join(paths), **extra)


# ---- overlays


def finish(ov):
    """Closes `ov` and waits (bounded) for its GUI thread to end."""
    try:
        ov.close()
    finally:
        if ov._thread is not None:
            ov._thread.join(JOIN_SECONDS)
            assert not ov._thread.is_alive(), "GUI thread did not end"


def settle(ov):
    """Returns once everything queued so far has run on the GUI thread."""
    ov._call(lambda: None, need_result=True)


def on_gui(ov, fn):
    """Runs `fn` on the GUI thread and returns its result."""
    return ov._call(fn, need_result=True)


def item_option(ov, item, option):
    return on_gui(ov, lambda: ov._canvas.itemcget(item, option))


def item_coords(ov, item):
    return on_gui(ov, lambda: ov._canvas.coords(item))


def overlay_threads():
    return [t for t in threading.enumerate() if t.name == "OverlayTk"]


# ---- recorded keyboard calls and pauses merged into one ordered list


class Timeline:
    """Replaces deskwand.time.sleep; each pause is placed after the calls recorded before it."""

    def __init__(self, desk):
        self.desk = desk
        self.marks = []
        self.on_sleep = None

    def sleep(self, seconds):
        self.marks.append((len(self.desk.calls(*KEYBOARD_CALLS)), seconds))
        if self.on_sleep is not None:
            self.on_sleep(seconds)

    def merged(self):
        calls = self.desk.calls(*KEYBOARD_CALLS)
        out, start = [], 0
        for count, seconds in self.marks:
            out.extend(calls[start:count])
            out.append(("sleep", seconds))
            start = count
        out.extend(calls[start:])
        return out

    def pauses(self):
        return [seconds for _, seconds in self.marks]


class RecordingCodes(dict):
    """A character table that knows no name and remembers every name it was asked for."""

    def __init__(self):
        super().__init__()
        self.asked = []

    def get(self, key, default=None):
        self.asked.append(key)
        return default


def down(vk):
    return ("keybd_event", vk, 0, 0, 0)


def up(vk):
    return ("keybd_event", vk, 0, 2, 0)


def pause(seconds):
    return ("sleep", seconds)


WM_KEYDOWN, WM_KEYUP = 0x100, 0x101


def key_messages(desk, hwnd):
    """The key messages posted to `hwnd`, in order, as ("down", vk) and ("up", vk), and system
    keys (WM_SYSKEYDOWN, WM_SYSKEYUP) as ("sysdown", vk) and ("sysup", vk)."""
    kinds = {WM_KEYDOWN: "down", WM_KEYUP: "up", 0x104: "sysdown", 0x105: "sysup"}
    return [(kinds[c[2]], c[3]) for c in desk.calls("PostMessage") if c[1] == hwnd and c[2] in kinds]


# ---- messages on the simulated desktop


def sent(desk, probes=False):
    """The messages sent to windows, in order, as (hwnd, msg, wparam, lparam): SendMessage,
    SendMessageCallback (clicks queue theirs) and SendMessageTimeout alike (the wheel and
    activation wait with a bound); the WM_NULL probes of the bounded waits are left out unless
    `probes`."""
    calls = desk.calls("SendMessage", "SendMessageCallback", "SendMessageTimeout")
    return [tuple(c[1:5]) for c in calls if probes or c[2] != 0]
