"""How often a sender killed at a random moment leaves keys marked down for the target's thread, and their return.

A sender process loops send_keys_shortcut("{CTRL}{SHIFT}{A}") into a target window of another
process (tests/windows/target_window.py) whose key-downs take 0, 20 or 100 ms to handle; it is
killed (TerminateProcess) after a random 0.05-0.5 s. Then a plain key-down posted to the target
shows whether Ctrl was left marked down for its thread, deskwand.release_keys(target) gives back
what was left, and a second key must read Ctrl up. Windows only (the native backend).

Run: bash scripts/windows-python 3.11 bench/killed_caller.py [--runs N]
"""

import argparse
import json
import random
import subprocess
import sys
import threading
import time
from pathlib import Path

import deskwand

ROOT = Path(__file__).resolve().parent.parent
SENDER = """
import sys, types
import deskwand
deskwand.time = types.SimpleNamespace(sleep=lambda seconds: None)
win = deskwand.Win32(int(sys.argv[1]))
print("sending", flush=True)
while True:
    win.send_keys_shortcut("{CTRL}{SHIFT}{A}")
"""


def key_seen(reports, vk, timeout=30):
    """The target's report of the key-down of `vk`: whether Ctrl was down in its thread then."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for r in list(reports):
            if r.get("msg") == "WM_KEYDOWN" and r.get("wparam") == vk:
                return r
        time.sleep(0.01)
    raise TimeoutError(f"the target never reported key {vk}")


def one_run(delay_ms, rng):
    """Whether a plain key posted after the kill read Ctrl down (keys left), what release_keys
    gave back, and whether a key after that read Ctrl up."""
    target = subprocess.Popen(
        [
            sys.executable,
            str(ROOT / "tests" / "windows" / "target_window.py"),
            "200",
            "200",
            "500",
            "400",
            "30",
            "90",
            "160",
            "--key-delay",
            str(delay_ms),
        ],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
        text=True,
    )
    reports = []

    def read():
        for line in target.stdout:  # read all: a full pipe would stop the target
            reports.append(json.loads(line))

    try:
        hwnd = json.loads(target.stdout.readline())["hwnd"]
        threading.Thread(target=read, daemon=True).start()
        sender = subprocess.Popen(
            [sys.executable, "-c", SENDER, str(hwnd)],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            text=True,
        )
        sender.stdout.readline()
        time.sleep(rng.uniform(0.05, 0.5))
        sender.kill()
        sender.wait(30)
        deskwand.win32api.PostMessage(hwnd, 0x100, ord("B"), 0)  # the user's next key, as a message
        left = key_seen(reports, ord("B"))["ctrl"]
        released = deskwand.release_keys(hwnd)
        deskwand.win32api.PostMessage(hwnd, 0x100, ord("C"), 0)
        after = key_seen(reports, ord("C"))["ctrl"]
        return left, released, after
    finally:
        target.stdin.close()
        target.wait(30)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--seed", type=int, default=20261215)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    for delay in (0, 20, 100):
        results = [one_run(delay, rng) for _ in range(args.runs)]
        left = sum(1 for l, _, _ in results if l)
        released = sum(1 for _, r, _ in results if r)
        clean = sum(1 for _, _, after in results if not after)
        print(
            f"target {delay:3d} ms a key: the next key read Ctrl down after {left} of {args.runs} kills; "
            f"release_keys gave keys back in {released}; Ctrl up afterwards {clean} of {args.runs}",
            flush=True,
        )


if __name__ == "__main__":
    main()
