"""Resident memory and Python object counts over many overlay operations and full-screen captures.

Runs --overlay-ops mixed overlay operations (shapes created, recoloured, moved, blinked,
flashed and removed, so the canvas ends as it began) on the process-wide overlay, then
--captures 1920x1080 captures of a simulated window. After a warm-up of a tenth of each, the
resident set and the number of GC-tracked objects may grow only within fixed budgets: a
leaked shape, closure or bitmap per operation would exceed them many times over. Device
contexts and bitmaps must be back to zero.

Run: DISPLAY=:N PYTHONPATH=build/dev-<name> python tests/stress/memory_soak.py
     [--overlay-ops 100000] [--captures 10000]. Exits 1 when a budget is exceeded.
"""

import argparse
import gc
import os
import sys
import time

import deskwand
from deskwand import simulated

deskwand.simulated.use()  # the native backend is Windows' default; these runs drive the simulated desktop

RSS_BUDGET = 24 * 2**20  # bytes of resident growth allowed after the warm-up
OBJECT_BUDGET = 300  # GC-tracked objects allowed to appear after the warm-up


def rss():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def objects():
    gc.collect()
    return len(gc.get_objects())


def overlay_operation(ov, i):
    x, y = (i * 37) % 1800, (i * 53) % 1000
    kind = i % 6
    if kind == 0:
        ov.add_rect(x, y, x + 30, y + 20, outline="red").remove()
    elif kind == 1:
        shape = ov.add_circle(x, y, 12)
        shape.set_color("cyan")
        shape.move_to(x + 3, y + 3)
        shape.remove()
    elif kind == 2:
        shape = ov.add_point(x, y)
        shape.start_blink(5)
        shape.stop_blink()
        shape.remove()
    elif kind == 3:
        ov.add_point(x, y, 3).flash(1, 0.001)  # removes itself when done
    elif kind == 4:
        shape = ov.add_rect(x, y, x + 10, y + 10)
        shape.hide()
        shape.show()
        shape.set_width(2)
        shape.remove()
    else:
        ov._call(lambda: None, need_result=True)


def settle(ov):
    ov._call(lambda: None, need_result=True)
    time.sleep(0.05)  # lets the last flashes finish
    ov._call(lambda: None, need_result=True)


def soak(label, count, step, finish=lambda: None):
    """Runs `step(i)` count times; returns (rss growth, object growth) after the warm-up."""
    warm = max(1, count // 10)
    for i in range(warm):
        step(i)
    finish()
    rss_before, objects_before = rss(), objects()
    start = time.monotonic()
    for i in range(warm, count):
        step(i)
    finish()
    rss_growth, objects_growth = rss() - rss_before, objects() - objects_before
    print(
        f"{label}: {count} in {time.monotonic() - start:.1f} s after warm-up; resident growth "
        f"{rss_growth / 2**20:.1f} MiB, objects {objects_growth:+d}"
    )
    return rss_growth, objects_growth


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--overlay-ops", type=int, default=100_000)
    parser.add_argument("--captures", type=int, default=10_000)
    args = parser.parse_args(argv)
    problems = []

    if args.overlay_ops:
        ov = deskwand._OverlaySingleton.get()
        try:
            growth = soak(
                "overlay operations", args.overlay_ops, lambda i: overlay_operation(ov, i), lambda: settle(ov)
            )
            count = ov._call(lambda: len(ov._canvas.find_all()), need_result=True)
        finally:
            deskwand._OverlaySingleton.close()
            if ov._thread is not None:
                ov._thread.join(30)
        if count != 0:
            problems.append(f"{count} canvas items left after balanced operations")
        if growth[0] > RSS_BUDGET or growth[1] > OBJECT_BUDGET:
            problems.append(f"overlay growth {growth}")

    if args.captures:
        simulated.reset()
        hwnd = simulated.create_window(rect=(0, 0, 1920, 1080))
        simulated.set_pixels(hwnd, (12, 34, 56))
        window = deskwand.Win32(hwnd)
        growth = soak("captures", args.captures, lambda i: window.capture((100, 80, 1820, 1000)))
        if growth[0] > RSS_BUDGET or growth[1] > OBJECT_BUDGET:
            problems.append(f"capture growth {growth}")
        if simulated.live_dcs() or simulated.live_bitmaps():
            problems.append(f"live DCs {simulated.live_dcs()}, bitmaps {simulated.live_bitmaps()}")

    for problem in problems:
        print("PROBLEM", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
