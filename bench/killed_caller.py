"""How often a sender killed at a random moment leaves keys marked down for the target's thread, and whether they come back.

A sender process loops send_keys_shortcut("{CTRL}{SHIFT}{A}") into a target window of another
process (tests/windows/target_window.py) whose key-downs take 0, 20 or 100 ms to handle; it is
killed (TerminateProcess) after a random 0.05-0.5 s. Then deskwand.release_keys(target) says
which keys the killed sender left marked down for the target's thread, and gives them back; a
second call must find none. Windows only (the native backend).

Run: bash scripts/windows-python 3.11 bench/killed_caller.py [--runs N]
"""

import argparse
import json
import random
import subprocess
import sys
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


def one_run(delay_ms, rng):
    target = subprocess.Popen(
        [sys.executable, str(ROOT / "tests" / "windows" / "target_window.py"), "200", "200", "500", "400",
         "30", "90", "160", "--key-delay", str(delay_ms)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
    )
    try:
        hwnd = json.loads(target.stdout.readline())["hwnd"]
        sender = subprocess.Popen([sys.executable, "-c", SENDER, str(hwnd)], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        sender.stdout.readline()
        time.sleep(rng.uniform(0.05, 0.5))
        sender.kill()
        sender.wait(30)
        left = deskwand.release_keys(hwnd)
        again = deskwand.release_keys(hwnd)
        return left, again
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
        left = sum(1 for l, _ in results if l)
        recovered = sum(1 for _, again in results if not again)
        print(f"target {delay:3d} ms a key: keys left marked down in {left} of {args.runs} kills; "
              f"given back by release_keys {recovered} of {args.runs}", flush=True)


if __name__ == "__main__":
    main()
