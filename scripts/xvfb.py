"""A private Xvfb display for the test suite, the benchmarks and the picture scripts (shell: start_xvfb in lib.sh)."""

import os
import select
import shutil
import subprocess
import time

SCREEN = "1920x1080x24"


def start_xvfb(timeout=10.0):
    """Starts Xvfb on a free display and waits at most `timeout` seconds until it accepts connections.

    Returns (process, ":N"), or (None, None) when there is no Xvfb or it did not come up in time.
    With -displayfd the server itself takes the first free display number (under its own lock
    file) and writes it once it is ready, so concurrent runs never start on the same number and
    nothing needs to poll for the socket."""
    xvfb = shutil.which("Xvfb")
    if xvfb is None:
        return None, None
    read_end, write_end = os.pipe()
    try:
        proc = subprocess.Popen(
            [xvfb, "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            pass_fds=(write_end,),
        )
    except OSError:
        os.close(read_end)
        return None, None
    finally:
        os.close(write_end)
    number = b""
    deadline = time.monotonic() + timeout
    try:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                break
            chunk = os.read(read_end, 16)
            if not chunk:  # the server ended without taking a display
                break
            number += chunk
    finally:
        os.close(read_end)
    if number.endswith(b"\n"):
        return proc, ":" + number.decode().strip()
    stop_xvfb(proc)
    return None, None


def stop_xvfb(proc, timeout=10.0):
    """Ends a server from start_xvfb, bounded: terminate, then kill."""
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout)
