"""Leaving a Windows CPython with a native overlay in each state ends cleanly: exit code 0, nothing on stderr."""
import os
import subprocess
import sys
import textwrap

import pytest

RUNS = 2  # a Tk object freed on the wrong thread aborts only sometimes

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
    "blinking-at-exit": """
        ov = deskwand.get_overlay()
        ov.add_rect(10, 10, 100, 100).start_blink(5)
        ov.add_circle(300, 300, 40).flash(times=1000, interval_sec=0.003)
        time.sleep(0.05)
    """,
}


@pytest.mark.parametrize("case", [pytest.param(name, id=name) for name in CASES])
def test_exit_is_clean(case):
    script = "import time\nimport deskwand\nassert deskwand.simulated.backend() == 'native'\n" \
        + textwrap.dedent(CASES[case])
    for _ in range(RUNS):
        done = subprocess.run([sys.executable, "-c", script], stdin=subprocess.PIPE, capture_output=True,
                              text=True, env=dict(os.environ), timeout=120)
        assert (done.returncode, done.stderr) == (0, "")
