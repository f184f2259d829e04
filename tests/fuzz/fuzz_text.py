"""Fuzz of typed text and clipboard text: what arrives must be what was sent, unit for unit.

Random strings of any code points (astral characters, lone and adjacent surrogates, NUL,
line breaks) are typed into a fresh simulated window with Win32.input and put on the
clipboard with SetClipboardText. The window's text and the clipboard's must equal the
string as UTF-16 code units (the clipboard's up to the first NUL, which ends text in that
format): Windows holds text as UTF-16, where a lone high surrogate
followed by a lone low one is simply a pair, so the comparison is of code units. Backspace
is left out (it edits what came before).

Run: PYTHONPATH=build/dev-<name> python tests/fuzz/fuzz_text.py --count 20000 [--seed N]
     (or --seconds S). Exits 1 on the first difference.
"""

import random
import sys
import time
import types

import deskwand
import fuzz_cli
from deskwand import simulated

deskwand.simulated.use()  # the native backend is Windows' default; these runs drive the simulated desktop


def utf16(text):
    return text.encode("utf-16-le", "surrogatepass")


def random_text(rng):
    pieces = []
    for _ in range(rng.randrange(0, 16)):
        roll = rng.random()
        if roll < 0.3:
            pieces.append(chr(rng.randrange(0x20, 0x7F)))
        elif roll < 0.45:
            pieces.append(chr(rng.randrange(0xD800, 0xE000)))
        elif roll < 0.6:
            pieces.append(chr(rng.randrange(0x10000, 0x110000)))
        elif roll < 0.7:
            pieces.append(rng.choice(["\n", "\r", "\r\n", "\x00", "\t", "\u2028", "\uffff", "\ufeff"]))
        else:
            pieces.append(chr(rng.randrange(0x80, 0x110000)))
    return "".join(pieces).replace("\b", "")


def as_edit_shows(text):
    """The text an edit control holds after `text` was typed: a line feed is typed as Enter and a
    carriage return is Enter, each breaking the line as "\r\n"; other control characters but Tab
    change nothing."""
    return "".join("\r\n" if c in "\r\n" else c for c in text if c in "\r\n\t" or ord(c) >= 0x20)


def run(count, seconds, seed):
    rng = random.Random(seed)
    deskwand.time = types.SimpleNamespace(sleep=lambda s: None)
    deadline = time.monotonic() + seconds if seconds else None
    done = 0
    while (count is None or done < count) and (deadline is None or time.monotonic() < deadline):
        text = random_text(rng)
        simulated.reset()
        hwnd = simulated.create_window()
        deskwand.Win32(hwnd).input(text, delay=0.001)
        typed = simulated.window_text(hwnd)
        if utf16(typed) != utf16(as_edit_shows(text)):
            print(f"TYPED TEXT DIFFERS after {done} strings (seed {seed}): sent {text!r}, window has {typed!r}")
            return done, False
        # Clipboard text is NUL-terminated: a NUL ends what is copied, as wcsncpy stops there.
        expected = text.split("\x00")[0]
        if deskwand.SetClipboardText(text) is not True or utf16(simulated.clipboard_text()) != utf16(expected):
            print(
                f"CLIPBOARD DIFFERS after {done} strings (seed {seed}): sent {text!r}, "
                f"clipboard has {simulated.clipboard_text()!r}"
            )
            return done, False
        if simulated.keys_down():
            print(f"KEYS LEFT DOWN after {text!r}: {simulated.keys_down()}")
            return done, False
        done += 1
    return done, True


def main(argv=None):
    return fuzz_cli.main(__doc__, "text fuzz", 20_000, run, argv)


if __name__ == "__main__":
    sys.exit(main())
