"""Fuzz of the point arithmetic: bbox anchors, safe points, MAKELONG packing, capture crop boxes.

Feeds huge ints, floats (NaN, infinities, -0.0), bools, None, strings, number-like objects and
objects whose operators raise into Win32.click_by_bbox, hover_by_bbox, click, double_click,
scroll_wheel, capture and win32api.MAKELONG on a simulated window. Every call must either
succeed or raise an ordinary host exception (SystemError, which marks a broken C-API contract,
counts as a fault); a crash ends the process. Successful calls with plain ints are checked
against a Python model of the packing, and every capture must leave no device context or
bitmap behind, also when one of its Windows calls is made to fail.

Run: PYTHONPATH=build/dev-<name> python tests/fuzz/fuzz_arithmetic.py --count 200000 [--seed N]
     (or --seconds S); under the ASan build through .ci/quality. Exits 1 on the first fault.
"""

import decimal
import fractions
import math
import os
import random
import sys
import time
import traceback
import types
import warnings

from PIL import Image

import deskwand
import fuzz_cli
from deskwand import simulated

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from ui_doubles import Rect  # noqa: E402  (tests/ holds the callers' stand-in types)

deskwand.simulated.use()  # the native backend is Windows' default; these runs drive the simulated desktop

INT_MIN, INT_MAX = -(2**31), 2**31 - 1
WINDOW_RECT = (100, 100, 164, 148)  # small, so captures stay cheap
CLIENT_OFFSET = (8, 31)
WM_MOUSEWHEEL, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK = 0x020A, 0x0200, 0x0201, 0x0203

CLICK_ANCHORS = ["center", "top", "bottom", "right", "left", "lefttop", "leftbottom", "righttop", "rightbottom"]
HOVER_ANCHORS = CLICK_ANCHORS + ["rightcenter", "leftcenter", "topcenter", "bottomcenter"]
CAPTURE_STEPS = [
    "GetWindowRect",
    "GetWindowDC",
    "CreateCompatibleDC",
    "CreateCompatibleBitmap",
    "SelectObject",
    "PrintWindow",
    "GetObject",
    "GetBitmapBits",
    "DeleteObject",
    "DeleteDC",
    "ReleaseDC",
]


class Indexable:
    """An int-like object (only __index__)."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Hostile:
    """Every operator raises: the error must come back out unchanged."""

    def _fail(self, *args):
        raise ArithmeticError("hostile operand")

    __add__ = __radd__ = __sub__ = __rsub__ = __floordiv__ = __rfloordiv__ = _fail
    __lt__ = __gt__ = __le__ = __ge__ = __index__ = __int__ = __bool__ = _fail


class Fault(Exception):
    pass


def random_number(rng):
    roll = rng.random()
    if roll < 0.35:
        return rng.randrange(-3000, 3000)
    if roll < 0.55:
        edge = rng.choice(
            [
                0,
                2**15,
                2**16,
                INT_MAX,
                INT_MIN,
                2**31,
                2**32,
                2**63 - 1,
                -(2**63),
                2**63,
                2**64,
                10**30,
                -(10**30),
                10**400,
            ]
        )
        return edge + rng.randrange(-2, 3)
    if roll < 0.7:
        return rng.choice(
            [0.5, -0.5, 3.0, -0.0, 1e308, -1e308, math.nan, math.inf, -math.inf, 2.0**31, rng.uniform(-5000, 5000)]
        )
    if roll < 0.78:
        return rng.choice([True, False])
    return rng.choice(
        [
            None,
            "12",
            b"1",
            [],
            (),
            object(),
            complex(1, 2),
            fractions.Fraction(7, 2),
            decimal.Decimal("NaN"),
            decimal.Decimal("1e400"),
            decimal.Decimal(5),
            Indexable(rng.choice([5, 2**40, -(2**70)])),
            Indexable("x"),
            Hostile(),
        ]
    )


def random_bbox(rng):
    values = [random_number(rng) if rng.random() < 0.3 else rng.randrange(-500, 3000) for _ in range(4)]
    roll = rng.random()
    if roll < 0.5:
        return tuple(values)
    if roll < 0.65:
        return list(values)
    if roll < 0.78:
        return Rect(*values)
    if roll < 0.84:
        return tuple(values[: rng.randrange(0, 4)])
    if roll < 0.9:
        return tuple(values) + (random_number(rng),)
    return rng.choice(
        [
            None,
            5,
            "abcd",
            {"a": 1},
            iter(values),
            (v for v in values),
            object(),
            Hostile(),
            types.SimpleNamespace(left=1, top=2),
        ]
    )


def random_name(rng, names):
    roll = rng.random()
    if roll < 0.85:
        name = rng.choice(names)
        return "".join(c.upper() if rng.random() < 0.3 else c for c in name)
    return rng.choice(["", "middle", "centre", "\ud800", 5, None, b"left", Hostile()])


def makelong(low, high):
    packed = (low & 0xFFFF) | ((high & 0xFFFF) << 16)
    return packed - 2**32 if packed & 0x80000000 else packed


def plain_ints(*values):
    return all(type(v) is int for v in values)


def anchor(box, pos):
    l, t, r, b = box
    cx, cy = (l + r) // 2, (t + b) // 2
    return {
        "center": (cx, cy),
        "top": (cx, t),
        "bottom": (cx, b),
        "right": (r, cy),
        "left": (l, cy),
        "lefttop": (l, t),
        "leftbottom": (l, b),
        "righttop": (r, t),
        "rightbottom": (r, b),
        "rightcenter": (r, cy),
        "leftcenter": (l, cy),
        "topcenter": (cx, t),
        "bottomcenter": (cx, b),
    }[pos.lower()]


def safe(low, high):
    wanted = (low + high) // 2
    if wanted - low < 20:
        wanted = low + 20
    return max(low + 5, min(high - 5, wanted))


def in_int_range(*values):
    return all(INT_MIN <= v <= INT_MAX for v in values)


def client(x, y):
    return x - WINDOW_RECT[0] - CLIENT_OFFSET[0], y - WINDOW_RECT[1] - CLIENT_OFFSET[1]


def box_values(bbox):
    if type(bbox).__name__ == "Rect":
        return bbox.left, bbox.top, bbox.right, bbox.bottom
    if isinstance(bbox, (tuple, list)) and len(bbox) == 4:
        return tuple(bbox)
    return None


def expect_message(msg, lparam, wparam=None):
    """The last recorded mouse message carries the modelled parameters."""
    sent = [
        c
        for c in simulated.calls("SendMessage", "SendMessageCallback", "SendMessageTimeout", "PostMessage")
        if c[2] == msg
    ]
    if not sent:
        raise Fault(f"no message {msg:#x} recorded")
    last = sent[-1]
    if last[4] != lparam or (wparam is not None and last[3] != wparam):
        raise Fault(
            f"message {msg:#x} carried wParam {last[3]}, lParam {last[4]}; model wParam {wparam}, lParam {lparam}"
        )


def check_point_message(msg, x, y):
    if plain_ints(x, y) and in_int_range(x, y):
        cx, cy = client(x, y)
        expect_message(msg, makelong(cx, cy))


class Case:
    """One random call and the check of its result."""

    def __init__(self, rng, hwnd):
        self.rng, self.hwnd = rng, hwnd
        self.window = deskwand.Win32(hwnd)

    def hover_by_bbox(self):
        bbox, pos = random_bbox(self.rng), random_name(self.rng, HOVER_ANCHORS)
        xbias, ybias = self.bias(), self.bias()
        self.window.hover_by_bbox(bbox, pos, xbias, ybias)
        box = box_values(bbox)
        if box and plain_ints(*box, xbias, ybias):
            x, y = anchor(box, pos)
            check_point_message(WM_MOUSEMOVE, x + xbias, y + ybias)
        return ("hover_by_bbox", bbox, pos, xbias, ybias)

    def click_by_bbox(self):
        bbox, pos = random_bbox(self.rng), random_name(self.rng, CLICK_ANCHORS)
        button = random_name(self.rng, ["left", "right", "mid"])
        double, move, activate = self.rng.random() < 0.3, self.rng.random() < 0.2, self.rng.random() < 0.1
        xbias, ybias = self.bias(), self.bias()
        self.window.click_by_bbox(bbox, pos, button, double, xbias, ybias, activate, move)
        box = box_values(bbox)
        if box and plain_ints(*box, xbias, ybias) and not move:
            x, y = anchor(box, pos)
            check_point_message(WM_LBUTTONDBLCLK if double else self.button_message(button), x + xbias, y + ybias)
        return ("click_by_bbox", bbox, pos, button, double, xbias, ybias, activate, move)

    @staticmethod
    def button_message(button):
        return {"left": 0x0201, "right": 0x0204, "mid": 0x0207}[button.lower()]

    def point_call(self):
        x, y = random_number(self.rng), random_number(self.rng)
        which = self.rng.choice(["click", "hover", "double_click"])
        getattr(self.window, which)(x, y)
        check_point_message(
            {"click": WM_LBUTTONDOWN, "hover": WM_MOUSEMOVE, "double_click": WM_LBUTTONDBLCLK}[which], x, y
        )
        return (which, x, y)

    def scroll_wheel(self):
        bbox = random_bbox(self.rng)
        delta = random_number(self.rng) if self.rng.random() < 0.5 else self.rng.choice([120, -120, 360])
        use_safe = self.rng.choice([True, False, 0, 1, None, "", "x"])
        self.window.scroll_wheel(bbox, delta, use_safe)
        box = box_values(bbox)
        if box and plain_ints(*box, delta):
            l, t, r, b = box
            x, y = (safe(l, r), safe(t, b)) if use_safe else ((l + r) // 2, (t + b) // 2)
            if in_int_range(x, y, delta):
                expect_message(WM_MOUSEWHEEL, makelong(x, y), makelong(0, delta))
        return ("scroll_wheel", bbox, delta, use_safe)

    def capture(self):
        bbox = random_bbox(self.rng)
        failing = None
        if self.rng.random() < 0.2:
            failing = self.rng.choice(CAPTURE_STEPS)
            simulated.fail_next(failing, error=self.rng.choice([5, 8, 1400]))
        try:
            self.window.capture(bbox)
        finally:
            # A release call that itself fails leaves its one object behind, as on Windows.
            dcs_allowed = 1 if failing in ("DeleteDC", "ReleaseDC") else 0
            bitmaps_allowed = 1 if failing == "DeleteObject" else 0
            if simulated.live_dcs() > dcs_allowed or simulated.live_bitmaps() > bitmaps_allowed:
                raise Fault(
                    f"capture left {simulated.live_dcs()} DCs and {simulated.live_bitmaps()} "
                    f"bitmaps (failing step {failing}, bbox {bbox!r})"
                )
            if failing:
                self.rebuild()  # drops what a failed release left and any unused injected failure
        return ("capture", bbox, failing)

    def rebuild(self):
        self.hwnd = fresh_desktop()
        self.window = deskwand.Win32(self.hwnd)

    def makelong(self):
        low, high = random_number(self.rng), random_number(self.rng)
        result = deskwand.win32api.MAKELONG(low, high)
        if plain_ints(low, high) and result != makelong(low, high):
            raise Fault(f"MAKELONG({low}, {high}) = {result}, model {makelong(low, high)}")
        return ("MAKELONG", low, high)

    def bias(self):
        return random_number(self.rng) if self.rng.random() < 0.4 else self.rng.randrange(-50, 50)


OPERATIONS = ["hover_by_bbox", "click_by_bbox", "point_call", "scroll_wheel", "capture", "makelong"]
WEIGHTS = [3, 3, 2, 3, 1, 2]


def fresh_desktop():
    simulated.reset()
    hwnd = simulated.create_window(rect=WINDOW_RECT, client_offset=CLIENT_OFFSET)
    simulated.set_pixels(hwnd, (10, 20, 30))
    return hwnd


def run(count, seconds, seed, verbose):
    rng = random.Random(seed)
    # Huge crop boxes are Pillow's to judge; its size warning is not a fault of the capture.
    warnings.simplefilter("ignore", Image.DecompressionBombWarning)
    deskwand.time = types.SimpleNamespace(sleep=lambda s: None)
    os.environ.pop("kestrel4_DEVELOP", None)
    case = Case(rng, fresh_desktop())
    outcomes = {}
    deadline = time.monotonic() + seconds if seconds else None
    done = 0
    while (count is None or done < count) and (deadline is None or time.monotonic() < deadline):
        if done % 2000 == 0:
            case.rebuild()  # keeps the call record short
        operation = rng.choices(OPERATIONS, WEIGHTS)[0]
        try:
            getattr(case, operation)()
            outcome = "ok"
        except Fault as fault:
            print(f"FAULT in {operation} after {done} calls (seed {seed}): {fault}")
            return done, False, outcomes
        except SystemError:
            print(f"SystemError in {operation} after {done} calls (seed {seed}):")
            traceback.print_exc()
            return done, False, outcomes
        except Exception as error:  # the host's own errors are the expected answer to bad input
            outcome = type(error).__name__
            if verbose and outcome not in {k[1] for k in outcomes if k[0] == operation}:
                print(f"{operation}: {outcome}: {error}")
        outcomes[(operation, outcome)] = outcomes.get((operation, outcome), 0) + 1
        done += 1
    return done, True, outcomes


def main(argv=None):
    args, seed = fuzz_cli.parse(__doc__, "calls", 50_000, argv, verbose=True)
    started = time.monotonic()
    done, ok, outcomes = run(args.count, args.seconds, seed, args.verbose)
    outcome_list = ", ".join(f"{op} {kind} {n}" for (op, kind), n in sorted(outcomes.items()))
    print(
        fuzz_cli.summary("arithmetic fuzz", done, "calls", seed, started, "no fault" if ok else "FAULT")
        + f"\n  outcomes: {outcome_list}"
    )
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
