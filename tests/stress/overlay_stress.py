"""Overlay stress: worker threads draw and operate shapes while another closes and restarts the
singleton. Every call must return or raise RuntimeError (or Tk's error for a step that ran after
the window went away); nothing may hang or crash.

Run: DISPLAY=:N PYTHONPATH=build/dev-<name> python tests/stress/overlay_stress.py [seconds] [workers]
"""

import sys
import threading
import time

import deskwand

ALLOWED = (RuntimeError, deskwand.tk.TclError)


def hammer(duration, workers=8, close_every=0.1, join_timeout=30):
    """Returns (operations, allowed errors, unexpected errors, threads still alive)."""
    stop = time.monotonic() + duration
    counts = {"ops": 0, "allowed": 0}
    unexpected = []
    lock = threading.Lock()

    def worker(seed):
        ops = allowed = 0
        i = seed
        while time.monotonic() < stop:
            i += 1
            try:
                ov = deskwand.get_overlay()
                x, y = (i * 37) % 1800, (i * 53) % 1000
                shape = (
                    ov.add_rect(x, y, x + 30, y + 20)
                    if i % 3 == 0
                    else ov.add_circle(x, y, 10)
                    if i % 3 == 1
                    else ov.add_point(x, y)
                )
                shape.set_color("cyan")
                shape.move_to(x + 1, y + 1) if i % 3 else shape.resize(x, y, x + 40, y + 40)
                if i % 5 == 0:
                    shape.flash(times=2, interval_sec=0.002)
                elif i % 5 == 1:
                    shape.start_blink(3)
                elif i % 5 == 2:
                    shape.remove()
                ops += 1
            except ALLOWED:
                allowed += 1
            except Exception as error:  # anything else is a fault to report
                with lock:
                    unexpected.append(repr(error))
        with lock:
            counts["ops"] += ops
            counts["allowed"] += allowed

    def closer():
        while time.monotonic() < stop:
            time.sleep(close_every)
            deskwand._OverlaySingleton.close()

    threads = [threading.Thread(target=worker, args=(n * 1000,), daemon=True) for n in range(workers)]
    threads.append(threading.Thread(target=closer, daemon=True))
    for t in threads:
        t.start()
    for t in threads:
        t.join(max(0.0, stop - time.monotonic()) + join_timeout)
    alive = sum(t.is_alive() for t in threads)
    deskwand._OverlaySingleton.close()
    return counts["ops"], counts["allowed"], unexpected, alive


if __name__ == "__main__":
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 30.0
    workers = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    ops, allowed, unexpected, alive = hammer(seconds, workers)
    print(f"{ops} operations, {allowed} refused as closed, {len(unexpected)} unexpected, {alive} threads stuck")
    for line in unexpected[:20]:
        print("  ", line)
    sys.exit(1 if unexpected or alive else 0)
