"""Fixtures for the native-backend suite: real windows of another process that report what they received.

These tests drive real windows through the native backend and read the results back through
the Windows API (ctypes). They are collected only in a Windows CPython with
DESKWAND_TEST_BACKEND=native (under Wine here: `bash scripts/windows-python 3.11 -m pytest
tests/windows` with that variable set); everywhere else this folder is skipped whole.

Fixtures for every file here: `foreign_window` (a window of another process that reports what
it received; options: rect, colour, title, children, behaviour), `own_window` (the same window on
a thread of this process, for what Wine does only within one process), `overlay` (a started
overlay) and `wine_app` (one of Wine's own applications, started detached and closed after the
test; wine_apps.py, whose `wine_app(...)` context manager serves module-scoped fixtures that start
an application once per file). native_helpers.py has the read-backs (exstyle, held_keys,
bring_to_front, under_wine).
"""

import os
import sys
import threading

import pytest

NATIVE = sys.platform == "win32" and os.environ.get("DESKWAND_TEST_BACKEND") == "native"
if not NATIVE:
    collect_ignore_glob = ["test_*.py"]
else:
    import deskwand
    from native_helpers import START_TIMEOUT, ForeignWindow


@pytest.fixture
def foreign_window():
    """Factory: foreign_window(rect=(l, t, r, b), colour=(r, g, b), title=None, children=False,
    behaviour=None) -> ForeignWindow.

    A real window of another process that paints itself and reports every message it handled;
    each is closed (its process ended) after the test."""
    made = []

    def make(rect=(200, 200, 640, 520), colour=(200, 30, 30), title=None, children=False, behaviour=None):
        window = ForeignWindow(rect, colour, title, children, behaviour)
        made.append(window)
        return window

    yield make
    for window in made:
        window.close()


@pytest.fixture
def own_window():
    """Factory: the same target window on a thread of this process (a TargetWindow; its reports in `.reports`)."""
    from target_window import TargetWindow

    made = []

    def make(rect=(200, 200, 640, 520), colour=(30, 160, 60)):
        reports = []
        ready = threading.Event()
        holder = {}

        def run():
            window = TargetWindow(rect, colour, reports.append)
            window.reports = reports
            holder["window"] = window
            try:
                window.create()
            finally:
                ready.set()
            window.run()

        thread = threading.Thread(target=run, name="own-target", daemon=True)
        thread.start()
        assert ready.wait(START_TIMEOUT) and holder["window"].hwnd
        made.append((holder["window"], thread))
        return holder["window"]

    yield make
    for window, thread in made:
        window.close()
        thread.join(10)


@pytest.fixture
def wine_app():
    """Factory: wine_app("notepad.exe", class_name="Notepad") -> wine_apps.WineApp (main window found by
    process and class within 60 s); every application started is closed (or ended) after the test."""
    from wine_apps import WineApp

    made = []

    def start(command, class_name=None):
        app = WineApp(command, class_name)
        made.append(app)
        return app

    yield start
    for app in made:
        app.close()


@pytest.fixture
def overlay():
    """A started native overlay, closed (and its GUI thread ended) after the test."""
    ov = deskwand.Overlay().start()
    yield ov
    thread = ov._thread
    ov.close()
    thread.join(10)
    assert not thread.is_alive()
