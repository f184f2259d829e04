"""find_windows(class_name=...) over 1,000 top-level windows, against a plain loop in the same run.

On the simulated desktop the baseline is a Python loop over the desktop's own records
(simulated.z_order() and window_info()); on Windows (the native backend) it is the plain ctypes
loop a script would write: EnumWindows, GetWindowTextW and GetClassNameW for every window.
The windows are made by this process: simulated ones, or on Windows hidden top-level windows
(CreateWindowExW) of which one in a hundred is of the searched class.

Run: PYTHONPATH=build/dev-<name> python bench/bench_find_windows.py [--windows N] [--rounds N]
"""

import argparse
import statistics
import sys
import time

import deskwand

SEARCHED = "DeskwandBenchTarget"
OTHER = "DeskwandBenchOther"


def interleaved_medians(ours, baseline, rounds):
    """Median seconds of each, run in turn so that a noisy neighbour slows both alike."""
    for fn in (ours, baseline):
        fn()
    mine, base = [], []
    for _ in range(rounds):
        start = time.perf_counter()
        ours()
        mine.append(time.perf_counter() - start)
        start = time.perf_counter()
        baseline()
        base.append(time.perf_counter() - start)
    return statistics.median(mine), statistics.median(base)


def simulated_figures(count=1000, rounds=50):
    from deskwand import simulated

    simulated.use()
    simulated.reset()
    for i in range(count):
        simulated.create_window(
            (i, i, i + 300, i + 200), text=f"window {i}", class_name=SEARCHED if i % 100 == 0 else OTHER
        )

    def ours():
        return deskwand.find_windows(class_name=SEARCHED, visible_only=False)

    def baseline():
        return [h for h in simulated.z_order() if simulated.window_info(h)["class_name"] == SEARCHED]

    assert len(ours()) == len(baseline()) == count // 100
    mine, base = interleaved_medians(ours, baseline, rounds)
    simulated.reset()
    return {"ours": mine, "baseline": base, "windows": count}


class NativeWindows:
    """Hidden top-level windows of two registered classes, destroyed on exit."""

    def __init__(self, count):
        import ctypes
        from ctypes import wintypes

        self.user32 = ctypes.WinDLL("user32", use_last_error=True)
        kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
        self.user32.CreateWindowExW.restype = wintypes.HWND
        self.user32.CreateWindowExW.argtypes = [
            wintypes.DWORD,
            wintypes.LPCWSTR,
            wintypes.LPCWSTR,
            wintypes.DWORD,
            ctypes.c_int,
            ctypes.c_int,
            ctypes.c_int,
            ctypes.c_int,
            wintypes.HWND,
            wintypes.HMENU,
            wintypes.HINSTANCE,
            wintypes.LPVOID,
        ]
        self.user32.DestroyWindow.argtypes = [wintypes.HWND]
        self.user32.DefWindowProcW.restype = ctypes.c_ssize_t
        self.user32.DefWindowProcW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]
        kernel32.GetModuleHandleW.restype = wintypes.HMODULE
        instance = kernel32.GetModuleHandleW(None)
        WNDPROC = ctypes.WINFUNCTYPE(ctypes.c_ssize_t, wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM)
        self.procedure = WNDPROC(self.user32.DefWindowProcW)  # kept alive with the windows

        class WNDCLASSW(ctypes.Structure):
            _fields_ = [
                ("style", wintypes.UINT),
                ("lpfnWndProc", WNDPROC),
                ("cbClsExtra", ctypes.c_int),
                ("cbWndExtra", ctypes.c_int),
                ("hInstance", wintypes.HINSTANCE),
                ("hIcon", wintypes.HICON),
                ("hCursor", wintypes.HANDLE),
                ("hbrBackground", wintypes.HBRUSH),
                ("lpszMenuName", wintypes.LPCWSTR),
                ("lpszClassName", wintypes.LPCWSTR),
            ]

        for name in (SEARCHED, OTHER):
            registered = WNDCLASSW(lpfnWndProc=self.procedure, hInstance=instance, lpszClassName=name)
            self.user32.RegisterClassW(ctypes.byref(registered))
        self.handles = []
        for i in range(count):
            hwnd = self.user32.CreateWindowExW(
                0,
                SEARCHED if i % 100 == 0 else OTHER,
                f"window {i}",
                0x80000000,
                0,
                0,
                300,
                200,
                None,
                None,
                instance,
                None,
            )  # WS_POPUP, hidden
            if not hwnd:
                raise OSError(ctypes.get_last_error(), "CreateWindowExW failed")
            self.handles.append(hwnd)

    def close(self):
        for hwnd in self.handles:
            self.user32.DestroyWindow(hwnd)
        self.handles = []


def ctypes_loop():
    """The plain ctypes search: EnumWindows, then each window's title and class."""
    import ctypes
    from ctypes import wintypes

    user32 = ctypes.windll.user32
    found = []
    title = ctypes.create_unicode_buffer(512)
    cls = ctypes.create_unicode_buffer(257)

    @ctypes.WINFUNCTYPE(wintypes.BOOL, wintypes.HWND, wintypes.LPARAM)
    def visit(hwnd, _):
        user32.GetWindowTextW(hwnd, title, 512)
        user32.GetClassNameW(hwnd, cls, 257)
        if cls.value == SEARCHED:
            found.append(hwnd)
        return True

    user32.EnumWindows(visit, 0)
    return found


def native_figures(count=1000, rounds=30):
    made = NativeWindows(count)
    try:

        def ours():
            return deskwand.find_windows(class_name=SEARCHED, visible_only=False)

        assert len(ours()) == len(ctypes_loop()) == count // 100
        mine, base = interleaved_medians(ours, ctypes_loop, rounds)
    finally:
        made.close()
    return {"ours": mine, "baseline": base, "windows": count}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--windows", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=50)
    args = parser.parse_args()
    runs = []
    # The native run comes first: simulated.use() switches this process to the simulated desktop.
    if sys.platform == "win32" and deskwand.simulated.backend() == "native":
        runs.append(("native backend", "ctypes EnumWindows + GetWindowTextW + GetClassNameW", native_figures))
    runs.append(("simulated desktop", "Python loop over window_info", simulated_figures))
    for label, baseline, measure in runs:
        figures = measure(args.windows, args.rounds)
        print(
            f"{label}: find_windows(class_name=...) over {figures['windows']} windows "
            f"{figures['ours'] * 1e3:.3f} ms; {baseline} {figures['baseline'] * 1e3:.3f} ms; "
            f"ratio {figures['ours'] / figures['baseline']:.3f}"
        )


if __name__ == "__main__":
    main()
