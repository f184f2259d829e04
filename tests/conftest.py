"""Shared fixtures: a fresh simulated desktop, recorded pauses, a virtual X display for Tk, overlays."""

import os
import sys
import time
import types
from pathlib import Path

import pytest

import deskwand
from deskwand import simulated
from helpers import JOIN_SECONDS, Timeline, finish, overlay_threads

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "scripts"))
from xvfb import start_xvfb, stop_xvfb  # noqa: E402  (scripts/ is put on the path just above)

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


def _close_overlays():
    deskwand._OverlaySingleton.close()
    for thread in overlay_threads():
        owner = getattr(thread, "_target", None)
        overlay = getattr(owner, "__self__", None)
        if overlay is not None:
            overlay.close()
        thread.join(timeout=JOIN_SECONDS)


@pytest.fixture(scope="session")
def display():
    """A running X display for Tk; starts Xvfb when DISPLAY is unset."""
    if os.environ.get("DESKWAND_TEST_NO_TK"):
        pytest.skip("Tk left out of this run (DESKWAND_TEST_NO_TK is set)")
    if sys.platform == "win32":
        # Tk on Windows draws on the desktop itself (under Wine, through Wine's own X
        # connection); tests that pass DISPLAY on to a child get whatever is set.
        yield os.environ.get("DISPLAY", "")
        return
    if os.environ.get("DISPLAY"):
        yield os.environ["DISPLAY"]
        return
    proc, name = start_xvfb(timeout=10)
    if proc is None:
        pytest.skip("no X display and no Xvfb: install xvfb (the README's test command does)")
    os.environ["DISPLAY"] = name
    try:
        yield name
    finally:
        # Overlays still connected when the X server goes away would make Xlib end the process.
        _close_overlays()
        del os.environ["DISPLAY"]
        stop_xvfb(proc, timeout=10)


@pytest.fixture
def make_overlay(display, desk):
    """Builds overlays (Overlay(**options)), closing and joining them after the test."""
    made = []

    def build(start=True, **options):
        ov = deskwand.Overlay(**options)
        made.append(ov)
        return ov.start() if start else ov

    yield build
    for ov in made:
        finish(ov)
    deskwand._OverlaySingleton.close()


@pytest.fixture
def ov(make_overlay):
    """A started overlay on the primary screen."""
    return make_overlay()


@pytest.fixture
def timeline(desk, monkeypatch):
    """Keyboard calls and pauses in one ordered list (helpers.Timeline); the pauses do not wait."""
    recorder = Timeline(desk)
    monkeypatch.setattr(deskwand, "time", types.SimpleNamespace(sleep=recorder.sleep))
    return recorder


@pytest.fixture
def win(desk):
    """A Win32 over a fresh simulated window."""
    return deskwand.Win32(desk.create_window())
