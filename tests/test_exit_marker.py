"""The interpreter exits cleanly while the debug marker's overlay is still alive, run after run."""

import os
import subprocess
import sys
import textwrap

import pytest

from helpers import child_env

# Each case runs this many interpreters; the quality gates raise it for a longer repeat.
RUNS = int(os.environ.get("DESKWAND_EXIT_RUNS", "4"))

SCRIPT = textwrap.dedent("""
    import os, sys, threading, time
    import deskwand
    from deskwand import simulated
    simulated.use()
    os.environ["kestrel4_DEVELOP"] = "1"
    simulated.reset()
    hwnd = simulated.create_window()
    for _ in range({clicks}):
        deskwand.Win32(hwnd).click(300, 200)
    time.sleep({pause})
    print("alive", sum(t.name == "OverlayTk" and t.is_alive() for t in threading.enumerate()), flush=True)
    {ending}
""")


@pytest.mark.tk
@pytest.mark.parametrize(
    "clicks, pause, ending",
    [
        pytest.param(1, 0, "", id="right-after-click"),
        pytest.param(1, 0.6, "", id="mid-flash"),
        pytest.param(3, 0.05, "sys.exit(0)", id="several-markers-sys-exit"),
        pytest.param(1, 1.8, "", id="after-flash-ended"),
    ],
)
def test_exit_with_marker_overlay_alive(display, clicks, pause, ending):
    source = SCRIPT.format(clicks=clicks, pause=pause, ending=ending)
    env = child_env(DISPLAY=display)
    for run in range(RUNS):
        done = subprocess.run([sys.executable, "-c", source], capture_output=True, text=True, timeout=60, env=env)
        assert (run, done.returncode, done.stderr) == (run, 0, "")
        assert done.stdout == "alive 1\n"
