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
