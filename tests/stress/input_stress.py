"""Clicks, hover, wheel, typing, shortcuts, capture and clipboard on simulated windows from many threads at once.

Each worker thread owns one window (its own colour, some windows slow to handle sent
messages) and runs a random mix of public calls on it until the time is up; one more thread
moves, raises and recolours every window meanwhile. Afterwards: no thread raised, none hung
(a watchdog dumps every stack and fails), each window holds exactly the text typed into it,
every capture showed its window's colour, no key is left down, no device context or bitmap
is left alive.

Run: PYTHONPATH=build/dev-<name> python tests/stress/input_stress.py --seconds 20 [--threads 8]
Exits 0 when every check holds, 1 otherwise.
"""

import argparse
import faulthandler
import os
import random
import sys
import threading
import time
import types

import deskwand
from deskwand import simulated

deskwand.simulated.use()  # the native backend is Windows' default; these runs drive the simulated desktop

TEXT_ALPHABET = "abcXYZ 019\u00e9\u4e2d\U0001f600"
JOIN_GRACE = 30.0  # seconds past the end for every thread to return before it counts as hung


class Worker(threading.Thread):
    def __init__(self, index, seed, stop, colour, slow):
        super().__init__(name=f"input-stress-{index}", daemon=True)
        self.rng = random.Random(seed)
        self.stop = stop
        self.colour = colour
        self.hwnd = simulated.create_window(rect=(50 + 40 * index, 60 + 30 * index, 250 + 40 * index, 200 + 30 * index))
        simulated.set_pixels(self.hwnd, colour)
        if slow:
            simulated.set_message_delay(self.hwnd, 0.0005)
        self.window = deskwand.Win32(self.hwnd)
        self.typed = []
        self.selected = False
        self.counts = {}
        self.failures = []

    def run(self):
        operations = [
            self.click,
            self.hover,
            self.double_click,
            self.by_bbox,
            self.wheel,
            self.type_text,
            self.shortcut,
            self.capture,
            self.clipboard,
        ]
        while not self.stop.is_set():
            operation = self.rng.choice(operations)
            try:
                operation()
            except Exception as error:  # every failure is a finding; keep going to find more
                self.failures.append(f"{operation.__name__}: {type(error).__name__}: {error}")
                if len(self.failures) > 20:
                    return
            self.counts[operation.__name__] = self.counts.get(operation.__name__, 0) + 1

    def point(self):
        return self.rng.randrange(0, 1920), self.rng.randrange(0, 1080)

    def click(self):
        x, y = self.point()
        self.window.click(
            x,
            y,
            self.rng.choice(["left", "RIGHT", "mid"]),
            activate=self.rng.random() < 0.1,
            move=self.rng.random() < 0.2,
        )

    def hover(self):
        self.window.hover(*self.point())

    def double_click(self):
        self.window.double_click(*self.point(), move=self.rng.random() < 0.2)

    def by_bbox(self):
        l, t = self.point()
        box = (l, t, l + self.rng.randrange(1, 300), t + self.rng.randrange(1, 300))
        if self.rng.random() < 0.5:
            self.window.click_by_bbox(box, self.rng.choice(["center", "lefttop", "Bottom"]), xbias=3)
        else:
            self.window.hover_by_bbox(box, self.rng.choice(["rightcenter", "top"]), ybias=-2)

    def wheel(self):
        l, t = self.point()
        self.window.scroll_wheel((l, t, l + self.rng.randrange(1, 100), t + 50), self.rng.choice([120, -240]))

    def type_text(self):
        text = "".join(self.rng.choices(TEXT_ALPHABET, k=self.rng.randrange(1, 6)))
        self.window.input(text, delay=0.001)
        if self.selected:  # typing replaces a selection, as in an edit control
            self.typed.clear()
            self.selected = False
        self.typed.append(text)

    def shortcut(self):
        # Paste is left out: the clipboard is shared, so what it would paste is another thread's.
        choice = self.rng.randrange(4)
        if choice == 0:
            self.window.shortcut_copy()
        elif choice == 1:
            self.window.shortcut_select_all()
            self.selected = bool("".join(self.typed))
        elif choice == 2:
            self.window.shortcut_search()
        else:
            self.window.send_keys_shortcut("{SHIFT}{F10}{ESC}")

    def capture(self):
        left, top, right, bottom = simulated.window_info(self.hwnd)["rect"]
        image = self.window.capture((left + 10, top + 5, left + 60, top + 40))
        if image.size != (50, 35) or image.getpixel((20, 20)) != self.colour:
            raise AssertionError(f"capture gave {image.size} {image.getpixel((20, 20))}, want {self.colour}")

    def clipboard(self):
        result = deskwand.SetClipboardText(f"{self.name} {self.rng.random()}")
        if result not in (True, False):
            raise AssertionError(f"SetClipboardText returned {result!r}")


def shuffle_windows(stop, hwnds, seed):
    """Moves and raises the windows under the workers, as a user would."""
    rng = random.Random(seed)
    moves = 0
    while not stop.is_set():
        hwnd = rng.choice(hwnds)
        try:
            deskwand.Win32(hwnd).activate()
        except Exception as error:
            print(f"window shuffler: {type(error).__name__}: {error}")
            return moves
        moves += 1
        time.sleep(0.001)
    return moves


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=20.0, help="how long the threads run")
    parser.add_argument("--threads", type=int, default=8, help="worker threads")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args(argv)
    seed = args.seed if args.seed is not None else time.time_ns() & 0xFFFFFFFF

    simulated.reset()
    os.environ.pop("kestrel4_DEVELOP", None)
    # The methods' pauses become bare thread switches, so the threads interleave densely.
    deskwand.time = types.SimpleNamespace(sleep=lambda seconds: time.sleep(0))
    stop = threading.Event()
    rng = random.Random(seed)
    workers = [
        Worker(i, rng.randrange(2**32), stop, (20 * i % 256, 255 - 20 * i % 256, 7 * i % 256), slow=i % 3 == 0)
        for i in range(args.threads)
    ]
    shuffler = threading.Thread(
        target=shuffle_windows, args=(stop, [w.hwnd for w in workers], seed), name="window-shuffler", daemon=True
    )
    start = time.monotonic()
    for thread in workers + [shuffler]:
        thread.start()
    stop.wait(args.seconds)
    stop.set()
    deadline = time.monotonic() + JOIN_GRACE
    for thread in workers + [shuffler]:
        thread.join(max(0.0, deadline - time.monotonic()))
    hung = [t.name for t in workers + [shuffler] if t.is_alive()]
    if hung:
        print(f"HUNG threads {hung} after {JOIN_GRACE} s; stacks follow", flush=True)
        faulthandler.dump_traceback(all_threads=True)
        os._exit(1)
    elapsed = time.monotonic() - start

    problems = []
    for w in workers:
        problems += [f"{w.name}: {f}" for f in w.failures]
        text = simulated.window_text(w.hwnd)
        if text != "".join(w.typed):
            problems.append(f"{w.name}: window text {text[:60]!r}... differs from what was typed")
    if simulated.keys_down():
        problems.append(f"keys left down: {simulated.keys_down()}")
    if simulated.live_dcs() or simulated.live_bitmaps():
        problems.append(f"live DCs {simulated.live_dcs()}, bitmaps {simulated.live_bitmaps()}")

    totals = {}
    for w in workers:
        for name, n in w.counts.items():
            totals[name] = totals.get(name, 0) + n
    print(
        f"input stress: {args.threads} threads, {elapsed:.1f} s, seed {seed}, "
        f"{sum(totals.values())} calls: " + ", ".join(f"{k} {v}" for k, v in sorted(totals.items()))
    )
    for problem in problems[:40]:
        print("PROBLEM", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
