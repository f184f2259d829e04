"""Per-call cost of the Windows objects on the simulated desktop, against an empty Python call.

Run: PYTHONPATH=build/dev-<name> .venv-3.10/bin/python bench/bench_platform_calls.py [--calls N]
"""

import argparse
import time

from deskwand import simulated, user32, win32api, win32con, win32gui


def per_call_ns(fn, calls):
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter_ns()
        for _ in range(calls):
            fn()
        best = min(best, (time.perf_counter_ns() - start) / calls)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=20_000, help="calls per timed round")
    args = parser.parse_args()

    simulated.reset()
    hwnd = simulated.create_window()
    lparam = win32api.MAKELONG(10, 20)

    def empty():
        pass

    cases = {
        "empty Python call (baseline)": empty,
        "user32.GetSystemMetrics": lambda: user32.GetSystemMetrics(78),
        "win32gui.ScreenToClient": lambda: win32gui.ScreenToClient(hwnd, (50, 60)),
        "win32api.SendMessage": lambda: win32api.SendMessage(hwnd, win32con.WM_MOUSEMOVE, 0, lparam),
        "win32api.PostMessage": lambda: win32api.PostMessage(hwnd, win32con.WM_MOUSEMOVE, 0, lparam),
        "win32api.MAKELONG": lambda: win32api.MAKELONG(10, 20),
    }
    baseline = None
    for label, fn in cases.items():
        simulated.clear_events()  # keep the record from growing across rounds
        ns = per_call_ns(fn, args.calls)
        baseline = baseline or ns
        print(f"{label:32s} {ns:8.0f} ns/call  {ns / baseline:5.1f}x baseline")


if __name__ == "__main__":
    main()
