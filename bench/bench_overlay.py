"""Overlay speed: _call round trip, add_rect throughput (1 and 8 threads, spread and overlapping),
and the caller's cost of a non-waiting handle operation, each beside a poll-only pump measured
in the same run (the GUI thread then serves the queue only on its queue_poll_ms timer).

Run: DISPLAY=:N PYTHONPATH=build/dev-<name> python bench/bench_overlay.py
"""

import os
import statistics
import threading
import time

import deskwand

POLL_ONLY = "DESKWAND_OVERLAY_POLL_ONLY"


def started(poll_only):
    if poll_only:
        os.environ[POLL_ONLY] = "1"
    else:
        os.environ.pop(POLL_ONLY, None)
    return deskwand.Overlay().start()


def finished(ov):
    ov.close()
    ov._thread.join(30)


def call_round_trip_us(ov, n):
    times = []
    for _ in range(n):
        t = time.perf_counter()
        ov._call(lambda: None, need_result=True)
        times.append(time.perf_counter() - t)
    return statistics.median(times) * 1e6


def spot(i, spread):
    if not spread:
        return 100, 100, 400, 300
    x, y = (i * 37) % 1880, (i * 53) % 1040
    return x, y, x + 12, y + 12


def add_rect_per_s(ov, n, threads, spread):
    per = n // threads
    # Corners worked out before the clock starts, so that the rate is add_rect's own.
    corners = [[spot(i, spread) for i in range(k * per, (k + 1) * per)] for k in range(threads)]

    # The threads are started before the clock and set off together, so that starting them
    # (each start waits for the new thread) is not part of the rate.
    go = threading.Barrier(threads + 1)

    def work(k):
        add_rect = ov.add_rect
        go.wait()
        for x1, y1, x2, y2 in corners[k]:
            add_rect(x1, y1, x2, y2, width=1)

    workers = [threading.Thread(target=work, args=(k,)) for k in range(threads)]
    for w in workers:
        w.start()
    t = time.perf_counter()
    go.wait()
    for w in workers:
        w.join()
    ov._call(lambda: ov._root.update_idletasks(), need_result=True)  # include the redraw
    return per * threads / (time.perf_counter() - t)


def add_rect_rates(poll_only, n, spread, repeats, thread_counts=(1, 8)):
    """Median add_rect rate per thread count, the counts measured in turn `repeats` times (each
    on a fresh overlay), so that a slow spell of a shared machine falls on all of them alike."""
    seen = {threads: [] for threads in thread_counts}
    for _ in range(repeats):
        for threads in thread_counts:
            ov = started(poll_only)
            try:
                seen[threads].append(add_rect_per_s(ov, n, threads, spread))
            finally:
                finished(ov)
    return {threads: statistics.median(rates) for threads, rates in seen.items()}


def raise_costs_us(ov, n):
    """Median time, on the GUI thread, of the raise that keeps a topmost overlay on top (out of
    the topmost band and back, without activation) and of a single plain move to the top of
    the band (which Wine treats as nothing to do while it counts the window as first)."""
    from deskwand import win32gui

    hwnd, flags = ov._hwnd, 0x13  # SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE

    def timed(fn):
        def run():
            t = time.perf_counter()
            fn()
            return time.perf_counter() - t

        return run

    pair = timed(
        lambda: (win32gui.SetWindowPos(hwnd, -2, 0, 0, 0, 0, flags), win32gui.SetWindowPos(hwnd, -1, 0, 0, 0, 0, flags))
    )
    single = timed(lambda: win32gui.SetWindowPos(hwnd, -1, 0, 0, 0, 0, flags))
    pairs, singles = [], []
    for _ in range(n):  # in turn, so that a slow spell falls on both
        pairs.append(ov._call(pair, need_result=True))
        singles.append(ov._call(single, need_result=True))
    return statistics.median(pairs) * 1e6, statistics.median(singles) * 1e6


def handle_op_us(ov, n):
    shape = ov.add_rect(10, 10, 20, 20)
    t = time.perf_counter()
    for i in range(n):
        shape.set_color("red" if i % 2 else "cyan")
    cost = (time.perf_counter() - t) / n * 1e6
    ov._call(lambda: None, need_result=True)
    return cost


def measure(poll_only):
    scale = 0.02 if poll_only else 1.0  # the poll-only pump needs ~10 ms per waiting call
    figures = {}
    ov = started(poll_only)
    figures["_call round trip, median (us)"] = call_round_trip_us(ov, max(50, int(3000 * scale)))
    finished(ov)
    # Many runs of each thread count, taken in turn (see add_rect_rates).
    n, repeats = (160, 1) if poll_only else (20000, 10)
    for spread, name in ((True, "spread"), (False, "overlapping")):
        rates = add_rect_rates(poll_only, n, spread, repeats)
        figures[f"add_rect/s, {name}, 1 thread"] = rates[1]
        figures[f"add_rect/s, {name}, 8 threads"] = rates[8]
    ov = started(poll_only)
    figures["non-waiting handle op (us each)"] = handle_op_us(ov, 20000)
    figures["keep-on-top raise (us, GUI thread)"] = raise_costs_us(ov, 200)[0]
    finished(ov)
    return figures


def main():
    woken = measure(poll_only=False)
    polled = measure(poll_only=True)
    os.environ.pop(POLL_ONLY, None)
    print(f"{'figure':40} {'wake-up':>12} {'poll-only':>12} {'ratio':>8}")
    for key in woken:
        a, b = woken[key], polled[key]
        ratio = (b / a) if "us" in key else (a / b)
        print(f"{key:40} {a:12.1f} {b:12.1f} {ratio:7.1f}x")
    for name in ("spread", "overlapping"):
        together = woken[f"add_rect/s, {name}, 8 threads"] / woken[f"add_rect/s, {name}, 1 thread"]
        print(f"add_rect, {name}: 8 threads together at {together:.2f}x the one-thread rate")


if __name__ == "__main__":
    main()
