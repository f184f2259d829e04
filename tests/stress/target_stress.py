"""Eight threads find, click, hover and type into one window of another process while an overlay draws.

The load of a real automation script, turned up: every worker thread loops over
find_window(title=...) (which reads the title of every visible top-level window, the overlay's
own window included: a window of this process, asked by message), click, hover and input on the
one target window; one more thread adds and removes overlay shapes meanwhile. Optionally a window
of this process whose thread is slow to answer (--slow-window SECONDS: it takes that long over
each WM_GETTEXT, longer than the 0.1 s the title read waits), and, on Windows, handle churn first
(--churn: 65,000 GDI brushes and 32,700 accelerator tables created and deleted, so that new
handles reuse the slots of old ones).

Afterwards: no thread raised or hung, every find_window found the target, and the target
received every message each thread sent, in the order that thread sent it (clicks and hovers
carry the thread and a sequence number in their coordinates; each thread types its own letters).

The target is, on Windows (native backend), tests/windows/target_window.py in another Windows
CPython process; elsewhere a simulated window of another process id on the simulated desktop.

Run:  PYTHONPATH=build/dev-<name> python tests/stress/target_stress.py --seconds 60
      bash scripts/windows-python 3.11 tests/stress/target_stress.py --seconds 60 --churn
Clicks only, into a target whose thread is busy with other work now and then (every click must
arrive whole: its button-down, then its button-up):
      ... target_stress.py --seconds 60 --clicks-only --busy-ms 150
Repeated, each run in a fresh interpreter with a time limit, counting crashes:
      ... target_stress.py --runs 10 --seconds 20 [--slow-window 0.15]
Exits 0 when every check (of every run) holds, 1 otherwise.
"""

import argparse
import faulthandler
import json
import os
import queue
import random
import re
import subprocess
import sys
import threading
import time
import types

import deskwand

NATIVE = sys.platform == "win32" and os.environ.get("DESKWAND_TEST_BACKEND", "native") == "native"
if not NATIVE:
    from deskwand import simulated

    simulated.use()

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET_SCRIPT = os.path.join(HERE, "..", "windows", "target_window.py")
TARGET_RECT = (200, 150, 900, 650)
SLOW_RECT = (950, 150, 1250, 350)
COLUMN = 12  # client x of worker i's clicks: 5 + COLUMN * i; hovers: 300 + 5 + COLUMN * i
ROWS = 256  # client y: the sequence number modulo ROWS
WM_APP = 0x8000  # posted to target_window.py: its thread stops for wParam milliseconds
JOIN_GRACE = 30.0  # seconds past the end for every thread to return before it counts as hung
DELIVERY_WAIT = 60.0  # seconds for the target to report every message sent to it
START_WAIT = 60.0


def letters(index):
    """Worker `index` types only these, so its text can be picked out of the target's."""
    return (
        "".join(chr(ord("a") + 3 * index + k) for k in range(3))
        if index < 8
        else "".join(chr(0x3B1 + 3 * (index - 8) + k) for k in range(3))
    )


# ---------------------------------------------------------------- targets


class NativeTarget:
    """target_window.py in another process; `reports` are the messages it handled, in order."""

    def __init__(self, title):
        self.title = title
        self.criteria = {"title": title}
        args = [sys.executable, TARGET_SCRIPT, *map(str, TARGET_RECT), "40", "90", "160", "--title", title]
        self.process = subprocess.Popen(
            args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, encoding="utf-8"
        )
        self.lines = queue.Queue()
        self.reports = []
        threading.Thread(target=self._read, name="target-reader", daemon=True).start()
        try:
            first = self.lines.get(timeout=START_WAIT)
        except queue.Empty:
            first = None
        if not first or "hwnd" not in first:
            self.close()
            raise RuntimeError(f"the target window did not start: {first!r}")
        self.hwnd = first["hwnd"]
        import ctypes
        from ctypes import wintypes

        origin = wintypes.POINT(0, 0)
        ctypes.windll.user32.ClientToScreen(wintypes.HWND(self.hwnd), ctypes.byref(origin))
        self.client_origin = (origin.x, origin.y)

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(json.loads(line))
        self.lines.put(None)

    def collect(self, until, deadline):
        """Takes reports until `until(reports)` holds or the deadline passes."""
        while not until(self.reports):
            try:
                record = self.lines.get(timeout=max(0.0, min(1.0, deadline - time.monotonic())))
            except queue.Empty:
                if time.monotonic() >= deadline:
                    return False
                continue
            while record is not None:  # all that has arrived, then look again
                self.reports.append(record)
                try:
                    record = self.lines.get_nowait()
                except queue.Empty:
                    break
            else:
                return until(self.reports)  # the target ended
        return True

    def messages(self):
        """(name, x, y) of the mouse messages and the text after the last character, so far."""
        mouse = [(r["msg"], r["x"], r["y"]) for r in self.reports if "x" in r]
        texts = [r["text"] for r in self.reports if r.get("msg") == "WM_CHAR"]
        return mouse, texts[-1] if texts else ""

    def close(self):
        try:
            self.process.stdin.close()
            self.process.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()


class SimulatedTarget:
    """A simulated window of another process; what it handled is read from the desktop's record."""

    def __init__(self, title):
        self.title = title
        # The simulated window's text is its title, and typing appends to it.
        self.criteria = {"title_re": re.escape(title) + ".*"}
        self.hwnd = simulated.create_window(TARGET_RECT, text=title, process_id=os.getpid() + 1)
        self.client_origin = simulated.window_info(self.hwnd)["client_origin"]
        self.prefix = len(title)
        self.reports = None

    def collect(self, until, deadline):
        # A click's last message may still be in the window's handling when the click returned.
        while not until(None) and time.monotonic() < deadline:
            time.sleep(0.01)
        return until(None)

    def messages(self):
        names = {0x0201: "WM_LBUTTONDOWN", 0x0202: "WM_LBUTTONUP", 0x0200: "WM_MOUSEMOVE"}
        mouse = []
        # What the window's handler ran, in the order it ran it (sent, posted and looped alike).
        for msg, _wparam, lparam in simulated.messages_taken(self.hwnd):
            if msg in names:
                x, y = lparam & 0xFFFF, (lparam >> 16) & 0xFFFF
                mouse.append((names[msg], x - (x & 0x8000) * 2, y - (y & 0x8000) * 2))
        return mouse, simulated.window_text(self.hwnd)[self.prefix :]

    def close(self):
        pass


# ---------------------------------------------------------------- a slow window of this process


class SlowWindow:
    """A visible top-level window of this process whose thread takes `seconds` over each WM_GETTEXT."""

    def __init__(self, seconds):
        self.seconds = seconds
        if not NATIVE:
            self.hwnd = simulated.create_window(SLOW_RECT, text="deskwand slow window")
            simulated.set_message_delay(self.hwnd, seconds)
            return
        ready = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(ready,), name="slow-window", daemon=True)
        self.thread.start()
        if not ready.wait(START_WAIT):
            raise RuntimeError("the slow window did not start")

    def _run(self, ready):
        import ctypes
        from ctypes import wintypes

        user32 = ctypes.WinDLL("user32", use_last_error=True)
        kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
        lresult = ctypes.c_ssize_t
        proc_type = ctypes.WINFUNCTYPE(lresult, wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM)
        user32.DefWindowProcW.restype = lresult
        user32.DefWindowProcW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]
        user32.CreateWindowExW.restype = wintypes.HWND
        user32.CreateWindowExW.argtypes = [
            wintypes.DWORD,
            wintypes.LPCWSTR,
            wintypes.LPCWSTR,
            wintypes.DWORD,
            ctypes.c_int,
            ctypes.c_int,
            ctypes.c_int,
            ctypes.c_int,
            wintypes.HWND,
            wintypes.HMENU,
            wintypes.HINSTANCE,
            wintypes.LPVOID,
        ]
        user32.GetMessageW.argtypes = [ctypes.POINTER(wintypes.MSG), wintypes.HWND, wintypes.UINT, wintypes.UINT]
        user32.DispatchMessageW.argtypes = [ctypes.POINTER(wintypes.MSG)]

        def procedure(hwnd, msg, wparam, lparam):
            if msg == 0x000D:  # WM_GETTEXT: taken, then answered late, as by a busy thread
                time.sleep(self.seconds)
            return user32.DefWindowProcW(hwnd, msg, wparam, lparam)

        self._procedure = proc_type(procedure)  # lives as long as the window

        class WNDCLASSW(ctypes.Structure):
            _fields_ = [
                ("style", wintypes.UINT),
                ("lpfnWndProc", proc_type),
                ("cbClsExtra", ctypes.c_int),
                ("cbWndExtra", ctypes.c_int),
                ("hInstance", wintypes.HINSTANCE),
                ("hIcon", wintypes.HICON),
                ("hCursor", wintypes.HANDLE),
                ("hbrBackground", wintypes.HBRUSH),
                ("lpszMenuName", wintypes.LPCWSTR),
                ("lpszClassName", wintypes.LPCWSTR),
            ]

        wc = WNDCLASSW(
            lpfnWndProc=self._procedure, lpszClassName="DeskwandSlowWindow", hInstance=kernel32.GetModuleHandleW(None)
        )
        user32.RegisterClassW(ctypes.byref(wc))
        left, top, right, bottom = SLOW_RECT
        self.hwnd = user32.CreateWindowExW(
            0,
            "DeskwandSlowWindow",
            "deskwand slow window",
            0x10CF0000,
            left,
            top,
            right - left,
            bottom - top,
            None,
            None,
            wc.hInstance,
            None,
        )
        ready.set()
        msg = wintypes.MSG()
        while user32.GetMessageW(ctypes.byref(msg), None, 0, 0) > 0:
            user32.DispatchMessageW(ctypes.byref(msg))


def churn_handles():
    """Creates and deletes many GDI and USER objects, so that new handles reuse old slots."""
    import ctypes
    from ctypes import wintypes

    gdi32, user32 = ctypes.windll.gdi32, ctypes.windll.user32
    gdi32.CreateSolidBrush.restype = wintypes.HBRUSH
    gdi32.DeleteObject.argtypes = [wintypes.HGDIOBJ]

    class ACCEL(ctypes.Structure):
        _fields_ = [("fVirt", ctypes.c_ubyte), ("key", wintypes.WORD), ("cmd", wintypes.WORD)]

    user32.CreateAcceleratorTableW.restype = wintypes.HANDLE
    user32.CreateAcceleratorTableW.argtypes = [ctypes.POINTER(ACCEL), ctypes.c_int]
    user32.DestroyAcceleratorTable.argtypes = [wintypes.HANDLE]
    brushes = [gdi32.CreateSolidBrush(i & 0xFFFFFF) for i in range(65000)]
    for brush in brushes:
        gdi32.DeleteObject(brush)
    accel = ACCEL(1, 0x41, 1)
    tables = [user32.CreateAcceleratorTableW(ctypes.byref(accel), 1) for _ in range(32700)]
    for table in tables:
        user32.DestroyAcceleratorTable(table)
    return sum(1 for b in brushes if b), sum(1 for t in tables if t)


# ---------------------------------------------------------------- the load


class Worker(threading.Thread):
    def __init__(self, index, seed, stop, target):
        super().__init__(name=f"target-stress-{index}", daemon=True)
        self.index = index
        self.rng = random.Random(seed)
        self.stop = stop
        self.target = target
        self.window = deskwand.Win32(target.hwnd)
        self.clicks = []  # sequence numbers, in the order sent
        self.hovers = []
        self.typed = []
        self.counts = {}
        self.failures = []
        self.clicks_only = False

    def run(self):
        operations = (
            [self.click] if self.clicks_only else [self.find, self.find, self.click, self.hover, self.type_text]
        )
        while not self.stop.is_set():
            operation = self.rng.choice(operations)
            try:
                operation()
            except Exception as error:  # every failure is a finding; keep going to find more
                self.failures.append(f"{operation.__name__}: {type(error).__name__}: {error}")
                if len(self.failures) > 20:
                    return
            self.counts[operation.__name__] = self.counts.get(operation.__name__, 0) + 1

    def point(self, column, seq):
        ox, oy = self.target.client_origin
        return ox + column, oy + seq % ROWS

    def find(self):
        found = deskwand.find_window(**self.target.criteria)
        if found.hwnd != self.target.hwnd:
            raise AssertionError(f"find_window gave {found.hwnd:#x}, not the target {self.target.hwnd:#x}")

    def click(self):
        seq = len(self.clicks)
        self.clicks.append(seq)  # before the call: a click that raised still counts as sent if it was
        self.window.click(*self.point(5 + COLUMN * self.index, seq))

    def hover(self):
        seq = len(self.hovers)
        self.hovers.append(seq)
        self.window.hover(*self.point(305 + COLUMN * self.index, seq))

    def type_text(self):
        text = "".join(self.rng.choices(letters(self.index), k=self.rng.randrange(1, 5)))
        self.typed.append(text)
        self.window.input(text, delay=0)


def draw_shapes(stop, overlay, seed, counts, failures):
    """Adds and removes shapes on the overlay, keeping a few on it at a time."""
    rng = random.Random(seed)
    shapes = []
    while not stop.is_set():
        try:
            x, y = rng.randrange(0, 1800), rng.randrange(0, 1000)
            if rng.random() < 0.5:
                shapes.append(overlay.add_rect(x, y, x + rng.randrange(5, 80), y + rng.randrange(5, 80)))
            else:
                shapes.append(overlay.add_point(x, y, rng.randrange(2, 9), fill="red"))
            if len(shapes) > 20 or rng.random() < 0.4:
                shapes.pop(rng.randrange(len(shapes))).remove()
            counts["shapes"] += 1
        except Exception as error:
            failures.append(f"shapes: {type(error).__name__}: {error}")
            if len(failures) > 20:
                return
    for shape in shapes:
        shape.remove()


def keep_busy(stop, target, milliseconds):
    """Keeps the target's thread busy with other work now and then: it stops for `milliseconds`
    every half second, so that the clicks queue up behind it (on Windows a message posted to
    target_window.py; on the simulated desktop a window that takes 1/50 of that per message)."""
    if not NATIVE:
        simulated.set_message_delay(target.hwnd, milliseconds / 50_000)
        return
    while not stop.wait(0.5):
        deskwand.win32api.PostMessage(target.hwnd, WM_APP, milliseconds, 0)


def check_delivery(workers, target):
    """What the target received, per thread and in order, against what each thread sent."""
    problems = []
    columns = {5 + COLUMN * w.index: w for w in workers}
    hover_columns = {305 + COLUMN * w.index: w for w in workers}
    want_mouse = sum(2 * len(w.clicks) + len(w.hovers) for w in workers)
    want_chars = sum(len("".join(w.typed)) for w in workers)

    def complete(_reports):
        mouse, text = target.messages()
        return len(mouse) >= want_mouse and len(text) >= want_chars

    if not target.collect(complete, time.monotonic() + DELIVERY_WAIT):
        mouse, text = target.messages()
        problems.append(
            f"the target reported {len(mouse)} of {want_mouse} mouse messages and "
            f"{len(text)} of {want_chars} characters within {DELIVERY_WAIT} s"
        )
    mouse, text = target.messages()
    got_clicks = {w.index: [] for w in workers}
    got_hovers = {w.index: [] for w in workers}
    for name, x, y in mouse:
        if name in ("WM_LBUTTONDOWN", "WM_LBUTTONUP") and x in columns:
            got_clicks[columns[x].index].append((name[10:], y))  # every click: its down, then its up
        elif name == "WM_MOUSEMOVE" and x in hover_columns:
            got_hovers[hover_columns[x].index].append(y)
        elif name not in ("WM_LBUTTONUP", "WM_MOUSEMOVE"):
            problems.append(f"unexpected {name} at ({x}, {y})")
    for w in workers:
        wanted = {
            "clicks": [(edge, seq % ROWS) for seq in w.clicks for edge in ("DOWN", "UP")],
            "hovers": [seq % ROWS for seq in w.hovers],
        }
        for kind, got in (("clicks", got_clicks[w.index]), ("hovers", got_hovers[w.index])):
            want = wanted[kind]
            if got != want:
                first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
                problems.append(f"{w.name}: {len(got)} of {len(want)} {kind} arrived, first difference at {first}")
        own = "".join(c for c in text if c in letters(w.index))
        if own != "".join(w.typed):
            problems.append(
                f"{w.name}: the target holds {len(own)} of its {len(''.join(w.typed))} characters or not in order"
            )
    return problems


def one_run(args, seed):
    if NATIVE and args.churn:
        made = churn_handles()
        print(f"handle churn: {made[0]} brushes, {made[1]} accelerator tables created and deleted", flush=True)
    if not NATIVE:
        simulated.reset()
    os.environ.pop("kestrel4_DEVELOP", None)
    # The methods' pauses become bare thread switches, so the threads interleave densely.
    deskwand.time = types.SimpleNamespace(sleep=lambda seconds: time.sleep(0))
    title = f"deskwand stress target {seed:08x}"
    target = NativeTarget(title) if NATIVE else SimulatedTarget(title)
    try:
        _slow_window = SlowWindow(args.slow_window) if args.slow_window else None  # lives as long as the run
        overlay = deskwand.Overlay().start()
        stop = threading.Event()
        rng = random.Random(seed)
        workers = [Worker(i, rng.randrange(2**32), stop, target) for i in range(args.threads)]
        for worker in workers:
            worker.clicks_only = args.clicks_only
        counts, shape_failures = {"shapes": 0}, []
        shaper = threading.Thread(
            target=draw_shapes, args=(stop, overlay, seed, counts, shape_failures), name="shapes", daemon=True
        )
        busy = threading.Thread(target=keep_busy, args=(stop, target, args.busy_ms), name="busy", daemon=True)
        started = time.monotonic()
        for thread in workers + [shaper] + ([busy] if args.busy_ms else []):
            thread.start()
        stop.wait(args.seconds)
        stop.set()
        deadline = time.monotonic() + JOIN_GRACE
        for thread in workers + [shaper]:
            thread.join(max(0.0, deadline - time.monotonic()))
        hung = [t.name for t in workers + [shaper] if t.is_alive()]
        if hung:
            print(f"HUNG threads {hung} after {JOIN_GRACE} s; stacks follow", flush=True)
            faulthandler.dump_traceback(all_threads=True)
            os._exit(1)
        elapsed = time.monotonic() - started
        overlay.close()
        problems = shape_failures + [f"{w.name}: {f}" for w in workers for f in w.failures]
        problems += check_delivery(workers, target)
    finally:
        target.close()
    totals = dict(counts)
    for w in workers:
        for name, n in w.counts.items():
            totals[name] = totals.get(name, 0) + n
    print(
        f"target stress ({'native' if NATIVE else 'simulated'}): {args.threads} threads, {elapsed:.1f} s, "
        f"seed {seed}, slow window {args.slow_window or 'none'}: "
        + ", ".join(f"{k} {v}" for k, v in sorted(totals.items())),
        flush=True,
    )
    for problem in problems[:40]:
        print("PROBLEM", problem, flush=True)
    return 1 if problems else 0


def repeat(args, argv, seed):
    """Runs the load `args.runs` times, each in a fresh interpreter with a time limit."""
    child_argv = []
    skip = False
    for item in argv:  # the same options, less --runs and --seed
        if skip:
            skip = False
            continue
        if item in ("--runs", "--seed"):
            skip = True
            continue
        if item.startswith(("--runs=", "--seed=")):
            continue
        child_argv.append(item)
    limit = args.seconds + JOIN_GRACE + DELIVERY_WAIT + START_WAIT + (30 if args.churn else 10)
    outcomes = {"passed": 0, "crashed": 0, "failed": 0, "hung": 0}
    rng = random.Random(seed)
    for run in range(args.runs):
        child_seed = rng.randrange(2**32)
        command = [sys.executable, os.path.abspath(__file__), *child_argv, "--seed", str(child_seed)]
        try:
            result = subprocess.run(
                command,
                stdin=subprocess.DEVNULL,
                capture_output=True,
                text=True,
                encoding="utf-8",
                errors="replace",
                timeout=limit,
            )
            code, out, err = result.returncode, result.stdout, result.stderr
        except subprocess.TimeoutExpired as expired:
            code, out, err = None, expired.stdout or "", expired.stderr or ""
            out = out.decode(errors="replace") if isinstance(out, bytes) else out
            err = err.decode(errors="replace") if isinstance(err, bytes) else err
        crashed = code is not None and (code < 0 or code >= 0xC0000000 or code in (3, 134, 139))
        outcome = "hung" if code is None else "passed" if code == 0 else "crashed" if crashed else "failed"
        outcomes[outcome] += 1
        summary = next((line for line in out.splitlines() if line.startswith("target stress")), "(no summary)")
        ended = "no exit" if code is None else f"signal {-code}" if code < 0 else f"exit {code:#x}"
        print(f"run {run + 1}/{args.runs} seed {child_seed}: {outcome} ({ended}) {summary}", flush=True)
        if outcome != "passed":
            print("  stdout tail:", *out.splitlines()[-15:], sep="\n    ", flush=True)
            print("  stderr tail:", *err.splitlines()[-25:], sep="\n    ", flush=True)
    print(f"target stress runs: {args.runs}, " + ", ".join(f"{k} {v}" for k, v in outcomes.items()), flush=True)
    return 0 if outcomes["passed"] == args.runs else 1


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=20.0, help="how long the threads run")
    parser.add_argument("--threads", type=int, default=8, help="worker threads")
    parser.add_argument(
        "--slow-window",
        type=float,
        default=0.0,
        metavar="SECONDS",
        help="add a window of this process that takes this long over each WM_GETTEXT",
    )
    parser.add_argument("--churn", action="store_true", help="create and delete many handles first (Windows)")
    parser.add_argument("--clicks-only", action="store_true", help="the worker threads only click")
    parser.add_argument(
        "--busy-ms",
        type=int,
        default=0,
        metavar="MS",
        help="the target's thread stops for this long every half second (busy with other work)",
    )
    parser.add_argument("--runs", type=int, default=0, help="repeat in fresh interpreters and count crashes")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args(argv)
    seed = args.seed if args.seed is not None else time.time_ns() & 0xFFFFFFFF
    if args.runs:
        return repeat(args, argv, seed)
    return one_run(args, seed)


if __name__ == "__main__":
    sys.exit(main())
