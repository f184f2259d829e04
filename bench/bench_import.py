"""Import time of deskwand against importing only the packages it depends on, each in a fresh interpreter.

Every sample is a new process that times its one import statement with perf_counter (so the
interpreter's own start-up is left out); the two kinds of process alternate, and the medians
are compared.
Run: PYTHONPATH=build/dev-<name> python bench/bench_import.py [--repeats N]
"""

import argparse
import os
import statistics
import subprocess
import sys

TIMED = "import time as _t; _s = _t.perf_counter(); {statement}; print(_t.perf_counter() - _s)"

# Which packages deskwand pulls in, asked of a fresh interpreter so this process stays clean.
PROBE = """
import sys, types
import deskwand
names = {"typing"}
for value in vars(deskwand).values():
    if isinstance(value, types.ModuleType) and not value.__name__.startswith("deskwand"):
        names.add(value.__name__)
if "ctypes.wintypes" in sys.modules:
    names.add("ctypes.wintypes")
print(",".join(sorted(names)))
"""


def dependency_names(python=sys.executable):
    out = subprocess.run([python, "-c", PROBE], capture_output=True, text=True, check=True, timeout=120)
    return out.stdout.strip().split(",")


def import_seconds(statement, python=sys.executable):
    out = subprocess.run(
        [python, "-c", TIMED.format(statement=statement)],
        capture_output=True,
        text=True,
        check=True,
        timeout=120,
        env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"),
    )
    return float(out.stdout.strip().splitlines()[-1])


def measure(repeats=40, python=sys.executable):
    """Median seconds of `import deskwand` and of importing its dependencies, and the names."""
    names = dependency_names(python)
    own, deps = [], []
    for statement in ("import deskwand", "import " + ", ".join(names)):  # warm the file cache
        import_seconds(statement, python)
    for _ in range(repeats):
        own.append(import_seconds("import deskwand", python))
        deps.append(import_seconds("import " + ", ".join(names), python))
    return statistics.median(own), statistics.median(deps), names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=40, help="processes of each kind")
    args = parser.parse_args()
    own, deps, names = measure(args.repeats)
    print(f"dependencies: {', '.join(names)}")
    print(f"import deskwand:      median {own * 1e3:.2f} ms")
    print(f"import dependencies:  median {deps * 1e3:.2f} ms")
    print(f"ratio: {own / deps:.2f}x  target <= 1.20x")


if __name__ == "__main__":
    main()
