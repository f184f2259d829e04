"""Shared helpers for the overlay tests: overlays closed after each test, bounded waits."""
import threading
import time

import pytest

import deskwand

JOIN_SECONDS = 10


def finish(ov):
    """Closes `ov` and waits (bounded) for its GUI thread to end."""
    try:
        ov.close()
    finally:
        if ov._thread is not None:
            ov._thread.join(JOIN_SECONDS)
            assert not ov._thread.is_alive(), "GUI thread did not end"


def settle(ov):
    """Returns once everything queued so far has run on the GUI thread."""
    ov._call(lambda: None, need_result=True)


def wait_until(predicate, timeout=5.0, interval=0.005):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(interval)
    return predicate()


def on_gui(ov, fn):
    """Runs `fn` on the GUI thread and returns its result."""
    return ov._call(fn, need_result=True)


def item_option(ov, item, option):
    return on_gui(ov, lambda: ov._canvas.itemcget(item, option))


def item_coords(ov, item):
    return on_gui(ov, lambda: ov._canvas.coords(item))


def overlay_threads():
    return [t for t in threading.enumerate() if t.name == "OverlayTk"]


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
