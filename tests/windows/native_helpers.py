"""Helpers of the native-backend suite: a target window of another process, key and style read-backs.

Imported only in a Windows CPython (tests/windows/conftest.py collects nothing elsewhere).
"""

import ctypes
import json
import os
import queue
import subprocess
import sys
import threading
import time
from ctypes import wintypes

import pytest

from deskwand import Keys

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET_SCRIPT = os.path.join(HERE, "target_window.py")
START_TIMEOUT = 30  # a first Wine window in a fresh process can take seconds
REPORT_TIMEOUT = 10

user32 = ctypes.WinDLL("user32", use_last_error=True)
user32.GetParent.restype = wintypes.HWND
user32.GetParent.argtypes = [wintypes.HWND]
user32.GetWindowLongW.restype = wintypes.LONG
user32.GetWindowLongW.argtypes = [wintypes.HWND, ctypes.c_int]
user32.ClientToScreen.argtypes = [wintypes.HWND, ctypes.POINTER(wintypes.POINT)]
user32.SetForegroundWindow.argtypes = [wintypes.HWND]
user32.GetForegroundWindow.restype = wintypes.HWND
user32.IsWindow.argtypes = [wintypes.HWND]
user32.GetAsyncKeyState.restype = ctypes.c_short
user32.PostMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]
keybd_event = user32.keybd_event
WM_APP = 0x8000
KEYEVENTF_KEYUP = 0x2


class ForeignWindow:
    """A self-painting target window owned by another Windows CPython process.

    `hwnd` and `pid` identify it, `children` names its controls (with children=True: a
    "Button" and an "Edit", see target_window.py); `reports` are the messages it handled
    (dicts, see target_window.py), collected as they arrive."""

    def __init__(self, rect, colour, title=None, children=False, behaviour=None):
        self.rect = rect
        self.colour = colour
        args = [sys.executable, TARGET_SCRIPT, *map(str, rect), *map(str, colour)]
        if title is not None:
            args += ["--title", title]
        if children:
            args.append("--children")
        if behaviour is not None:
            args += ["--behaviour", behaviour]
        # Standard input is a pipe: the target ends when it closes (see target_window.py).
        self.process = subprocess.Popen(
            args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, encoding="utf-8"
        )
        self._lines = queue.Queue()
        self.reports = []
        self._reader = threading.Thread(target=self._read, name="target-reader", daemon=True)
        self._reader.start()
        first = self._next(START_TIMEOUT)
        if first is None or "hwnd" not in first:
            self.close()
            raise RuntimeError(f"target window did not start: {first!r}, stderr {self.process.stderr.read()!r}")
        self.hwnd = first["hwnd"]
        self.pid = first["pid"]
        self.children = first["children"]  # {"button": hwnd, "edit": hwnd} with children=True

    def _read(self):
        for line in self.process.stdout:
            self._lines.put(json.loads(line))
        self._lines.put(None)

    def _next(self, timeout):
        try:
            return self._lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def wait_for(self, predicate, timeout=REPORT_TIMEOUT):
        """Collects reports until `predicate(self.reports)` holds; returns the reports, or fails."""
        deadline = time.monotonic() + timeout
        while not predicate(self.reports):
            left = deadline - time.monotonic()
            record = self._next(max(left, 0)) if left > 0 else None
            if record is None:
                pytest.fail(f"target window did not report in time; it reported {self.reports}")
            self.reports.append(record)
        return self.reports

    def settle(self, quiet=0.3):
        """Collects reports until none came for `quiet` seconds."""
        while (record := self._next(quiet)) is not None:
            self.reports.append(record)
        return self.reports

    def messages(self, *names):
        return [r for r in self.reports if r.get("msg") in names]

    def hang(self, milliseconds):
        """The window's thread stops handling messages for this long, or until wake(); returns once it has stopped."""
        assert user32.PostMessageW(self.hwnd, WM_APP, milliseconds, 0)
        self.wait_for(lambda r: any(m.get("msg") == "hanging" for m in r))
        self.reports.clear()

    def wake(self):
        """Ends a stop asked for with hang() (from any thread)."""
        self.process.stdin.write("wake\n")
        self.process.stdin.flush()

    def make_foreground(self):
        """Makes the window the foreground window, and lets its thread take one keyboard input.

        Under Wine a thread that just became the foreground thread may not yet see a modifier
        pressed by a system-wide key event a moment later (its key state catches up with its
        first keyboard input), so one Shift press and release goes first."""
        bring_to_front(self.hwnd)
        keybd_event(Keys.VK_SHIFT, 0, 0, 0)
        keybd_event(Keys.VK_SHIFT, 0, KEYEVENTF_KEYUP, 0)
        self.wait_for(lambda r: any(m.get("msg") == "WM_KEYUP" and m["wparam"] == Keys.VK_SHIFT for m in r))
        self.reports.clear()

    def client_to_screen(self, x, y):
        point = wintypes.POINT(x, y)
        assert user32.ClientToScreen(self.hwnd, ctypes.byref(point))
        return point.x, point.y

    def close(self):
        if self.process.stdin and not self.process.stdin.closed:
            self.process.stdin.close()
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=15)
        self.process.stdout.close()
        self.process.stderr.close()


def bring_to_front(hwnd):
    """Makes `hwnd` the foreground window (Wine lets any process do so) and waits until it is."""
    deadline = time.monotonic() + REPORT_TIMEOUT
    while user32.GetForegroundWindow() != hwnd:
        if time.monotonic() > deadline:
            pytest.fail(f"window {hwnd:#x} did not become the foreground window")
        user32.SetForegroundWindow(hwnd)
        time.sleep(0.05)


def held_keys():
    """Virtual-key codes that the system reports as held down now."""
    return [vk for vk in range(1, 255) if user32.GetAsyncKeyState(vk) & 0x8000]


def exstyle(hwnd):
    return user32.GetWindowLongW(hwnd, -20) & 0xFFFFFFFF  # GWL_EXSTYLE


def under_wine():
    """Whether this Windows is Wine (its ntdll exports wine_get_version)."""
    return hasattr(ctypes.WinDLL("ntdll"), "wine_get_version")
