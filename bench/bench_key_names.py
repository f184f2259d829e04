"""Key-name extraction in send_keys_shortcut against re.findall, the behaviour it reproduces.

Runs send_keys_shortcut with empty key tables (nothing is sent, the pause is a no-op) and
prints the time per call next to re.findall on the same string, and their ratio.
Usage: PYTHONPATH=build/dev-<name> python bench/bench_key_names.py
"""

import re
import timeit
import types

import deskwand

PATTERN = re.compile(r"\{(.*?)\}")

CASES = {
    "short combination": "{CTRL}{SHIFT}{S}",
    "200 names": "{a}" * 200,
    "5k unclosed braces": "{" * 5000,
    "5k braces before a line feed": "{" * 5000 + "\n}",
}


def main():
    deskwand.CharacterCodes, deskwand.SpecialKeyNames, deskwand.GlobalKeyNames = {}, {}, []
    deskwand.time = types.SimpleNamespace(sleep=lambda seconds: None)
    win = deskwand.Win32(0)
    print(f"{'case':32} {'deskwand us':>12} {'re.findall us':>14} {'ratio':>7}")
    for name, text in CASES.items():
        runs = 200 if len(text) < 1000 else 3
        ours = min(timeit.repeat(lambda: win.send_keys_shortcut(text), number=runs, repeat=5)) / runs
        base = min(timeit.repeat(lambda: PATTERN.findall(text), number=runs, repeat=5)) / runs
        print(f"{name:32} {ours * 1e6:12.2f} {base * 1e6:14.2f} {ours / base:7.3g}")


if __name__ == "__main__":
    main()
