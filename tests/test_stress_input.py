"""A short run of the multi-threaded input stress script: no failure, no hang, nothing left behind."""

import subprocess
import sys
from pathlib import Path

from helpers import child_env

SCRIPT = Path(__file__).parent / "stress" / "input_stress.py"


def test_short_input_stress_run_is_clean():
    done = subprocess.run(
        [sys.executable, str(SCRIPT), "--seconds", "2", "--threads", "6"],
        capture_output=True,
        text=True,
        timeout=120,
        env=child_env(),
    )
    assert done.returncode == 0, done.stdout + done.stderr
    assert "input stress: 6 threads" in done.stdout
    assert done.stderr == ""
