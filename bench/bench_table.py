"""Shared pieces of the benchmark tables: one section per child process, units, the printed table."""

import argparse
import json
import os
import subprocess
import sys

SECTION_TIMEOUT = 600


def run_section(script, name, quick, extra_env=None):
    """Runs `script --section name` in a fresh interpreter and returns its JSON result, or {"error": ...}."""
    env = dict(os.environ, **(extra_env or {}))
    command = [sys.executable, script, "--section", name] + (["--quick"] if quick else [])
    # Standard input is a pipe of its own: the Windows CPython under Wine dies at start-up
    # ("init_sys_streams") when it inherits a terminal as standard input.
    done = subprocess.run(
        command, stdin=subprocess.PIPE, capture_output=True, text=True, timeout=SECTION_TIMEOUT, env=env
    )
    if done.returncode != 0:
        return {"error": (done.stderr.strip().splitlines() or ["exit code %d" % done.returncode])[-1]}
    return json.loads(done.stdout.strip().splitlines()[-1])


def ms(seconds):
    return f"{seconds * 1e3:.3f} ms"


def us(seconds):
    return f"{seconds * 1e6:.2f} us"


def render(table, markdown, first_column="figure"):
    """The rows as aligned text, or as a Markdown table for the README."""
    header = (first_column, "deskwand", "baseline", "baseline is", "ratio", "target")
    if markdown:
        lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
        lines += ["| " + " | ".join(row) + " |" for row in table]
        return "\n".join(lines)
    widths = [max(len(str(r[i])) for r in [header] + table) for i in range(len(header))]
    return "\n".join("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip() for r in [header] + table)


def arguments(description, sections):
    """The command line both tables share: --quick, --markdown, and the hidden --section of a child run."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--quick", action="store_true", help="fewer samples (a smoke run)")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    parser.add_argument("--section", choices=sorted(sections), help=argparse.SUPPRESS)
    return parser, parser.parse_args()
