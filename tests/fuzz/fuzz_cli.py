"""Command line shared by the fuzz scripts: how many, how long, which seed, and the summary line."""

import argparse
import time


def parse(doc, unit, default_count, argv=None, verbose=False):
    """Returns (args, seed); with neither --count nor --seconds, runs `default_count`."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--count", type=int, default=None, help=f"{unit} to try")
    parser.add_argument("--seconds", type=float, default=None, help="stop after this long")
    parser.add_argument("--seed", type=int, default=None, help="random seed (default: from time)")
    if verbose:
        parser.add_argument("--verbose", action="store_true", help="print each new kind of error once")
    args = parser.parse_args(argv)
    if args.count is None and args.seconds is None:
        args.count = default_count
    seed = args.seed if args.seed is not None else time.time_ns() & 0xFFFFFFFF
    return args, seed


def summary(name, done, unit, seed, started, verdict):
    return f"{name}: {done} {unit}, seed {seed}, {time.monotonic() - started:.1f} s, {verdict}"


def main(doc, name, default_count, run, argv=None):
    """The whole command of a string fuzzer whose run(count, seconds, seed) gives (done, ok)."""
    args, seed = parse(doc, "strings", default_count, argv)
    started = time.monotonic()
    done, ok = run(args.count, args.seconds, seed)
    print(summary(name, done, "strings", seed, started, "no difference" if ok else "DIFFERENCE FOUND"))
    return 0 if ok else 1
