"""A mouse button pressed for the whole system, and keys marked down for a window's thread, are let go on every
path: a pause interrupted, the interpreter exiting."""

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


# A daemon thread in the middle of a key combination to a slow window (1 s a message: the keys
# stay marked down about 3 s, longer than the exit waits for threads inside the module) when the
# interpreter exits: the exit waits for it to give the window thread's keys back.
EXITING_MID_COMBINATION = """
import atexit, sys, threading, time
# Registered before deskwand's exit step, so it runs after it.
atexit.register(lambda: print("held at the end:", simulated.thread_keys_down(hwnd), flush=True))
import deskwand
from deskwand import simulated
simulated.use()
hwnd = simulated.create_window()
simulated.set_message_delay(hwnd, 1.0)
win = deskwand.Win32(hwnd)
threading.Thread(target=win.send_keys_shortcut, args=("{CTRL}{SHIFT}{A}",), daemon=True).start()
end = time.monotonic() + 30
while not simulated.thread_keys_down(hwnd) and time.monotonic() < end:
    time.sleep(0.001)
print("held mid-combination:", simulated.thread_keys_down(hwnd), flush=True)
EXIT
"""


@pytest.mark.parametrize(
    "how",
    [
        pytest.param("", id="end-of-script"),
        pytest.param("threading.Thread(target=sys.exit).start()", id="sys-exit-in-another-thread"),
    ],
)
def test_keys_of_a_combination_cut_by_the_exit_are_given_back(how):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(EXITING_MID_COMBINATION).replace("EXIT", how)],
        capture_output=True,
        text=True,
        env=env,
        timeout=60,
    )
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.splitlines() == ["held mid-combination: [16, 17, 65]", "held at the end: []"]
