"""Leaving a Windows CPython with a native overlay in each state ends cleanly: exit code 0, nothing on stderr."""

import os
import subprocess
import sys
import textwrap

import pytest

RUNS = 2  # a Tk object freed on the wrong thread aborts only sometimes
# The exit right after close() hung in about one run of four before it was mended.
RUNS_OF = {"os-exit-right-after-close": 12}

CASES = {
    "close-then-exit": """
        ov = deskwand.Overlay().start()
        ov.add_rect(10, 10, 100, 100)
        ov.close()
    """,
    "exit-while-running": """
        ov = deskwand.Overlay().start()
        ov.add_rect(10, 10, 100, 100)
        ov.add_point(50, 50)
    """,
    # The GUI thread killed by the process's end while destroying its window once left the
    # window system's lock held, and Tk's own clean-up at process detach waited for it forever.
    "os-exit-right-after-close": """
        import os
        ov = deskwand.Overlay().start()
        ov.add_rect(10, 10, 100, 100)
        ov.close()
        print("closed", flush=True)
        os._exit(0)
    """,
    # Closed under them by the exit, these threads' calls used to fail with "Overlay not
    # started" and print a traceback each.
    "threads-drawing-at-exit": """
        import threading
        def work(n):
            while True:
                ov = deskwand.get_overlay()
                ov.add_rect(n, n, n + 9, n + 9).flash(times=4, interval_sec=0.002)
                point = ov.add_point(n, n)
                point.set_color("red")
                point.move_to(n + 1, n + 1)
        for n in range(6):
            threading.Thread(target=work, args=(n,), daemon=True).start()
        time.sleep(0.5)
    """,
    "blinking-at-exit": """
        ov = deskwand.get_overlay()
        ov.add_rect(10, 10, 100, 100).start_blink(5)
        ov.add_circle(300, 300, 40).flash(times=1000, interval_sec=0.003)
        time.sleep(0.05)
    """,
}


@pytest.mark.parametrize("case", [pytest.param(name, id=name) for name in CASES])
def test_exit_is_clean(case):
    script = "import time\nimport deskwand\nassert deskwand.simulated.backend() == 'native'\n" + textwrap.dedent(
        CASES[case]
    )
    for _ in range(RUNS_OF.get(case, RUNS)):
        try:
            done = subprocess.run(
                [sys.executable, "-c", script],
                stdin=subprocess.PIPE,
                capture_output=True,
                text=True,
                env=dict(os.environ),
                timeout=60,
            )
        except subprocess.TimeoutExpired:
            pytest.fail("the process did not end within 60 s")
        assert (done.returncode, done.stderr) == (0, "")


PRESETS_AT_EXIT = """
import sys, threading, time
import deskwand
win = deskwand.Win32(int(sys.argv[1]))
def work():
    while True:
        win.shortcut_paste()
        win.send_keys_shortcut("{CTRL}{SHIFT}{A}")
threading.Thread(target=work, daemon=True).start()
time.sleep(0.3)
"""


def test_no_key_is_held_after_exit_in_the_middle_of_combinations(foreign_window):
    # A daemon thread sending combinations when the interpreter exits: nothing it pressed may
    # stay down, for the target or for the rest of the system.
    from native_helpers import held_keys

    target = foreign_window()
    for _ in range(5):
        done = subprocess.run(
            [sys.executable, "-c", PRESETS_AT_EXIT, str(target.hwnd)],
            stdin=subprocess.PIPE,
            capture_output=True,
            text=True,
            env=dict(os.environ),
            timeout=60,
        )
        assert (done.returncode, done.stderr) == (0, "")
        assert held_keys() == []
    target.settle()
    downs = [r for r in target.reports if r["msg"] == "WM_KEYDOWN"]
    assert downs and all(r["ctrl"] for r in downs if r["wparam"] in (ord("V"), ord("A")))
