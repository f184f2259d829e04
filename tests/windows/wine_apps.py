"""Wine's own applications as targets nobody here wrote: started with their output detached, closed afterwards."""
import ctypes
import subprocess
import time
from ctypes import wintypes

import deskwand

PROGRAMS = {
    "notepad": r"C:\windows\system32\notepad.exe",
    "regedit": r"C:\windows\regedit.exe",
    "wordpad": r"C:\Program Files\Windows NT\Accessories\wordpad.exe",
}

user32 = ctypes.WinDLL("user32")
user32.SendMessageW.restype = ctypes.c_ssize_t
user32.SendMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, ctypes.c_void_p]
kernel32 = ctypes.WinDLL("kernel32")
user32.GetClipboardData.restype = ctypes.c_void_p
kernel32.GlobalLock.restype = ctypes.c_void_p
kernel32.GlobalLock.argtypes = [ctypes.c_void_p]
kernel32.GlobalUnlock.argtypes = [ctypes.c_void_p]


def wait_for(find, timeout=20.0, what="it"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.05)
    raise AssertionError(f"{what} did not appear within {timeout} s")


class App:
    """One running application: its process, its main window (a deskwand.Win32) and its controls.

    Its standard handles are not python.exe's: a program holding python.exe's output pipe would
    keep the run that started python.exe from ending."""

    def __init__(self, name, *args):
        self.process = subprocess.Popen([PROGRAMS[name], *args], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = wait_for(lambda: self.top_level(), what=f"{name}'s window")

    def top_level(self):
        mine = deskwand.find_windows(process_id=self.process.pid)
        return mine[0] if mine else None

    def control(self, class_name):
        """The first child window of the main window with that class, once it exists."""
        return wait_for(lambda: next(iter(self.window.children(class_name=class_name)), None),
                        what=f"a {class_name} control")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)


def text(hwnd):
    """A control's text as WM_GETTEXT answers it (the system copies it across processes)."""
    buffer = ctypes.create_unicode_buffer(65536)
    length = user32.SendMessageW(hwnd, 0x000D, len(buffer), ctypes.cast(buffer, ctypes.c_void_p))
    return buffer[:length]


def set_text(hwnd, value):
    user32.SendMessageW(hwnd, 0x000C, 0, ctypes.cast(ctypes.c_wchar_p(value), ctypes.c_void_p))


def clipboard_text():
    """The clipboard's CF_UNICODETEXT text, or None."""
    for _ in range(100):  # another program may hold it open for a moment
        if user32.OpenClipboard(None):
            break
        time.sleep(0.01)
    else:
        raise AssertionError("the clipboard stayed held by another program")
    try:
        data = user32.GetClipboardData(13)
        if not data:
            return None
        try:
            return ctypes.wstring_at(kernel32.GlobalLock(data))
        finally:
            kernel32.GlobalUnlock(data)
    finally:
        user32.CloseClipboard()
