"""Shared fixtures: a fresh simulated desktop, recorded pauses, a virtual X display for Tk."""
import os
import shutil
import subprocess
import threading
import time
import types
from pathlib import Path

import pytest

import deskwand
from deskwand import simulated

# Which backend the suite runs against: "simulated" (the default; every test here) or "native"
# (only tests/windows/, real windows under Windows or Wine). On Windows the native backend is the
# module's default, so the simulated run switches to the simulated desktop first.
TEST_BACKEND = os.environ.get("DESKWAND_TEST_BACKEND", "simulated")
if TEST_BACKEND not in ("simulated", "native"):
    raise pytest.UsageError(f'DESKWAND_TEST_BACKEND must be "simulated" or "native", not {TEST_BACKEND!r}')
if TEST_BACKEND == "simulated":
    simulated.use()
_WINDOWS_TESTS = Path(__file__).parent / "windows"


def pytest_ignore_collect(collection_path, config):
    """The simulated run leaves tests/windows/ out; the native run collects only that folder.
    tests/windows_build/ checks the Windows wheels from Linux, run apart with --noconftest."""
    if collection_path.name == "windows_build":
        return True
    inside = collection_path == _WINDOWS_TESTS or _WINDOWS_TESTS in collection_path.parents
    if TEST_BACKEND == "native":
        return None if inside or collection_path == _WINDOWS_TESTS.parent else True
    return True if inside else None


@pytest.fixture
def desk():
    """A fresh simulated desktop (one 1920x1080 monitor, no windows, empty record)."""
    simulated.reset()
    yield simulated
    simulated.reset()


@pytest.fixture
def sleeps(monkeypatch):
    """Replaces the module's `time` with one whose sleep records instead of waiting."""
    recorded = []
    fake = types.SimpleNamespace(**{k: getattr(time, k) for k in dir(time) if not k.startswith("__")})
    fake.sleep = recorded.append
    monkeypatch.setattr(deskwand, "time", fake)
    return recorded


def _start_xvfb():
    xvfb = shutil.which("Xvfb")
    if xvfb is None:
        return None, None
    for number in range(90, 140):
        if os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        proc = subprocess.Popen(
            [xvfb, f":{number}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return proc, f":{number}"
            if proc.poll() is not None:
                break
            time.sleep(0.05)
        proc.kill()
    return None, None


def _close_overlays():
    deskwand._OverlaySingleton.close()
    for thread in threading.enumerate():
        if thread.name == "OverlayTk":
            owner = getattr(thread, "_target", None)
            overlay = getattr(owner, "__self__", None)
            if overlay is not None:
                overlay.close()
            thread.join(timeout=10)


@pytest.fixture(scope="session")
def display():
    """A running X display for Tk; starts Xvfb when DISPLAY is unset."""
    if os.environ.get("DISPLAY"):
        yield os.environ["DISPLAY"]
        return
    proc, name = _start_xvfb()
    if proc is None:
        pytest.skip("no X display and no Xvfb: install xvfb (the README's test command does)")
    os.environ["DISPLAY"] = name
    try:
        yield name
    finally:
        # Overlays still connected when the X server goes away would make Xlib end the process.
        _close_overlays()
        del os.environ["DISPLAY"]
        proc.terminate()
        proc.wait(timeout=10)
