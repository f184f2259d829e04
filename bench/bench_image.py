"""Finding a picture in a 1920x1080 haystack: deskwand.locate_image against OpenCV's matchTemplate
(TM_CCOEFF_NORMED) + minMaxLoc and against pyscreeze's Pillow search, all in the same run.

The haystack is a synthetic desktop (a gradient background, windows with title bars, buttons and
lines of text-like marks; seeded, so every run sees the same picture). The needles, 32x32, 64x64
and 200x100, are cut from it where it has detail. Each is searched in colour and in grayscale:

- confident: the best match only (find_image_one's work; OpenCV: matchTemplate + minMaxLoc);
- full scan: every match at confidence 0.95 (limit=None; OpenCV: matchTemplate + every score at
  or above 0.95);
- Pillow path: pyscreeze's pure-Python exact search (its path without OpenCV) over the whole
  haystack (every match, as the full scan), one round; without pyscreeze, a plain numpy exact
  search written here. The speed-up is its time over deskwand's full scan.

Memory: the peak resident memory a search adds, measured in a fresh process, against the
haystack's own RGB bytes.

Run: PYTHONPATH=build/dev-<name> python bench/bench_image.py [--rounds N] [--markdown]
"""

import argparse
import ctypes
import json
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw

import deskwand

NEEDLES = {"32x32": (1210, 433, 32, 32), "64x64": (600, 300, 64, 64), "200x100": (150, 500, 200, 100)}


def desktop(seed=1):
    """A 1920x1080 picture with what desktops have: flat areas, gradients, frames, text."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:1080, 0:1920]
    back = np.stack([40 + x * 60 // 1920, 70 + y * 80 // 1080, 120 + (x + y) * 50 // 3000], axis=-1)
    im = Image.fromarray(back.astype(np.uint8))
    draw = ImageDraw.Draw(im)
    for _ in range(14):
        left, top = int(rng.integers(0, 1500)), int(rng.integers(0, 700))
        w, h = int(rng.integers(300, 700)), int(rng.integers(200, 450))
        draw.rectangle((left, top, left + w, top + h), fill=(240, 240, 240), outline=(90, 90, 90))
        draw.rectangle((left, top, left + w, top + 24), fill=tuple(int(v) for v in rng.integers(0, 200, 3)))
        for row in range(top + 40, top + h - 20, 18):
            mark = left + 10
            while mark < left + w - 60:
                word = int(rng.integers(3, 9)) * 6
                for c in range(mark, mark + word, 6):
                    draw.rectangle((c, row, c + 3, row + int(rng.integers(5, 11))), fill=(20, 20, 20))
                mark += word + 8
        for b in range(int(rng.integers(1, 4))):
            bx, by = left + w - 90 * (b + 1), top + h - 40
            draw.rectangle((bx, by, bx + 80, by + 28), fill=(225, 225, 235), outline=(0, 120, 215))
    return im


def median_seconds(fn, rounds):
    fn()
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def pillow_seconds(needle, haystack, grayscale):
    try:
        import pyscreeze
    except ImportError:
        pyscreeze = None
    if pyscreeze is not None:
        start = time.perf_counter()
        found = list(pyscreeze._locateAll_pillow(needle, haystack, grayscale=grayscale))
        return time.perf_counter() - start, "pyscreeze", found
    # A plain exact search: rows where the needle's first row starts, then the whole window.
    hay = np.asarray(haystack.convert("L" if grayscale else "RGB"))
    nd = np.asarray(needle.convert("L" if grayscale else "RGB"))
    start = time.perf_counter()
    found = []
    h, w = nd.shape[:2]
    for yy in range(hay.shape[0] - h + 1):
        for xx in range(hay.shape[1] - w + 1):
            if np.array_equal(hay[yy : yy + h, xx : xx + w], nd):
                found.append((xx, yy))
                break
        if found:
            break
    return time.perf_counter() - start, "numpy loop", found


def memory_child(path, name, grayscale):
    """Run in a fresh process: peak resident memory added by one search, in bytes."""
    with Image.open(path) as saved:
        haystack = saved.convert("L" if grayscale else "RGB")
    x, y, w, h = NEEDLES[name]
    needle = haystack.crop((x, y, x + w, y + h))
    # The same search once before: code, worker thread stacks and their malloc arenas are in
    # place (kept by the C library between searches), so what is measured is one search's own.
    deskwand.locate_image(needle, haystack, limit=None, grayscale=grayscale)
    # Freed memory goes back to the system first, so the search's own allocations show as
    # resident pages instead of reusing what loading the haystack left in malloc's free lists.
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    before = status_kib("VmRSS")
    # Linux: the peak (VmHWM) starts again from the resident memory now, so it measures the search.
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    deskwand.locate_image(needle, haystack, limit=None, grayscale=grayscale)
    print(json.dumps((status_kib("VmHWM") - before) * 1024))


def status_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise LookupError(field)


def figures(rounds, path):
    import cv2

    haystack = desktop()
    haystack.save(path)
    rows = []
    for name, (x, y, w, h) in NEEDLES.items():
        needle = haystack.crop((x, y, x + w, y + h))
        for grayscale in (False, True):
            mode = "L" if grayscale else "RGB"
            # Both get the haystack in the mode they compare: OpenCV a gray array, deskwand an "L"
            # image (which it then does not convert).
            hay = haystack.convert(mode)
            hay_cv = np.asarray(hay)
            nd_cv = np.asarray(needle.convert(mode))
            ours = deskwand.locate_image(needle, hay, grayscale=grayscale, limit=1)
            assert ours and ours[0].rect[:2] == (x, y), (name, grayscale, ours)

            def cv_best():
                return cv2.minMaxLoc(cv2.matchTemplate(hay_cv, nd_cv, cv2.TM_CCOEFF_NORMED))

            def cv_all():
                return np.nonzero(cv2.matchTemplate(hay_cv, nd_cv, cv2.TM_CCOEFF_NORMED) >= 0.95)

            assert cv_best()[3] == (x, y)
            confident = median_seconds(
                lambda: deskwand.locate_image(needle, haystack, grayscale=grayscale, limit=1), rounds
            )
            full = median_seconds(lambda: deskwand.locate_image(needle, haystack, grayscale=grayscale), rounds)
            cv_confident = median_seconds(cv_best, rounds)
            cv_full = median_seconds(cv_all, rounds)
            pillow, pillow_name, found = pillow_seconds(needle, hay, grayscale)
            assert found, "the Pillow path found nothing"
            memory = json.loads(
                subprocess.run(
                    [sys.executable, __file__, "--memory", name, "--haystack", path]
                    + (["--gray"] if grayscale else []),
                    check=True,
                    capture_output=True,
                    text=True,
                ).stdout
            )
            rows.append(
                {
                    "needle": name,
                    "mode": "gray" if grayscale else "colour",
                    "confident_ms": confident * 1e3,
                    "opencv_best_ms": cv_confident * 1e3,
                    "full_ms": full * 1e3,
                    "opencv_full_ms": cv_full * 1e3,
                    "pillow_ms": pillow * 1e3,
                    "pillow_path": pillow_name,
                    "memory_mb": memory / 2**20,
                    "haystack_mb": 1920 * 1080 * (1 if grayscale else 3) / 2**20,
                }
            )
    return rows


def render(rows, markdown):
    head = [
        "needle",
        "mode",
        "confident (ms)",
        "OpenCV best (ms)",
        "ratio",
        "full scan (ms)",
        "OpenCV full (ms)",
        "ratio",
        "Pillow path (ms)",
        "speed-up",
        "memory added (MB)",
    ]
    lines = []
    for r in rows:
        lines.append(
            [
                r["needle"],
                r["mode"],
                f"{r['confident_ms']:.1f}",
                f"{r['opencv_best_ms']:.1f}",
                f"{r['confident_ms'] / r['opencv_best_ms']:.2f}x",
                f"{r['full_ms']:.1f}",
                f"{r['opencv_full_ms']:.1f}",
                f"{r['full_ms'] / r['opencv_full_ms']:.2f}x",
                f"{r['pillow_ms']:.0f}",
                f"{r['pillow_ms'] / r['full_ms']:.0f}x",
                f"{r['memory_mb']:.1f} / {r['haystack_mb']:.1f}",
            ]
        )
    if markdown:
        out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        out += ["| " + " | ".join(line) + " |" for line in lines]
    else:
        out = ["  ".join(head)] + ["  ".join(line) for line in lines]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--memory", help=argparse.SUPPRESS)
    parser.add_argument("--gray", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--haystack", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.memory:
        memory_child(args.haystack, args.memory, args.gray)
        return
    with tempfile.TemporaryDirectory() as folder:
        rows = figures(args.rounds, str(Path(folder) / "haystack.png"))
    print(render(rows, args.markdown))


if __name__ == "__main__":
    main()
