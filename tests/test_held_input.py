"""A mouse button pressed for the whole system is let go on every path: a pause interrupted, the interpreter exiting."""

import os
import subprocess
import sys
import textwrap

import pytest

import deskwand

VK_LBUTTON = 1


def test_interrupted_real_input_click_lets_the_button_go(desk, monkeypatch):
    win = deskwand.Win32(desk.create_window())

    def interrupted(seconds):
        assert desk.key_down(VK_LBUTTON)  # held across the pause
        raise KeyboardInterrupt

    monkeypatch.setattr(deskwand.time, "sleep", interrupted)
    with pytest.raises(KeyboardInterrupt):
        win.click(300, 400, move=True)
    assert not desk.key_down(VK_LBUTTON)
    assert [c[1] for c in desk.calls("mouse_event")] == [0x2, 0x4]  # down, then up


EXITING_IN_THE_PAUSE = """
import atexit, threading
# Registered before deskwand's exit guard, so it runs after it.
atexit.register(lambda: print("held at the end:", simulated.keys_down(), flush=True))
import deskwand
from deskwand import simulated
pressed = threading.Event()

class Stuck:
    @staticmethod
    def sleep(seconds):
        pressed.set()
        threading.Event().wait()  # the pause never ends: the interpreter exits meanwhile

deskwand.time = Stuck
simulated.use()  # on Windows too: the window and the button are the simulated desktop's
win = deskwand.Win32(simulated.create_window())
threading.Thread(target=win.click, args=(300, 400), kwargs={"move": True}, daemon=True).start()
pressed.wait(30)
print("held in the pause:", simulated.keys_down(), flush=True)
"""


def test_button_held_by_a_thread_stopped_at_exit_is_released():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(EXITING_IN_THE_PAUSE)],
        capture_output=True,
        text=True,
        env=env,
        timeout=60,
    )
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.splitlines() == ["held in the pause: [1]", "held at the end: []"]
