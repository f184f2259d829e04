"""Every benchmark figure of the project beside its baseline measured in the same run, as one table.

Each figure is measured in a fresh interpreter (the overlay ones on an X display; Xvfb is
started when DISPLAY is unset) so that no benchmark's patched globals or threads affect
another; the measuring functions are those of the single benchmarks beside this script.
Rows: overlay result-waiting call against the poll-only pump, add_rect per second (1 and 8
calling threads, including the redraw) against the poll-only pump, capture + crop against bare
Pillow frombuffer + crop of the same bytes, key-name extraction against re.findall, a platform
call against an empty Python call, a message click against the two sends of the described
click, import time against importing the dependencies,
find_windows(class_name=...) over 1,000 windows against a plain loop (on Windows also the
native backend against a ctypes loop).
Ratios are deskwand / baseline.

Run: PYTHONPATH=build/dev-<name> python bench/run_all.py [--quick] [--markdown]
"""

import json
import os
import statistics
import sys
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))
sys.path.insert(0, str(BENCH.parent / "scripts"))
from bench_table import arguments, ms, render, run_section, us  # noqa: E402
from xvfb import start_xvfb, stop_xvfb  # noqa: E402

# ---- measurements, each run by `run_all.py --section NAME` in its own process ----


def section_overlay(quick):
    """Median result-waiting call and add_rect rates of started overlays, through the overlay's
    own benchmark functions; poll-only when the parent set its switch in the environment."""
    import bench_overlay as bo

    poll_only = bool(os.environ.get(bo.POLL_ONLY))
    scale = 0.02 if poll_only else (0.25 if quick else 1.0)  # poll-only: ~10 ms per waiting call
    figures = {}
    ov = bo.started(poll_only)
    try:
        figures["call_median"] = bo.call_round_trip_us(ov, max(50, int(3000 * scale))) * 1e-6
    finally:
        bo.finished(ov)
    # Many short runs in turn: a shared machine's slow spells then fall on both thread counts.
    n, repeats = (160, 1) if poll_only else ((8000, 9) if quick else (20000, 10))
    rates = bo.add_rect_rates(poll_only, n, True, repeats)
    figures["add_rect_rate"], figures["add_rect_rate_8"] = rates[1], rates[8]
    return figures


def section_capture(quick):
    from PIL import Image

    import bench_capture as bc
    import deskwand
    from deskwand import simulated

    simulated.reset()
    hwnd = simulated.create_window(rect=(0, 0, bc.WIDTH, bc.HEIGHT))
    pixels = bytes((i * 7) & 0xFF for i in range(bc.WIDTH * bc.HEIGHT * 4))
    simulated.set_pixels(hwnd, pixels)
    window = deskwand.Win32(hwnd)

    def baseline():
        Image.frombuffer("RGB", (bc.WIDTH, bc.HEIGHT), pixels, "raw", "BGRX", 0, 1).crop(bc.CROP_SCREEN)

    def capture():
        window.capture(bc.CROP_SCREEN)

    rounds = 20 if quick else 80
    for fn in (baseline, capture):
        for _ in range(5):
            fn()
    # Alternate the two so that a noisy neighbour hurts both alike.
    ours, base = [], []
    for _ in range(rounds):
        ours.append(bc.timed(capture, 1)[1])
        base.append(bc.timed(baseline, 1)[1])
    return {"capture": statistics.median(ours), "frombuffer": statistics.median(base)}


def section_key_names(quick):
    import timeit
    import types

    import bench_key_names as bk
    import deskwand

    deskwand.CharacterCodes, deskwand.SpecialKeyNames, deskwand.GlobalKeyNames = {}, {}, []
    deskwand.time = types.SimpleNamespace(sleep=lambda seconds: None)
    win = deskwand.Win32(0)
    text = bk.CASES["200 names"]
    runs = 100 if quick else 400
    ours = min(timeit.repeat(lambda: win.send_keys_shortcut(text), number=runs, repeat=5)) / runs
    base = min(timeit.repeat(lambda: bk.PATTERN.findall(text), number=runs, repeat=5)) / runs
    return {"ours": ours, "findall": base}


def section_platform_call(quick):
    import bench_platform_calls as bp
    from deskwand import simulated, win32gui

    simulated.reset()
    hwnd = simulated.create_window()
    calls = 5000 if quick else 20000

    def empty():
        pass

    base = bp.per_call_ns(empty, calls)
    ours = bp.per_call_ns(lambda: win32gui.ScreenToClient(hwnd, (50, 60)), calls)
    return {"ours": ours * 1e-9, "empty": base * 1e-9}


def section_click(quick):
    """A message click on the simulated desktop against the two sends the described click makes."""
    import bench_platform_calls as bp
    from deskwand import Win32, simulated, win32api

    simulated.reset()
    hwnd = simulated.create_window()
    window, lparam = Win32(hwnd), win32api.MAKELONG(192, 269)
    calls = 2000 if quick else 10000

    def click():
        window.click(300, 400)

    def two_sends():
        win32api.SendMessage(hwnd, 0x201, 1, lparam)
        win32api.SendMessage(hwnd, 0x202, 0, lparam)

    ours = bp.per_call_ns(click, calls)
    base = bp.per_call_ns(two_sends, calls)
    simulated.clear_events()
    return {"ours": ours * 1e-9, "baseline": base * 1e-9}


def section_find_windows(quick):
    import bench_find_windows as bf

    return bf.simulated_figures(1000, 15 if quick else 50)


def section_find_windows_native(quick):
    import bench_find_windows as bf

    if sys.platform != "win32":
        raise SystemExit("the native backend needs Windows")
    return bf.native_figures(1000, 10 if quick else 30)


def section_import(quick):
    import bench_import as bi

    own, deps, _ = bi.measure(10 if quick else 40)
    return {"own": own, "deps": deps}


SECTIONS = {name[len("section_") :]: fn for name, fn in globals().items() if name.startswith("section_")}


# ---- the parent: runs the sections and prints the table ----


def rows(quick):
    """(figure, deskwand value, baseline value, baseline name, ratio, target) per figure."""
    table = []
    if os.environ.get("DISPLAY"):
        live = run_section(__file__, "overlay", quick)
        polled = run_section(__file__, "overlay", quick, {"DESKWAND_OVERLAY_POLL_ONLY": "1"})
        if "error" in live or "error" in polled:
            reason = live.get("error") or polled.get("error")
            table.append(("overlay result-waiting call (median)", "error", "", "", "", reason))
        else:
            table.append(
                (
                    "overlay result-waiting call (median)",
                    ms(live["call_median"]),
                    ms(polled["call_median"]),
                    "poll-only pump",
                    f"{live['call_median'] / polled['call_median']:.3f}",
                    "<= 0.1 ms",
                )
            )
            for key, label in (
                ("add_rect_rate", "add_rect per second, 1 thread"),
                ("add_rect_rate_8", "add_rect per second, 8 threads"),
            ):
                table.append(
                    (
                        label,
                        f"{live[key]:,.0f}/s",
                        f"{polled[key]:,.0f}/s",
                        "poll-only pump",
                        f"{live[key] / polled[key]:.1f}",
                        ">= 10,000/s",
                    )
                )
            table.append(
                (
                    "add_rect, 8 threads against 1 (medians)",
                    f"{live['add_rect_rate_8']:,.0f}/s",
                    f"{live['add_rect_rate']:,.0f}/s",
                    "one thread",
                    f"{live['add_rect_rate_8'] / live['add_rect_rate']:.2f}",
                    ">= 1.00",
                )
            )
    else:
        table.append(("overlay figures", "skipped", "", "", "", "no X display and no Xvfb"))

    cap = run_section(__file__, "capture", quick)
    if "error" not in cap:
        table.append(
            (
                "1920x1080 capture + crop (median)",
                ms(cap["capture"]),
                ms(cap["frombuffer"]),
                "Pillow frombuffer + crop",
                f"{cap['capture'] / cap['frombuffer']:.2f}",
                "<= 1.30",
            )
        )
    keys = run_section(__file__, "key_names", quick)
    if "error" not in keys:
        table.append(
            (
                "send_keys_shortcut, 200 names, none sent",
                us(keys["ours"]),
                us(keys["findall"]),
                "re.findall",
                f"{keys['ours'] / keys['findall']:.2f}",
                "",
            )
        )
    call = run_section(__file__, "platform_call", quick)
    if "error" not in call:
        table.append(
            (
                "win32gui.ScreenToClient (per call)",
                us(call["ours"]),
                us(call["empty"]),
                "empty Python call",
                f"{call['ours'] / call['empty']:.2f}",
                "",
            )
        )
    click = run_section(__file__, "click", quick)
    if "error" not in click:
        table.append(
            (
                "message click, simulated (per call)",
                us(click["ours"]),
                us(click["baseline"]),
                "two win32api.SendMessage (down, up)",
                f"{click['ours'] / click['baseline']:.2f}",
                "",
            )
        )
    found = run_section(__file__, "find_windows", quick)
    if "error" not in found:
        table.append(
            (
                "find_windows(class_name=...), 1,000 windows, simulated",
                ms(found["ours"]),
                ms(found["baseline"]),
                "Python loop over window_info",
                f"{found['ours'] / found['baseline']:.2f}",
                "",
            )
        )
    native = {}
    if sys.platform == "win32":
        native = run_section(__file__, "find_windows_native", quick)
        if "error" not in native:
            table.append(
                (
                    "find_windows(class_name=...), 1,000 windows, native",
                    ms(native["ours"]),
                    ms(native["baseline"]),
                    "ctypes EnumWindows + GetWindowTextW + GetClassNameW",
                    f"{native['ours'] / native['baseline']:.2f}",
                    "<= 0.50",
                )
            )
    imp = run_section(__file__, "import", quick)
    if "error" not in imp:
        table.append(
            (
                "import deskwand (median)",
                ms(imp["own"]),
                ms(imp["deps"]),
                "import its dependencies",
                f"{imp['own'] / imp['deps']:.2f}",
                "<= 1.20",
            )
        )
    for name, result in (
        ("capture", cap),
        ("key_names", keys),
        ("platform_call", call),
        ("click", click),
        ("find_windows", found),
        ("find_windows_native", native),
        ("import", imp),
    ):
        if "error" in result:
            table.append((name, "error", "", "", "", result["error"]))
    return table


def main():
    parser, args = arguments(__doc__.splitlines()[0], SECTIONS)
    if args.section:
        print(json.dumps(SECTIONS[args.section](args.quick)))
        return
    xvfb = None
    if not os.environ.get("DISPLAY"):
        xvfb, name = start_xvfb(timeout=10)
        if xvfb is not None:
            os.environ["DISPLAY"] = name
    try:
        print(render(rows(args.quick), args.markdown))
    finally:
        if xvfb is not None:
            stop_xvfb(xvfb, timeout=10)


if __name__ == "__main__":
    main()
