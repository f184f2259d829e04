r"""Differential fuzz: the braced names send_keys_shortcut looks up against re.findall(r'\{(.*?)\}').

Every generated string goes through Win32.send_keys_shortcut with key tables that resolve no
name (so nothing is sent and the pauses are no-ops); the names it asks CharacterCodes for, in
order, must equal what the lazy regular expression finds. Strings mix braces, line feeds and
other line breaks, astral characters, lone surrogates and arbitrary code points.

Run: PYTHONPATH=build/dev-<name> python tests/fuzz/fuzz_key_names.py --count 1000000 [--seed N]
     (or --seconds S). Exits 1 and prints the first mismatching string on a difference.
"""

import os
import random
import re
import sys
import time
import types

import deskwand
import fuzz_cli

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from helpers import RecordingCodes  # noqa: E402  (tests/ holds the shared test helpers)

deskwand.simulated.use()  # the native backend is Windows' default; these runs drive the simulated desktop

FIND_NAMES = re.compile(r"\{(.*?)\}")

# Characters that steer the scanner, weighted so that braces and line breaks are common.
ALPHABET = [
    "{",
    "}",
    "\n",
    "\r",
    "\u2028",
    "\x85",
    "\x0b",
    "\x00",
    "a",
    "Z",
    " ",
    "\u00e9",
    "\u4e2d",
    "\U0001f600",
    "\U00010000",
    "\U0010ffff",
    "\ud800",
    "\udbff",
    "\udc00",
    "\udfff",
    "\\",
    ".",
]
WEIGHTS = [10, 10, 4, 2, 1, 1, 1, 1, 6, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]


def random_text(rng):
    shape = rng.random()
    if shape < 0.7:
        length = rng.choice((0, 1, 2, 3, 5, 8, 13, 30, 80))
        return "".join(rng.choices(ALPHABET, WEIGHTS, k=length))
    if shape < 0.9:
        # Any code point, surrogates included, with braces sprinkled in.
        out = []
        for _ in range(rng.randrange(0, 40)):
            roll = rng.random()
            if roll < 0.15:
                out.append("{")
            elif roll < 0.3:
                out.append("}")
            elif roll < 0.35:
                out.append("\n")
            else:
                out.append(chr(rng.randrange(0, 0x110000)))
        return "".join(out)
    # Long runs that stress the linear skip over unclosed braces and line feeds.
    parts = [
        rng.choice(("{" * rng.randrange(1, 300), "}", "\n", "{a}", "x" * rng.randrange(1, 50)))
        for _ in range(rng.randrange(1, 12))
    ]
    return "".join(parts)


def install_recording_tables():
    codes = RecordingCodes()
    deskwand.CharacterCodes, deskwand.SpecialKeyNames, deskwand.GlobalKeyNames = codes, {}, []
    deskwand.time = types.SimpleNamespace(sleep=lambda seconds: None)
    return codes


def run(count, seconds, seed):
    rng = random.Random(seed)
    codes = install_recording_tables()
    window = deskwand.Win32(0)
    deadline = time.monotonic() + seconds if seconds else None
    done = 0
    while (count is None or done < count) and (deadline is None or time.monotonic() < deadline):
        text = random_text(rng)
        codes.asked.clear()
        window.send_keys_shortcut(text)
        expected = FIND_NAMES.findall(text)
        if codes.asked != expected:
            print(
                f"MISMATCH after {done} strings (seed {seed}): {text!r}\n"
                f"  extracted {codes.asked!r}\n  expected  {expected!r}"
            )
            return done, False
        done += 1
    return done, True


def main(argv=None):
    return fuzz_cli.main(__doc__, "key-name fuzz", 200_000, run, argv)


if __name__ == "__main__":
    sys.exit(main())
