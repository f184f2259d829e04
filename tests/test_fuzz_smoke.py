"""Short fixed-seed runs of the fuzz scripts, so a fault they catch also fails the ordinary suite."""

import subprocess
import sys
from pathlib import Path

import pytest

from helpers import child_env

FUZZ = Path(__file__).parent / "fuzz"


@pytest.mark.parametrize(
    "script, count, verdict",
    [
        pytest.param("fuzz_key_names.py", 20000, "no difference", id="key-names"),
        pytest.param("fuzz_arithmetic.py", 10000, "no fault", id="arithmetic"),
        pytest.param("fuzz_text.py", 5000, "no difference", id="text"),
    ],
)
def test_fuzz_script_short_run(script, count, verdict):
    # In a child process: the scripts replace the module's key tables and pause function.
    done = subprocess.run(
        [sys.executable, str(FUZZ / script), "--count", str(count), "--seed", "20261214"],
        capture_output=True,
        text=True,
        timeout=300,
        env=child_env(),
    )
    assert (done.returncode, done.stderr) == (0, ""), done.stdout
    assert f"{count} " in done.stdout and verdict in done.stdout
