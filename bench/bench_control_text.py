"""Reading the text of every control of a 200-control window of another process: Win32.text() beside a ctypes loop.

The window is tests/windows/menu_text_app.py (200 Edit controls, each holding "field i") in its
own Windows CPython process. deskwand's `text()` per control against the same messages sent
with ctypes (SendMessageTimeoutW with WM_GETTEXTLENGTH, then WM_GETTEXT into a buffer of that
size), medians of rounds taken in turn. Native backend only (a Windows CPython; here under Wine).

Run: bash scripts/windows-python 3.11 bench/bench_control_text.py [--quick] [--markdown]
"""

import ctypes
import json
import statistics
import subprocess
import sys
import time
from ctypes import wintypes
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))
from bench_table import arguments, ms, render  # noqa: E402

CONTROLS = 200
APP = BENCH.parent / "tests" / "windows" / "menu_text_app.py"


def ctypes_reader():
    user32 = ctypes.WinDLL("user32")
    send = user32.SendMessageTimeoutW
    send.restype = ctypes.c_ssize_t
    send.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, ctypes.c_void_p, wintypes.UINT, wintypes.UINT,
                     ctypes.POINTER(ctypes.c_size_t)]  # fmt: skip

    def read(hwnd):
        answer = ctypes.c_size_t()
        send(hwnd, 0x000E, 0, None, 2, 5000, ctypes.byref(answer))
        buffer = ctypes.create_unicode_buffer(answer.value + 1)
        send(hwnd, 0x000D, len(buffer), ctypes.cast(buffer, ctypes.c_void_p), 2, 5000, ctypes.byref(answer))
        return buffer[: answer.value]

    return read


def main():
    _, args = arguments(__doc__.splitlines()[0], [])
    import deskwand

    app = subprocess.Popen([sys.executable, str(APP), "bench control text", str(CONTROLS)],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)  # fmt: skip
    try:
        edits = json.loads(app.stdout.readline())["edits"]
        windows = [deskwand.Win32(h) for h in edits]
        read = ctypes_reader()
        expected = [f"field {i}" for i in range(CONTROLS)]
        assert [w.text() for w in windows] == expected and [read(h) for h in edits] == expected
        ours, base = [], []
        for _ in range(5 if args.quick else 21):
            t = time.perf_counter()
            for w in windows:
                w.text()
            ours.append(time.perf_counter() - t)
            t = time.perf_counter()
            for h in edits:
                read(h)
            base.append(time.perf_counter() - t)
    finally:
        app.stdin.close()
        app.wait(30)
    mine, theirs = statistics.median(ours), statistics.median(base)
    table = [
        [
            f"text() of {CONTROLS} Edit controls of another process (median)",
            ms(mine),
            ms(theirs),
            "ctypes SendMessageTimeoutW: WM_GETTEXTLENGTH + WM_GETTEXT",
            f"{mine / theirs:.2f}",
            "<= 1.50",
        ]
    ]
    print(render(table, args.markdown))


if __name__ == "__main__":
    main()
