"""Finding windows and controls on the native backend: real windows of another process and of this one."""

import ctypes
import os
import queue
import subprocess
import sys
import threading
import time
import uuid
from ctypes import wintypes

import pytest

import deskwand
from find_windows_app import CLASS_NAME, create_app_windows, pump_messages
from native_helpers import REPORT_TIMEOUT, START_TIMEOUT, ForeignWindow

HERE = os.path.dirname(os.path.abspath(__file__))

user32 = ctypes.WinDLL("user32", use_last_error=True)
user32.GetWindowRect.argtypes = [wintypes.HWND, ctypes.POINTER(wintypes.RECT)]
user32.PostMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]
user32.PostThreadMessageW.argtypes = [wintypes.DWORD, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]
kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
user32.IsWindow.argtypes = [wintypes.HWND]


def unique_title():
    return f"deskwand find {uuid.uuid4().hex[:8]}"


class App(ForeignWindow):
    """find_windows_app.py in another Windows CPython process; `handles` and `pid` once it is up.

    Reading its reports and closing it work as for the suite's other target window."""

    def __init__(self, title, wait=True):  # not ForeignWindow.__init__, which starts target_window.py
        self.title = title
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "find_windows_app.py"), title],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
            encoding="utf-8",
        )
        self._lines = queue.Queue()
        self.reports = []
        self._reader = threading.Thread(target=self._read, name="find-app-reader", daemon=True)
        self._reader.start()
        self.handles = None
        if wait:
            self.started()

    def next_report(self, timeout=REPORT_TIMEOUT):
        record = self._next(timeout)
        if record is None:
            ended = self.process.poll() is not None
            pytest.fail(
                f"the application ended: {self.process.stderr.read()!r}"
                if ended
                else "the application did not report in time"
            )
        return record

    def started(self):
        first = self.next_report(START_TIMEOUT)
        self.pid = first.pop("pid")
        self.handles = first
        return self

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()


@pytest.fixture
def apps():
    """Factory: apps(title=None, wait=True) -> App, every one closed after the test."""
    made = []

    def make(title=None, wait=True):
        made.append(App(title or unique_title(), wait))
        return made[-1]

    yield make
    for app in made:
        app.close()


@pytest.fixture
def own_windows():
    """The same windows on a thread of this process; `block` stops its message loop for a while."""
    holder, ready = {}, threading.Event()
    unblock = threading.Event()

    def run():
        holder["thread_id"] = kernel32.GetCurrentThreadId()
        try:
            holder["handles"] = create_app_windows(unique_title())
        finally:
            ready.set()
        pump_messages()
        unblock.wait(REPORT_TIMEOUT)  # the message loop ends when the test blocks the thread

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    assert ready.wait(START_TIMEOUT) and "handles" in holder

    def block():
        """Leaves the window's thread without a message loop (hung) until the test ends."""
        user32.PostThreadMessageW(holder["thread_id"], 0x0012, 0, 0)  # WM_QUIT

    holder["block"] = block
    yield holder
    unblock.set()
    thread.join(REPORT_TIMEOUT)
    for hwnd in holder["handles"].values():
        if user32.IsWindow(hwnd):
            user32.PostMessageW(hwnd, 0x0010, 0, 0)  # WM_CLOSE; the thread is gone, nothing may wait


def window_rect(hwnd):
    rect = wintypes.RECT()
    assert user32.GetWindowRect(hwnd, ctypes.byref(rect))
    return rect.left, rect.top, rect.right, rect.bottom


def centre(hwnd):
    left, top, right, bottom = window_rect(hwnd)
    return (left + right) // 2, (top + bottom) // 2


def test_the_native_backend_is_in_use():
    assert deskwand.simulated.backend() == "native"


def test_find_window_by_title_pattern_class_and_process(apps):
    app = apps()
    top = app.handles["top"]
    assert deskwand.find_window(app.title).hwnd == top
    assert deskwand.find_window(title_re=app.title.replace("find", "f.nd")).hwnd == top
    assert deskwand.find_window(class_name=CLASS_NAME.lower(), process_id=app.pid).hwnd == top
    window = deskwand.Win32(top)
    assert (window.title(), window.class_name(), window.process_id(), window.rect()) == (
        app.title,
        CLASS_NAME,
        app.pid,
        window_rect(top),
    )
    assert app.pid != os.getpid()


def test_several_windows_come_front_to_back(apps):
    first, second = apps(), apps()
    order = lambda: [w.hwnd for w in deskwand.find_windows(class_name=CLASS_NAME)]  # noqa: E731
    deskwand.Win32(first.handles["top"]).activate()
    assert order()[:2] == [first.handles["top"], second.handles["top"]]
    deskwand.Win32(second.handles["top"]).activate()
    assert order()[:2] == [second.handles["top"], first.handles["top"]]
    with pytest.raises(deskwand.AmbiguousWindowError, match=f"process_id={first.pid}"):
        deskwand.find_window(class_name=CLASS_NAME)


def test_children_in_enumeration_order(apps):
    app = apps()
    h = app.handles
    top = deskwand.Win32(h["top"])
    assert [c.hwnd for c in top.children(visible_only=False)] == [
        h["ok"],
        h["edit"],
        h["hidden"],
        h["panel"],
        h["inner"],
    ]
    assert [c.hwnd for c in top.children()] == [h["ok"], h["edit"], h["panel"], h["inner"]]
    assert [(c.class_name(), c.title()) for c in top.children(class_name="button")] == [
        ("Button", "OK"),
        ("Button", "Inner"),
    ]
    assert [c.hwnd for c in top.children("Hidden", visible_only=False)] == [h["hidden"]]


def test_child_at_and_a_message_click_on_the_button(apps):
    app = apps()
    h = app.handles
    top = deskwand.Win32(h["top"])
    assert top.child_at(*centre(h["inner"])).hwnd == h["inner"]
    assert top.child_at(*centre(h["panel"])[:1], window_rect(h["panel"])[3] - 5).hwnd == h["panel"]
    left, top_edge, right, _ = window_rect(h["top"])
    assert top.child_at((left + right) // 2, top_edge + 5).hwnd == h["top"]  # the title bar
    with pytest.raises(ValueError):
        top.child_at(left - 1, top_edge)
    x, y = centre(h["ok"])
    button = top.child_at(x, y)
    assert button.hwnd == h["ok"]
    button.click(x, y)  # WM_LBUTTONDOWN/UP to the button itself, which tells its parent
    assert app.next_report() == {"clicked": 1}


def test_a_hung_window_of_another_process_does_not_hold_up_a_search(apps):
    app = apps()
    app.send("hang 8")
    assert app.next_report() == {"hanging": 8.0}
    started = time.monotonic()
    found = deskwand.find_windows(title=app.title)
    assert time.monotonic() - started < 4  # a title read by message would wait the 8 s out
    assert [w.hwnd for w in found] == [app.handles["top"]]


def test_a_hung_window_of_this_process_does_not_hold_up_a_search(own_windows):
    top = own_windows["handles"]["top"]
    title = deskwand.Win32(top).title()
    own_windows["block"]()
    started = time.monotonic()
    found = deskwand.find_windows(title=title)
    assert time.monotonic() - started < 4  # the bounded send gives up after 0.1 s a window
    assert [w.hwnd for w in found] == [top]
    assert deskwand.Win32(top).title() == title  # the stored caption


def test_one_hung_window_of_this_process_cannot_spend_the_bound_of_title_buffers(own_windows):
    # Each search asks the windows of this process for their titles by message, lending a
    # buffer that a window which does not answer keeps for good, within one bound for all (1 MiB:
    # 2,048 first reads). A hung window asked by every search spent it, and every window of the
    # process was then read from its stored caption: a top-level edit control whose text changed
    # since it was created (its stored caption is still the old one) was no longer found.
    own_windows["block"]()
    changed = unique_title()
    ready, holder = threading.Event(), {}

    def edit_window():
        holder["thread_id"] = kernel32.GetCurrentThreadId()
        u32 = ctypes.WinDLL("user32", use_last_error=True)
        u32.CreateWindowExW.restype = wintypes.HWND
        hwnd = u32.CreateWindowExW(0, "EDIT", "as created", 0x10CF0000, 300, 300, 300, 80, None, None, None, None)
        u32.SendMessageW(wintypes.HWND(hwnd), 0x000C, 0, changed)  # WM_SETTEXT: the edit keeps it, not the caption
        holder["hwnd"] = hwnd
        ready.set()
        pump_messages()
        u32.DestroyWindow(wintypes.HWND(hwnd))

    thread = threading.Thread(target=edit_window, daemon=True)
    thread.start()
    assert ready.wait(START_TIMEOUT) and holder["hwnd"]
    try:
        missed = sum([w.hwnd for w in deskwand.find_windows(title=changed)] != [holder["hwnd"]] for _ in range(2100))
    finally:
        user32.PostThreadMessageW(holder["thread_id"], 0x0012, 0, 0)  # WM_QUIT
        thread.join(REPORT_TIMEOUT)
    assert missed == 0


def test_wait_window_sees_the_window_appear(apps):
    app = apps(wait=False)
    found = deskwand.wait_window(app.title, timeout=START_TIMEOUT)
    app.started()
    assert found.hwnd == app.handles["top"]


def test_a_closed_window_is_not_found_and_its_accessors_raise(apps):
    app = apps()
    window = deskwand.Win32(app.handles["top"])
    app.close()
    with pytest.raises(deskwand.WindowNotFoundError):
        deskwand.find_window(app.title)
    for member in ("title", "class_name", "process_id", "rect", "children"):
        with pytest.raises(deskwand.error) as raised:
            getattr(window, member)()
        assert raised.value.winerror == 1400
