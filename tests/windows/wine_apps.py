"""Wine's own applications (notepad, regedit, wordpad) as real targets: started detached, found, closed.

Imported only in a Windows CPython (tests/windows/conftest.py collects nothing elsewhere).

    with wine_app("regedit.exe", class_name="RegEdit_RegEdit") as app:
        app.window        # deskwand.Win32 of its main window (found by process id and class)
        app.pid           # its process id
        app.child("SysTreeView32")   # the first visible child control of that class

The application's standard handles are detached (NUL): a program that inherits python.exe's
output pipe would keep the run's output open after python.exe ends. On leaving the block the
main window is asked to close (WM_CLOSE); an application that is still there after a few
seconds (one asking whether to save) is ended.
"""

import contextlib
import subprocess
import time

import deskwand

START_TIMEOUT = 60  # a Wine application's first window, on a loaded machine
CLOSE_TIMEOUT = 5
WM_CLOSE = 0x0010


class WineApp:
    def __init__(self, command, class_name=None, timeout=START_TIMEOUT):
        # Its own console-less process with nothing inherited: no pipe of ours stays open in it.
        self.process = subprocess.Popen(
            command if isinstance(command, list) else [command],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            close_fds=True,
        )
        self.pid = self.process.pid
        try:
            self.window = deskwand.wait_window(class_name=class_name, process_id=self.pid, timeout=timeout)
        except BaseException:
            self.close()
            raise

    def child(self, class_name):
        """The first visible descendant window of that class (a LookupError if there is none)."""
        found = self.window.children(class_name=class_name)
        if not found:
            raise LookupError(f"{class_name} not among the windows of process {self.pid}")
        return found[0]

    def windows(self, class_name):
        """Visible top-level windows of this application of that class (menus: "#32768", dialogs: "#32770")."""
        return deskwand.find_windows(class_name=class_name, process_id=self.pid)

    def close(self):
        if self.process.poll() is None:
            with contextlib.suppress(Exception):
                deskwand.win32api.PostMessage(self.window.hwnd, WM_CLOSE, 0, 0)
            try:
                self.process.wait(timeout=CLOSE_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=CLOSE_TIMEOUT * 3)


@contextlib.contextmanager
def wine_app(command, class_name=None, timeout=START_TIMEOUT):
    """Starts `command` (e.g. "regedit.exe", or a list with arguments) and yields a WineApp; closes it after."""
    app = WineApp(command, class_name, timeout)
    try:
        yield app
    finally:
        app.close()


def wait_for(predicate, timeout=10, what="the condition"):
    """Polls `predicate` until it returns a true value, which it returns; fails the test after `timeout` s."""
    import pytest

    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            pytest.fail(f"{what} did not come about within {timeout} s")
        time.sleep(0.05)
