"""No public call leaks: argument and result references, Python objects and traced memory stay flat."""

import gc
import os
import sys
import tracemalloc
import types

import pytest

import deskwand
from deskwand import simulated
from helpers import wait_until
from ui_doubles import Element, Rect

WINDOW = (300, 300, 364, 348)
REPEATS = 40  # calls between the reference-count snapshots
MEMORY_CALLS = 1000  # calls between an object-count and traced-memory snapshot pair
WINDOWS = 3
WARM_CALLS = 500
# A per-call leak of the smallest object (an int, 28 bytes) costs 28 KB over MEMORY_CALLS;
# allocator and cache noise stays far below this budget.
MEMORY_BUDGET = 10_000
OBJECT_BUDGET = 50
OVERLAY_CALLS_PER_WINDOW = 500


def fresh_int(n):
    """An int object of its own; small ints are shared, so none is used here."""
    assert not -5 <= n <= 256
    return int(str(n))


def arguments():
    """Fresh argument objects for one test, so their reference counts are theirs alone."""
    return types.SimpleNamespace(
        x=fresh_int(340),
        y=fresh_int(330),
        bias=fresh_int(-300),
        delta=fresh_int(-240),
        box=(fresh_int(310), fresh_int(305), fresh_int(350), fresh_int(340)),
        box_list=[fresh_int(310), fresh_int(305), fresh_int(350), fresh_int(340)],
        rect=Rect(fresh_int(310), fresh_int(305), fresh_int(350), fresh_int(340)),
        pos="".join(["Left", "Top"]),
        button="".join(["RI", "GHT"]),
        bad_name="".join(["mid", "dle"]),
        text="".join(["a", "\U0001f600"]),
        keys="".join(["{CTRL}", "{V}"]),
        win=Element(0, 0, 800, 600),
        ele=Element(100, 900, 200, 950),
        short_box=(fresh_int(1000), fresh_int(2000)),
    )


def capture_with_failing_step(w, a):
    simulated.fail_next("GetBitmapBits", error=8)
    w.capture(a.box)


def clipboard_held(w, a):
    simulated.hold_clipboard(True)
    try:
        return deskwand.SetClipboardText(a.text)
    finally:
        simulated.hold_clipboard(False)


def two_windows_match(w, a):
    if len(simulated.z_order()) < 2:
        simulated.create_window(text=a.text)
    deskwand.find_window(class_name="simulatedwindow", visible_only=False)


def gone_window(w, a):
    deskwand.Win32(0x7FFF0000).hover(a.x, a.y)


CALLS = [
    pytest.param(lambda w, a: w.click(a.x, a.y), None, id="click"),
    pytest.param(lambda w, a: w.click(a.x, a.y, a.button, True, True), None, id="click-activate-move"),
    pytest.param(lambda w, a: w.double_click(a.x, a.y), None, id="double_click"),
    pytest.param(lambda w, a: w.hover(a.x, a.y), None, id="hover"),
    pytest.param(lambda w, a: w.click_by_bbox(a.box, a.pos, xbias=a.bias, ybias=a.bias), None, id="click_by_bbox"),
    pytest.param(lambda w, a: w.click_by_bbox(a.rect, double_click=True), None, id="click_by_bbox-rect"),
    pytest.param(lambda w, a: w.hover_by_bbox(a.box_list, a.pos, a.bias), None, id="hover_by_bbox"),
    pytest.param(lambda w, a: w.scroll_wheel(a.rect, a.delta), None, id="scroll_wheel"),
    pytest.param(lambda w, a: w.scroll_wheel(a.box, a.delta, False), None, id="scroll_wheel-centre"),
    pytest.param(lambda w, a: w.capture(a.box), None, id="capture"),
    pytest.param(lambda w, a: w.activate(), None, id="activate"),
    pytest.param(lambda w, a: w.input(a.text), None, id="input"),
    pytest.param(lambda w, a: w.send_keys_shortcut(a.keys), None, id="send_keys_shortcut"),
    pytest.param(lambda w, a: w.shortcut_copy(), None, id="shortcut_copy"),
    pytest.param(lambda w, a: deskwand.SetClipboardText(a.text), None, id="SetClipboardText"),
    pytest.param(clipboard_held, None, id="SetClipboardText-held"),
    pytest.param(lambda w, a: deskwand.CheckElementPosition(a.win, a.ele, a.bias), None, id="CheckElementPosition"),
    pytest.param(
        lambda w, a: deskwand.GetElementPositionDescription(a.win, a.ele), None, id="GetElementPositionDescription"
    ),
    pytest.param(lambda w, a: deskwand.IsElementInWindow(a.win, a.ele), None, id="IsElementInWindow"),
    pytest.param(lambda w, a: deskwand.RollIntoView(a.win, Element(100, 900, 200, 950)), None, id="RollIntoView"),
    pytest.param(lambda w, a: deskwand._get_screen_rect(True), None, id="_get_screen_rect"),
    pytest.param(lambda w, a: deskwand.win32api.MAKELONG(a.x, a.delta), None, id="MAKELONG"),
    # Failure paths: a reference dropped on the way out of an error is the classic leak.
    pytest.param(lambda w, a: w.click(a.x, a.y, a.bad_name), ValueError, id="click-bad-button"),
    pytest.param(lambda w, a: w.click_by_bbox(a.box, a.bad_name), ValueError, id="click_by_bbox-bad-anchor"),
    pytest.param(lambda w, a: w.hover_by_bbox(a.short_box), ValueError, id="hover_by_bbox-short-box"),
    pytest.param(lambda w, a: w.scroll_wheel(a.short_box), IndexError, id="scroll_wheel-short-box"),
    pytest.param(lambda w, a: w.capture(a.short_box), ValueError, id="capture-short-box"),
    pytest.param(capture_with_failing_step, deskwand.error, id="capture-failing-gdi"),
    pytest.param(gone_window, deskwand.error, id="hover-gone-window"),
    pytest.param(lambda w, a: w.send_keys_shortcut(a.box), TypeError, id="send_keys_shortcut-not-text"),
    pytest.param(
        lambda w, a: deskwand.CheckElementPosition(a.win, a.box), AttributeError, id="CheckElementPosition-no-rectangle"
    ),
    # Finding windows: results, criteria and the error messages that list windows.
    pytest.param(
        lambda w, a: deskwand.find_windows(title_re=a.pos, class_name=a.bad_name, process_id=a.x),
        None,
        id="find_windows",
    ),
    pytest.param(lambda w, a: deskwand.find_window(visible_only=False), None, id="find_window"),
    pytest.param(lambda w, a: w.children(a.text, title_re=a.pos), None, id="children"),
    pytest.param(lambda w, a: (w.title(), w.class_name(), w.process_id(), w.rect()), None, id="accessors"),
    pytest.param(lambda w, a: w.child_at(a.x, a.y), None, id="child_at"),
    pytest.param(lambda w, a: deskwand.find_window(a.text), deskwand.WindowNotFoundError, id="find_window-none"),
    pytest.param(lambda w, a: deskwand.wait_window(title_re=a.text, timeout=0), TimeoutError, id="wait_window-timeout"),
    pytest.param(lambda w, a: deskwand.find_windows(a.box), TypeError, id="find_windows-bad-title"),
    pytest.param(two_windows_match, deskwand.AmbiguousWindowError, id="find_window-several"),
    pytest.param(lambda w, a: w.child_at(a.bias, a.y), ValueError, id="child_at-outside"),
]


@pytest.fixture
def window(desk, monkeypatch):
    # Pauses are skipped, not recorded: a growing record would look like a leak.
    monkeypatch.setattr(deskwand, "time", types.SimpleNamespace(sleep=lambda seconds: None))
    monkeypatch.delenv("kestrel4_DEVELOP", raising=False)
    hwnd = desk.create_window(rect=WINDOW, client_offset=(8, 31))
    desk.set_pixels(hwnd, (30, 60, 90))
    return deskwand.Win32(hwnd)


def call(fn, w, a, expected_error):
    if expected_error is None:
        return fn(w, a)
    try:
        fn(w, a)
    except expected_error:
        return None
    pytest.fail(f"expected {expected_error.__name__}")


def referenced(a):
    """Every argument object with the containers' items, each once."""
    objects = {}
    for value in vars(a).values():
        objects[id(value)] = value
        if isinstance(value, (tuple, list)):
            objects.update((id(item), item) for item in value)
        elif isinstance(value, Rect):
            objects.update((id(item), item) for item in vars(value).values())
    return list(objects.values())


def quietest_growth(step, settle=lambda: None, calls=None, warm=None, windows=WINDOWS):
    """Growth of GC-tracked objects and traced memory over the quietest of `windows` windows.

    Traced memory settles only after some hundred calls under tracing (free lists and caches
    fill once, some in bursts); a leak grows in every window, so the quietest one is judged.
    """
    calls, warm = calls or MEMORY_CALLS, warm or WARM_CALLS
    tracemalloc.start()
    try:
        for _ in range(warm):
            step()
        settle()
        objects_growth, memory_growth = float("inf"), float("inf")
        for _ in range(windows):
            simulated.clear_events()  # the desktop's own record is not the module's memory
            gc.collect()
            objects_before = len(gc.get_objects())
            memory_before = tracemalloc.get_traced_memory()[0]
            for i in range(calls):
                step()
                if i % 300 == 0:
                    simulated.clear_events()
            settle()
            simulated.clear_events()
            gc.collect()
            objects_growth = min(objects_growth, len(gc.get_objects()) - objects_before)
            memory_growth = min(memory_growth, tracemalloc.get_traced_memory()[0] - memory_before)
    finally:
        tracemalloc.stop()
    return objects_growth, memory_growth


@pytest.mark.parametrize("fn, expected_error", CALLS)
def test_references_and_memory_stay_flat(window, fn, expected_error):
    a = arguments()
    for _ in range(3):  # first calls fill caches (interned names, method caches)
        call(fn, window, a, expected_error)

    watched = referenced(a)
    before = [sys.getrefcount(o) for o in watched]
    for _ in range(REPEATS):
        result = call(fn, window, a, expected_error)
    after = [sys.getrefcount(o) for o in watched]
    changed = [(repr(o)[:40], b, c) for o, b, c in zip(watched, before, after) if b != c]
    assert changed == []
    if result is not None and not isinstance(result, (bool, int)):
        # A fresh result is held only by `result` and getrefcount's own argument.
        assert sys.getrefcount(result) == 2
    del result

    objects_growth, memory_growth = quietest_growth(lambda: call(fn, window, a, expected_error))
    assert objects_growth < OBJECT_BUDGET
    assert memory_growth < MEMORY_BUDGET
    assert (simulated.live_dcs(), simulated.live_bitmaps()) == (0, 0)


def rss_bytes():
    if sys.platform == "win32":
        return _working_set_bytes()
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def _working_set_bytes():
    """The process's working set (Windows' resident memory), from K32GetProcessMemoryInfo."""
    import ctypes
    from ctypes import wintypes

    class Counters(ctypes.Structure):
        _fields_ = [("cb", wintypes.DWORD), ("PageFaultCount", wintypes.DWORD)] + [
            (name, ctypes.c_size_t)
            for name in (
                "PeakWorkingSetSize",
                "WorkingSetSize",
                "QuotaPeakPagedPoolUsage",
                "QuotaPagedPoolUsage",
                "QuotaPeakNonPagedPoolUsage",
                "QuotaNonPagedPoolUsage",
                "PagefileUsage",
                "PeakPagefileUsage",
            )
        ]

    kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
    kernel32.GetCurrentProcess.restype = wintypes.HANDLE
    kernel32.K32GetProcessMemoryInfo.argtypes = [wintypes.HANDLE, ctypes.POINTER(Counters), wintypes.DWORD]
    counters = Counters(cb=ctypes.sizeof(Counters))
    if not kernel32.K32GetProcessMemoryInfo(kernel32.GetCurrentProcess(), ctypes.byref(counters), counters.cb):
        raise ctypes.WinError(ctypes.get_last_error())
    return counters.WorkingSetSize


@pytest.mark.skipif(
    sys.platform != "win32" and not os.path.exists("/proc/self/statm"), reason="reads resident memory from /proc"
)
def test_resident_memory_flat_over_large_captures(window, desk):
    # Bitmaps and pixel buffers live outside Python's allocator, so only resident memory
    # shows them: one lost 640x480 bitmap per capture would add 1.2 MB a call.
    hwnd = desk.create_window(rect=(0, 0, 640, 480))
    desk.set_pixels(hwnd, (1, 2, 3))
    big = deskwand.Win32(hwnd)
    for _ in range(50):
        big.capture((10, 10, 630, 470))
    before = rss_bytes()
    for _ in range(400):
        big.capture((10, 10, 630, 470))
    assert rss_bytes() - before < 48 * 2**20
    assert (desk.live_dcs(), desk.live_bitmaps()) == (0, 0)


def overlay_arguments():
    return types.SimpleNamespace(
        x=fresh_int(400),
        y=fresh_int(300),
        x2=fresh_int(480),
        y2=fresh_int(360),
        r=fresh_int(-300) * -1,
        colour="".join(["bl", "ue"]),
        width=fresh_int(1000),
        interval=float("0.001"),
    )


OVERLAY_CALLS = [
    pytest.param(lambda ov, s, a: ov.add_rect(a.x, a.y, a.x2, a.y2, outline=a.colour).remove(), id="add_rect-remove"),
    pytest.param(lambda ov, s, a: ov.add_circle(a.x, a.y, a.r, fill=a.colour).remove(), id="add_circle-remove"),
    pytest.param(lambda ov, s, a: ov.add_point(a.x, a.y).remove(), id="add_point-remove"),
    pytest.param(lambda ov, s, a: (s.set_color(a.colour), s.set_width(a.width)), id="set_color-set_width"),
    pytest.param(lambda ov, s, a: (s.set_outline_color(a.colour), s.set_fill_color(a.colour)), id="set_colors"),
    pytest.param(lambda ov, s, a: (s.hide(), s.show()), id="hide-show"),
    pytest.param(
        lambda ov, s, a: (s.move_to(a.x, a.y, a.x2, a.y2), s.resize(a.x, a.y, a.x2, a.y2)), id="move_to-resize"
    ),
    pytest.param(lambda ov, s, a: (s.start_blink(a.width), s.stop_blink()), id="start_blink-stop_blink"),
    pytest.param(lambda ov, s, a: ov.add_point(a.x, a.y).flash(1, a.interval), id="flash-and-vanish"),
    pytest.param(lambda ov, s, a: ov._call(lambda: a.x, need_result=True), id="_call-waiting"),
    pytest.param(lambda ov, s, a: ov._to_canvas(a.x, a.y), id="_to_canvas"),
    pytest.param(lambda ov, s, a: deskwand._OverlaySingleton.get(), id="_OverlaySingleton.get"),
]


@pytest.mark.tk
@pytest.mark.parametrize("fn", OVERLAY_CALLS)
def test_overlay_references_and_memory_stay_flat(display, desk, fn):
    ov = deskwand._OverlaySingleton.get()
    try:
        shape = ov.add_rect(10, 10, 50, 50)
        a = overlay_arguments()

        def item_count():
            return ov._call(lambda: len(ov._canvas.find_all()), need_result=True)

        def settle():
            # Everything posted so far has run once a waiting call returns; flashes still
            # ticking hold timers and their state until they remove their point, so wait
            # (bounded) until the canvas holds only the shape made below again.
            wait_until(lambda: item_count() <= 1, timeout=2)
            ov._call(lambda: None, need_result=True)

        for _ in range(3):
            fn(ov, shape, a)
        settle()
        watched = referenced(a)
        before = [sys.getrefcount(o) for o in watched]
        for _ in range(REPEATS):
            fn(ov, shape, a)
        settle()
        after = [sys.getrefcount(o) for o in watched]
        assert [(repr(o)[:40], b, c) for o, b, c in zip(watched, before, after) if b != c] == []

        # Fewer calls than above (Tk work is slow under tracing), with the budget scaled down.
        # A longer warm-up and more windows: with Tk timers and callbacks in play (flashes most
        # of all), traced memory holds a few KB more or less after a window depending on which
        # free lists and caches the GUI thread filled; a leak grows in every window regardless.
        objects_growth, memory_growth = quietest_growth(
            lambda: fn(ov, shape, a),
            settle,
            OVERLAY_CALLS_PER_WINDOW,
            3 * OVERLAY_CALLS_PER_WINDOW,
            windows=2 * WINDOWS,
        )
        assert objects_growth < OBJECT_BUDGET
        if not os.environ.get("DESKWAND_SANITIZED"):
            # Under AddressSanitizer the waiting calls show a few KB of one-time growth that
            # settles only after thousands of calls (it does not grow with the window size);
            # the budget is sized for the plain build, where the ordinary suite runs it.
            assert memory_growth < MEMORY_BUDGET * OVERLAY_CALLS_PER_WINDOW // MEMORY_CALLS
    finally:
        deskwand._OverlaySingleton.close()
        thread = getattr(ov, "_thread", None)
        if thread is not None:
            thread.join(10)
