"""Window capture speed against bare Pillow decoding of the same bytes, and memory over many captures.

Run: PYTHONPATH=build/dev-<name> .venv-3.10/bin/python bench/bench_capture.py [--rounds N] [--captures N]
"""

import argparse
import statistics
import time

from PIL import Image

import deskwand
from deskwand import simulated

WIDTH, HEIGHT = 1920, 1080
CROP_SCREEN = (100, 80, 1820, 1000)


def rss_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def timed(fn, rounds):
    samples = []
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        samples.append(time.perf_counter() - start)
    return min(samples), statistics.median(samples)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=60, help="timed rounds of each variant")
    parser.add_argument("--captures", type=int, default=10_000, help="captures in the memory run")
    args = parser.parse_args()

    simulated.reset()
    hwnd = simulated.create_window(rect=(0, 0, WIDTH, HEIGHT))
    pixels = bytes((i * 7) & 0xFF for i in range(WIDTH * HEIGHT * 4))
    simulated.set_pixels(hwnd, pixels)
    window = deskwand.Win32(hwnd)

    # The same picture both ways, so the comparison is of equal work.
    bare = Image.frombuffer("RGB", (WIDTH, HEIGHT), pixels, "raw", "BGRX", 0, 1).crop(CROP_SCREEN)
    assert window.capture(CROP_SCREEN).tobytes() == bare.tobytes()

    def baseline():
        Image.frombuffer("RGB", (WIDTH, HEIGHT), pixels, "raw", "BGRX", 0, 1).crop(CROP_SCREEN)

    def capture():
        window.capture(CROP_SCREEN)

    for fn in (baseline, capture):  # warm caches and allocator
        for _ in range(5):
            fn()
    base_min, base_median = timed(baseline, args.rounds)
    cap_min, cap_median = timed(capture, args.rounds)
    print(f"1920x1080 capture + crop: min {cap_min * 1e3:.2f} ms, median {cap_median * 1e3:.2f} ms")
    print(f"bare frombuffer + crop:   min {base_min * 1e3:.2f} ms, median {base_median * 1e3:.2f} ms")
    print(f"ratio (median): {cap_median / base_median:.2f}x  (min): {cap_min / base_min:.2f}x  target <= 1.30x")

    for _ in range(100):
        capture()
    before = rss_kib()
    checkpoints = []
    for i in range(1, args.captures + 1):
        capture()
        if i % max(1, args.captures // 5) == 0:
            checkpoints.append((i, rss_kib()))
    after = rss_kib()
    print(f"RSS after 100 warm-up captures: {before} KiB")
    for i, rss in checkpoints:
        print(f"RSS after {i} more captures: {rss} KiB")
    print(
        f"RSS growth over {args.captures} captures: {after - before} KiB; "
        f"live DCs {simulated.live_dcs()}, live bitmaps {simulated.live_bitmaps()}"
    )


if __name__ == "__main__":
    main()
