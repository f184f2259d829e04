"""Windows figures with the native backend (in a Windows CPython; here under Wine), each beside its same-run baseline.

Rows: the overlay's result-waiting call against a poll-only pump; add_rect per second against
plain tkinter creating the same shapes on the same kind of see-through window (override-redirect,
topmost, "-transparentcolor", full-screen canvas) in its own thread, with the redraw that shows
them and for the calls alone (medians of 15 runs taken in turn, 5 in --quick); capture + crop of a real
window that paints itself against bare Pillow decode + crop of the same bytes, and against the
same GDI steps made with ctypes (what the system's side of a capture costs by itself); a
message click into a window of this process's other thread against the two SendMessageW calls
of the described click. Shapes stay at
1,000 a run: layered windows are slow under Wine, plain tkinter on a see-through window fails
with X errors near 2,000 shapes, and larger runs have hit an Xlib threading assertion.

Run: bash scripts/windows-python 3.11 bench/bench_windows.py [--quick] [--markdown]
"""

import json
import os
import statistics
import sys
import threading
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))
from bench_table import SECTION_TIMEOUT, arguments, ms, render, run_section, us  # noqa: E402

sys.path.insert(0, str(BENCH.parent / "tests" / "windows"))

SHAPES = 1000


def section_call(quick):
    import bench_overlay as bo

    poll_only = bool(os.environ.get(bo.POLL_ONLY))
    ov = bo.started(poll_only)
    try:
        n = 50 if poll_only else (500 if quick else 3000)
        return {"median": bo.call_round_trip_us(ov, n) * 1e-6}
    finally:
        bo.finished(ov)


def spots():
    return [((i * 37) % 1880, (i * 53) % 1040) for i in range(SHAPES)]


def overlay_rate(topmost=True):
    """(shapes per second including the redraw, per second of the add_rect calls alone)."""
    import deskwand

    ov = deskwand.Overlay(topmost=topmost).start()
    try:
        # The window is painted once before the clock starts, as the baseline's is.
        time.sleep(0.3)
        ov._call(lambda: ov._root.update_idletasks(), need_result=True)
        corners = spots()
        t = time.perf_counter()
        for x, y in corners:
            ov.add_rect(x, y, x + 12, y + 12, width=1)
        made = time.perf_counter()
        ov._call(lambda: ov._root.update_idletasks(), need_result=True)  # include the redraw
        return SHAPES / (time.perf_counter() - t), SHAPES / (made - t)
    finally:
        ov.close()
        ov._thread.join(30)


def tkinter_rate():
    """The same shapes made by plain tkinter on its own thread, on the same kind of window."""
    import tkinter as tk

    result = {}

    def gui():
        root = tk.Tk()
        root.overrideredirect(True)
        root.attributes("-topmost", True)
        w, h = root.winfo_screenwidth(), root.winfo_screenheight()
        root.geometry(f"{w}x{h}+0+0")
        root.config(bg="white")
        root.attributes("-transparentcolor", "white")
        canvas = tk.Canvas(root, width=w, height=h, highlightthickness=0, bg="white")
        canvas.pack(fill="both", expand=True)
        root.update()
        corners = spots()
        t = time.perf_counter()
        for x, y in corners:
            canvas.create_rectangle(x, y, x + 12, y + 12, outline="red", width=1, fill="")
        made = time.perf_counter()
        root.update_idletasks()
        result["rates"] = SHAPES / (time.perf_counter() - t), SHAPES / (made - t)
        root.destroy()

    thread = threading.Thread(target=gui, name="plain-tk")
    thread.start()
    thread.join(SECTION_TIMEOUT)
    return result["rates"]


def section_add_rect(quick):
    repeats = 5 if quick else 15
    ours, base = [], []
    for _ in range(repeats):  # in turn, so that a slow spell falls on both
        ours.append(overlay_rate())
        base.append(tkinter_rate())
    return {
        "ours": statistics.median(r[0] for r in ours),
        "tkinter": statistics.median(r[0] for r in base),
        "ours_calls": statistics.median(r[1] for r in ours),
        "tkinter_calls": statistics.median(r[1] for r in base),
    }


def section_capture(quick):
    from PIL import Image

    import deskwand
    from target_window import TargetWindow

    ready = threading.Event()
    holder = {}

    def run():
        window = TargetWindow((0, 0, 1280, 800), (40, 90, 220), lambda report: None)
        holder["window"] = window
        window.create()
        ready.set()
        window.run()

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    if not ready.wait(60):
        raise RuntimeError("the window to capture did not appear")
    window = holder["window"]
    try:
        win = deskwand.Win32(window.hwnd)
        left, top, right, bottom = deskwand.win32gui.GetWindowRect(window.hwnd)
        crop = (left + 100, top + 100, left + 740, top + 580)
        size = (right - left, bottom - top)
        pixels = bytes((i * 7) & 0xFF for i in range(size[0] * size[1] * 4))
        inside = (100, 100, 740, 580)

        def baseline():
            Image.frombuffer("RGB", size, pixels, "raw", "BGRX", 0, 1).crop(inside).load()

        def capture():
            win.capture(crop).load()

        same_steps = ctypes_capture(window.hwnd, size, inside)

        rounds = 20 if quick else 80
        for fn in (baseline, capture, same_steps):
            for _ in range(3):
                fn()
        ours, base, steps = [], [], []
        for _ in range(rounds):
            for fn, into in ((capture, ours), (baseline, base), (same_steps, steps)):
                t = time.perf_counter()
                fn()
                into.append(time.perf_counter() - t)
        return {
            "capture": statistics.median(ours),
            "pillow": statistics.median(base),
            "ctypes": statistics.median(steps),
            "size": size,
        }
    finally:
        window.close()
        thread.join(10)


def ctypes_capture(hwnd, size, inside):
    """The same Windows steps as capture, made with ctypes: what the OS side costs by itself."""
    import ctypes
    from ctypes import wintypes

    from PIL import Image

    user32, gdi32 = ctypes.WinDLL("user32"), ctypes.WinDLL("gdi32")
    for fn, res, args in (
        (user32.GetWindowDC, wintypes.HDC, [wintypes.HWND]),
        (user32.ReleaseDC, ctypes.c_int, [wintypes.HWND, wintypes.HDC]),
        (gdi32.CreateCompatibleDC, wintypes.HDC, [wintypes.HDC]),
        (gdi32.CreateCompatibleBitmap, wintypes.HBITMAP, [wintypes.HDC, ctypes.c_int, ctypes.c_int]),
        (gdi32.SelectObject, wintypes.HGDIOBJ, [wintypes.HDC, wintypes.HGDIOBJ]),
        (user32.PrintWindow, wintypes.BOOL, [wintypes.HWND, wintypes.HDC, wintypes.UINT]),
        (gdi32.GetBitmapBits, wintypes.LONG, [wintypes.HBITMAP, wintypes.LONG, ctypes.c_void_p]),
        (gdi32.DeleteObject, wintypes.BOOL, [wintypes.HGDIOBJ]),
        (gdi32.DeleteDC, wintypes.BOOL, [wintypes.HDC]),
    ):
        fn.restype, fn.argtypes = res, args
    width, height = size

    def run():
        buffer = ctypes.create_string_buffer(width * height * 4)  # fresh, as every new image needs
        dc = user32.GetWindowDC(hwnd)
        memory = gdi32.CreateCompatibleDC(dc)
        bitmap = gdi32.CreateCompatibleBitmap(dc, width, height)
        previous = gdi32.SelectObject(memory, bitmap)
        user32.PrintWindow(hwnd, memory, 0)
        gdi32.GetBitmapBits(bitmap, len(buffer), buffer)
        gdi32.SelectObject(memory, previous)
        gdi32.DeleteObject(bitmap)
        gdi32.DeleteDC(memory)
        user32.ReleaseDC(hwnd, dc)
        Image.frombuffer("RGB", size, buffer, "raw", "BGRX", 0, 1).crop(inside).load()

    return run


def section_click(quick):
    """A message click into a window of this process's other thread (it handles the mouse
    messages itself) against the two SendMessageW calls of the described click, made with ctypes."""
    import ctypes
    from ctypes import wintypes

    import deskwand
    from target_window import TargetWindow

    ready, holder = threading.Event(), {}

    def run():
        window = TargetWindow((100, 100, 500, 400), (200, 30, 30), lambda report: None)
        holder["window"] = window
        window.create()
        ready.set()
        window.run()

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    if not ready.wait(60):
        raise RuntimeError("the window to click did not appear")
    window = holder["window"]
    user32 = ctypes.WinDLL("user32")
    user32.SendMessageW.restype = ctypes.c_ssize_t
    user32.SendMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, ctypes.c_ssize_t]
    try:
        win = deskwand.Win32(window.hwnd)
        point = wintypes.POINT(60, 40)
        user32.ClientToScreen(window.hwnd, ctypes.byref(point))
        lparam = 40 << 16 | 60

        def click():
            win.click(point.x, point.y)

        def two_sends():
            user32.SendMessageW(window.hwnd, 0x201, 1, lparam)
            user32.SendMessageW(window.hwnd, 0x202, 0, lparam)

        rounds = 200 if quick else 1000
        for fn in (click, two_sends):
            for _ in range(20):
                fn()
        ours, base = [], []
        for _ in range(rounds):
            for fn, into in ((click, ours), (two_sends, base)):
                t = time.perf_counter()
                fn()
                into.append(time.perf_counter() - t)
        return {"click": statistics.median(ours), "sends": statistics.median(base)}
    finally:
        window.close()
        thread.join(10)


def section_keep_on_top(quick):
    """What keeping the overlay on top costs: the raise itself on the GUI thread, and add_rect
    (the calls alone) on an overlay kept on top against one made with topmost=False, which is
    never raised (medians of runs taken in turn)."""
    import bench_overlay as bo
    import deskwand

    ov = deskwand.Overlay().start()
    try:
        ov.add_rect(10, 10, 50, 50)
        pair, single = bo.raise_costs_us(ov, 50 if quick else 200)
    finally:
        bo.finished(ov)
    kept, never = [], []
    for _ in range(5 if quick else 15):
        kept.append(overlay_rate(True)[1])
        never.append(overlay_rate(False)[1])
    return {"pair_us": pair, "single_us": single, "kept": statistics.median(kept), "never": statistics.median(never)}


SECTIONS = {
    "call": section_call,
    "add_rect": section_add_rect,
    "capture": section_capture,
    "keep_on_top": section_keep_on_top,
    "click": section_click,
}


def rows(quick):
    table = []
    live = run_section(__file__, "call", quick)
    polled = run_section(__file__, "call", quick, {"DESKWAND_OVERLAY_POLL_ONLY": "1"})
    if "error" in live or "error" in polled:
        table.append(
            ("overlay result-waiting call (median)", "error", "", "", "", live.get("error") or polled.get("error"))
        )
    else:
        table.append(
            (
                "overlay result-waiting call (median)",
                ms(live["median"]),
                ms(polled["median"]),
                "poll-only pump",
                f"{live['median'] / polled['median']:.3f}",
                "<= 0.1 ms",
            )
        )
    rates = run_section(__file__, "add_rect", quick)
    if "error" in rates:
        table.append(("add_rect per second, 1,000 shapes", "error", "", "", "", rates["error"]))
    else:
        table.append(
            (
                "add_rect per second, 1,000 shapes with the redraw",
                f"{rates['ours']:,.0f}/s",
                f"{rates['tkinter']:,.0f}/s",
                "plain tkinter, own thread, same window",
                f"{rates['ours'] / rates['tkinter']:.2f}",
                ">= 0.80",
            )
        )
        table.append(
            (
                "add_rect per second, the 1,000 calls alone",
                f"{rates['ours_calls']:,.0f}/s",
                f"{rates['tkinter_calls']:,.0f}/s",
                "plain tkinter's create_rectangle, on its thread",
                f"{rates['ours_calls'] / rates['tkinter_calls']:.2f}",
                "",
            )
        )
    top = run_section(__file__, "keep_on_top", quick)
    if "error" in top:
        table.append(("keep-on-top", "error", "", "", "", top["error"]))
    else:
        table.append(
            (
                "keep-on-top raise, on the GUI thread (median)",
                f"{top['pair_us']:.0f} us",
                f"{top['single_us']:.0f} us",
                "one SetWindowPos(HWND_TOPMOST)",
                f"{top['pair_us'] / top['single_us']:.2f}",
                "",
            )
        )
        table.append(
            (
                "add_rect per second, 1,000 calls alone, kept on top",
                f"{top['kept']:,.0f}/s",
                f"{top['never']:,.0f}/s",
                "the same with topmost=False (never raised)",
                f"{top['kept'] / top['never']:.2f}",
                ">= 0.90",
            )
        )
    cap = run_section(__file__, "capture", quick)
    if "error" in cap:
        table.append(("capture + crop", "error", "", "", "", cap["error"]))
    else:
        w, h = cap["size"]
        label = f"{w}x{h} window capture + 640x480 crop (median)"
        table.append(
            (
                label,
                ms(cap["capture"]),
                ms(cap["pillow"]),
                "Pillow frombuffer + crop",
                f"{cap['capture'] / cap['pillow']:.2f}",
                "<= 1.30",
            )
        )
        table.append(
            (
                label,
                ms(cap["capture"]),
                ms(cap["ctypes"]),
                "the same GDI steps by ctypes + Pillow",
                f"{cap['capture'] / cap['ctypes']:.2f}",
                "",
            )
        )
    click = run_section(__file__, "click", quick)
    if "error" in click:
        table.append(("message click (median)", "error", "", "", "", click["error"]))
    else:
        table.append(
            (
                "message click into a window of this process's other thread (median)",
                us(click["click"]),
                us(click["sends"]),
                "two SendMessageW by ctypes (down, up)",
                f"{click['click'] / click['sends']:.2f}",
                "",
            )
        )
    return table


def main():
    parser, args = arguments(__doc__.splitlines()[0], SECTIONS)
    if sys.platform != "win32":
        parser.error("run this in a Windows CPython (bash scripts/windows-python 3.11 bench/bench_windows.py)")
    if args.section:
        print(json.dumps(SECTIONS[args.section](args.quick)))
        return
    print(render(rows(args.quick), args.markdown, "figure (Windows, native backend, under Wine)"))


if __name__ == "__main__":
    main()
