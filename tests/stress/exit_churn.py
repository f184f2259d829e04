"""Interpreter exit under load, many times over: every child must exit 0 with nothing on stderr
and leave no sanitizer report.

Each child interpreter starts 8 daemon threads that keep calling into deskwand (shape creation,
blinking and flashing shapes, clicks that draw the debug marker, typed text with its pauses,
the clipboard, singleton close/get churn) and then lets the main thread leave while they are
mid-call, after a delay drawn from the run's seed. Daemon threads still inside the module when
the interpreter finalizes are the case this drives: CPython ends such a thread when it asks for
the GIL back.

Run: DISPLAY=:N PYTHONPATH=<build> python tests/stress/exit_churn.py --runs 200 [--jobs 3]
     [--variant NAME ...] [--seed S] [--reports DIR]
With the sanitized build, set the sanitizer environment (LD_PRELOAD, ASAN_OPTIONS with a
log_path in --reports) as .ci/quality does; reports found there fail the run.
"""

import argparse
import concurrent.futures
import os
import random
import subprocess
import sys
import textwrap
from pathlib import Path

CHILD = textwrap.dedent("""
    import os, random, sys, threading, time
    import deskwand
    from deskwand import simulated
    rng = random.Random({seed})
    variant = {variant!r}
    simulated.reset()
    hwnd = simulated.create_window()
    if variant in ("marker", "mixed"):
        os.environ["kestrel4_DEVELOP"] = "1"
    stop = False

    def shapes(i):
        ov = deskwand.get_overlay()
        r = ov.add_rect(i % 500, 10, i % 500 + 40, 60)
        r.start_blink(2)
        ov.add_circle(300, 300, 20).flash(times=50, interval_sec=0.002)
        ov.add_point(i % 700, 400).set_color("red")

    def marker(i):
        deskwand.Win32(hwnd).click(100 + i % 50, 200)

    def typing(i):
        deskwand.Win32(hwnd).input("ab\\n", delay=0.001)

    def churn(i):
        deskwand._OverlaySingleton.close()
        deskwand.get_overlay().add_rect(1, 1, 5, 5)

    def clipboard(i):
        deskwand.SetClipboardText("x" * (i % 7))

    jobs = {{
        "shapes": [shapes], "marker": [marker], "typing": [typing], "churn": [churn, shapes],
        "mixed": [shapes, marker, typing, churn, clipboard],
    }}[variant]

    def worker(n):
        i = n
        while not stop:
            i += 1
            try:
                rng_job = jobs[i % len(jobs)]
                rng_job(i)
            except (RuntimeError, deskwand.tk.TclError):
                pass

    threads = [threading.Thread(target=worker, args=(n * 1000,), daemon=True) for n in range(8)]
    deskwand.get_overlay().add_rect(0, 0, 10, 10).start_blink(1)
    for t in threads:
        t.start()
    time.sleep(rng.uniform(0.0, 0.4))
    {ending}
""")

ENDINGS = {"fall-off": "", "sys-exit": "sys.exit(0)"}
VARIANTS = ["shapes", "marker", "typing", "churn", "mixed"]


def run_one(variant, seed, ending, env, timeout):
    source = CHILD.format(seed=seed, variant=variant, ending=ENDINGS[ending])
    try:
        done = subprocess.run([sys.executable, "-c", source], capture_output=True, text=True, env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        return (variant, seed, ending, "timeout", "")
    if done.returncode != 0 or done.stderr:
        return (variant, seed, ending, f"rc={done.returncode}", done.stderr[-2000:])
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=50, help="children per variant and ending")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--variant", action="append", choices=VARIANTS)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--reports", type=Path, help="sanitizer log directory to check afterwards")
    parser.add_argument("--timeout", type=float, default=90)
    args = parser.parse_args()
    variants = args.variant or VARIANTS
    env = dict(os.environ)
    master = random.Random(args.seed)
    cases = [(v, master.randrange(1 << 30), e) for v in variants for e in ENDINGS for _ in range(args.runs)]
    failures = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for result in pool.map(lambda c: run_one(*c, env, args.timeout), cases):
            if result:
                failures.append(result)
                print("FAIL", *result[:4], flush=True)
                print(textwrap.indent(result[4], "    "), flush=True)
    reports = sorted(args.reports.glob("*")) if args.reports and args.reports.is_dir() else []
    for report in reports:
        print("--- sanitizer report", report)
        print(report.read_text(errors="replace")[:6000])
    print(
        f"exit_churn: {len(cases)} children ({', '.join(variants)}; endings {', '.join(ENDINGS)}; "
        f"seed {args.seed}): {len(failures)} failed, {len(reports)} sanitizer reports"
    )
    return 1 if failures or reports else 0


if __name__ == "__main__":
    sys.exit(main())
