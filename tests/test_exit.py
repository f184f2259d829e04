"""Leaving the interpreter with overlays in every state ends cleanly: exit code 0, nothing on stderr."""

import subprocess
import sys
import textwrap

import pytest

from helpers import child_env

RUNS = 3  # each case several times: a Tk object freed on the wrong thread aborts only sometimes

PRELUDE = """
import time
import deskwand
"""

CASES = {
    "running": """
        ov = deskwand.Overlay().start()
        ov.add_rect(10, 10, 100, 100)
    """,
    "after-close": """
        ov = deskwand.Overlay().start()
        ov.add_point(50, 50)
        ov.close()
    """,
    "os-exit-after-close": """
        import os
        ov = deskwand.Overlay().start()
        ov.add_rect(10, 10, 100, 100)
        ov.close()
        print("closed", flush=True)
        os._exit(0)
    """,
    "after-close-joined": """
        ov = deskwand.Overlay().start()
        ov.close()
        ov._thread.join(10)
    """,
    "after-escape": """
        ov = deskwand.Overlay().start()
        ov._call(lambda: (ov._root.focus_force(), ov._root.update(),
                          ov._root.event_generate("<Escape>", when="now")), need_result=True)
        ov._thread.join(10)
    """,
    "blinking-and-flashing": """
        ov = deskwand.get_overlay()
        ov.add_rect(10, 10, 100, 100).start_blink(5)
        ov.add_circle(300, 300, 40).flash(times=1000, interval_sec=0.003)
        ov.add_point(500, 500).flash()
        time.sleep(0.05)
    """,
    "many-cycles": """
        ov = deskwand.Overlay()
        for i in range(15):
            ov.start()
            ov.add_rect(i, i, i + 50, i + 50).flash(interval_sec=0.001)
            ov.close()
        other = deskwand.Overlay().start()
    """,
    # Daemon threads still inside the module (waiting for a shape, pausing while typing, taking
    # the singleton's lock) when the interpreter finalizes are ended by it as they ask for the
    # GIL back; this once ended in std::terminate, segfaults and sanitizer reports.
    "threads-calling-at-exit": """
        import threading
        from deskwand import simulated
        simulated.use()  # on Windows too: the window is the simulated desktop's
        hwnd = simulated.create_window()
        def work(n):
            while True:
                try:
                    ov = deskwand.get_overlay()
                    ov.add_rect(n, n, n + 9, n + 9).flash(times=50, interval_sec=0.002)
                    deskwand.Win32(hwnd).input("ab", delay=0.001)
                    if n % 3 == 0:
                        deskwand._OverlaySingleton.close()
                except RuntimeError:
                    pass
        for n in range(8):
            threading.Thread(target=work, args=(n,), daemon=True).start()
        time.sleep(0.2)
    """,
    # The same threads without a guard of their own: closed under them by the exit, their calls
    # used to fail with "Overlay not started" and print a traceback each.
    "threads-drawing-at-exit": """
        import threading
        def work(n):
            while True:
                ov = deskwand.get_overlay()
                ov.add_rect(n, n, n + 9, n + 9).flash(times=4, interval_sec=0.002)
                point = ov.add_point(n, n)
                point.set_color("red")
                point.move_to(n + 1, n + 1)
        for n in range(6):
            threading.Thread(target=work, args=(n,), daemon=True).start()
        time.sleep(0.3)
    """,
    # Daemon threads inside element searches of a slow application when the interpreter exits:
    # the Element objects their frames hold were reported by nanobind as leaked, 20 lines.
    "element-searches-at-exit": """
        import threading
        from deskwand import simulated
        simulated.use()
        hwnd = simulated.create_window((0, 0, 500, 500), text="Slow", process_id=99)
        for i in range(20):
            simulated.add_element(hwnd, control_type="Button", name=f"b{i}", rect=(i, 0, i + 5, 5))
        simulated.set_element_delay(hwnd, 0.02)
        root = deskwand.Win32(hwnd).element()
        def work():
            while True:
                kept = root.find_all(control_type="Button")
                try:
                    root.wait(name="never", timeout=30)
                except TimeoutError:
                    pass
        for n in range(4):
            threading.Thread(target=work, daemon=True).start()
        time.sleep(0.2)
    """,
    "failed-callable-reported": """
        ov = deskwand.Overlay().start()
        ov._call(lambda: 1 / 0)
        try:
            ov._call(lambda: ov._canvas.create_rectangle(0, 0, 1, 1, fill="no-such-colour"), need_result=True)
        except deskwand.tk.TclError as error:
            kept = error
    """,
}


def run_case(body, display):
    script = PRELUDE + textwrap.dedent(body)
    return subprocess.run(
        [sys.executable, "-c", script], capture_output=True, text=True, env=child_env(DISPLAY=display), timeout=60
    )


@pytest.mark.parametrize("case", [pytest.param(name, id=name) for name in CASES])
def test_exit_is_clean(display, case):
    for _ in range(RUNS):
        done = run_case(CASES[case], display)
        stderr = done.stderr
        if case == "failed-callable-reported":
            assert stderr.startswith("Exception in Tkinter callback")
            stderr = ""
        assert (done.returncode, stderr) == (0, "")
