"""Latency of one key combination, without its final pause, against one answered WM_NULL.

A combination is done when the window's thread has taken its keys and the thread's keyboard
state is given back; the 0.1 s pause that follows it is left out (deskwand.time.sleep is
replaced). The baseline is one WM_NULL round trip to the same window (SendMessageTimeout with
ctypes natively, win32api.SendMessage on the simulated desktop): the least any delivery that
waits for the window's answer can cost.

On the simulated desktop (default) the window answers at once. With --native (Windows only)
the window is tests/windows/target_window.py in a process of its own.

Run: PYTHONPATH=build/dev-<name> python bench/bench_keys.py [--calls N] [--native] [--markdown]
     bash scripts/windows-python 3.11 bench/bench_keys.py --native --markdown
"""

import argparse
import ctypes
import json
import statistics
import subprocess
import sys
import threading
import time
import types
from pathlib import Path

import deskwand

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
from bench_table import ms, render  # noqa: E402


def median_seconds(fn, calls):
    samples = []
    for _ in range(calls):
        start = time.perf_counter()
        fn()
        samples.append(time.perf_counter() - start)
    return statistics.median(samples)


def simulated_window():
    from deskwand import simulated

    simulated.use()
    simulated.reset()
    hwnd = simulated.create_window()

    def answer():
        deskwand.win32api.SendMessage(hwnd, 0, 0, 0)

    return hwnd, answer, None


def native_window():
    target = subprocess.Popen(
        [
            sys.executable,
            str(ROOT / "tests" / "windows" / "target_window.py"),
            "200",
            "200",
            "500",
            "400",
            "30",
            "90",
            "160",
        ],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        text=True,
    )
    hwnd = json.loads(target.stdout.readline())["hwnd"]
    # The target reports every message it handles: read them, or its pipe fills and it stops.
    threading.Thread(target=target.stdout.read, daemon=True).start()
    user32 = ctypes.WinDLL("user32", use_last_error=True)
    user32.SendMessageTimeoutW.argtypes = [
        ctypes.c_void_p,
        ctypes.c_uint,
        ctypes.c_size_t,
        ctypes.c_ssize_t,
        ctypes.c_uint,
        ctypes.c_uint,
        ctypes.POINTER(ctypes.c_size_t),
    ]
    result = ctypes.c_size_t()

    def answer():
        user32.SendMessageTimeoutW(hwnd, 0, 0, 0, 2, 5000, ctypes.byref(result))

    return hwnd, answer, target


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=300, help="combinations timed (the median is shown)")
    parser.add_argument("--native", action="store_true", help="a window of another process (Windows)")
    parser.add_argument("--markdown", action="store_true")
    args = parser.parse_args()

    deskwand.time = types.SimpleNamespace(sleep=lambda seconds: None)  # the final pause left out
    hwnd, answer, target = native_window() if args.native else simulated_window()
    try:
        window = deskwand.Win32(hwnd)
        for _ in range(10):  # warm: first calls fill caches
            window.send_keys_shortcut("{CTRL}{A}")
            answer()
        combination = median_seconds(lambda: window.send_keys_shortcut("{CTRL}{A}"), args.calls)
        round_trip = median_seconds(answer, args.calls)
    finally:
        if target is not None:
            target.stdin.close()
            target.wait(timeout=30)
    where = "native, another process" if args.native else "simulated"
    table = [
        [
            f"send_keys_shortcut('{{CTRL}}{{A}}') without its final pause, {where} (median)",
            ms(combination),
            ms(round_trip),
            "one WM_NULL round trip",
            f"{combination / round_trip:.2f}",
            "<= 2 ms",
        ]
    ]
    print(render(table, args.markdown))


if __name__ == "__main__":
    main()
