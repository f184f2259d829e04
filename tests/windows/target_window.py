"""A real Win32 window (ctypes only) that paints itself one colour and reports every input message it handles.

Run as a script by a Windows CPython, it is a window of another process: it prints one JSON
line when it is ready ({"hwnd": ..., "pid": ..., "children": {...}}) and then one line per
message it handled, and ends when its window is closed or standard input reaches its end (so it
never outlives the test that started it).

Usage: target_window.py LEFT TOP RIGHT BOTTOM RED GREEN BLUE [--title TEXT] [--children]
                        [--behaviour dragdetect|track|popup|messagebox|navigate] [--key-delay MS]
--children adds two standard controls to the client area, a "Button" ("OK", client rectangle
10,10-90,40) and an "Edit" (10,50-210,80), whose handles the ready line names. A message
WM_APP (0x8000) posted to the window makes its thread stop for WPARAM milliseconds (it reports
"hanging" first): a hung window. A line "wake" on standard input ends such a stop early.
--behaviour gives the mouse handlers one of the mechanisms that make a click wait for more
input, each reported when it ends:
  dragdetect  WM_LBUTTONDOWN runs DragDetect, which waits for the button-up (or a move) in the
              queue: {"msg": "dragdetect", "result": bool}. Wine's returns false at once when
              the thread's own key state has the button up, as it has for message clicks.
  track       WM_LBUTTONDOWN captures the mouse and takes mouse messages from the queue until
              the button-up, as tree and list views track a click: {"msg": "tracked"}
  popup       WM_RBUTTONDOWN opens a popup menu with TrackPopupMenu (a modal menu loop), at the
              point clicked: {"msg": "menu-closed", "command": id (0: cancelled)}
  messagebox  WM_LBUTTONUP opens a message box: {"msg": "messagebox-closed", "answer": id}
  navigate    WM_LBUTTONDBLCLK destroys the window, as a list that opens what was double-clicked
              does, before the double click's last button-up: {"msg": "navigated"}
Imported, `TargetWindow` runs the same window on a thread of the caller's process, reporting
into a callback (for what Wine only does within one process, such as PrintWindow of a window
that paints itself).

The window handles mouse and key messages itself, as native controls do: a Tk window under Wine
reads the real button state and ignores message-path clicks, so it would be no witness. Its
message loop translates posted key-downs into characters as every ordinary window does, and a
V key-down that arrives while Ctrl is down in this thread's key state pastes the clipboard into
its text.

Report fields: "msg" (the message name), "wparam", "x"/"y" (mouse messages, client coordinates),
"ctrl"/"shift"/"alt" (key messages: whether the key was down in this thread's key state when the
message was handled), "code"/"control" (WM_COMMAND from a child control), "text" (the text
typed and pasted so far: after character messages, and in the "pasted" report that follows a Ctrl+V key-down).
"""

import argparse
import ctypes
import json
import sys
import threading
from ctypes import wintypes

user32 = ctypes.WinDLL("user32", use_last_error=True)
gdi32 = ctypes.WinDLL("gdi32", use_last_error=True)
kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)

LRESULT = ctypes.c_ssize_t
WNDPROC = ctypes.WINFUNCTYPE(LRESULT, wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM)


class WNDCLASSEXW(ctypes.Structure):
    _fields_ = [
        ("cbSize", wintypes.UINT),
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
        ("hIconSm", wintypes.HICON),
    ]


class PAINTSTRUCT(ctypes.Structure):
    _fields_ = [
        ("hdc", wintypes.HDC),
        ("fErase", wintypes.BOOL),
        ("rcPaint", wintypes.RECT),
        ("fRestore", wintypes.BOOL),
        ("fIncUpdate", wintypes.BOOL),
        ("rgbReserved", ctypes.c_byte * 32),
    ]


user32.DefWindowProcW.restype = LRESULT
user32.DefWindowProcW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]
user32.RegisterClassExW.argtypes = [ctypes.POINTER(WNDCLASSEXW)]
user32.RegisterClassExW.restype = wintypes.ATOM
user32.CreateWindowExW.restype = wintypes.HWND
user32.CreateWindowExW.argtypes = [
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
user32.GetMessageW.argtypes = [ctypes.POINTER(wintypes.MSG), wintypes.HWND, wintypes.UINT, wintypes.UINT]
user32.TranslateMessage.argtypes = [ctypes.POINTER(wintypes.MSG)]
user32.DispatchMessageW.argtypes = [ctypes.POINTER(wintypes.MSG)]
user32.DispatchMessageW.restype = LRESULT
user32.BeginPaint.argtypes = [wintypes.HWND, ctypes.POINTER(PAINTSTRUCT)]
user32.BeginPaint.restype = wintypes.HDC
user32.EndPaint.argtypes = [wintypes.HWND, ctypes.POINTER(PAINTSTRUCT)]
user32.FillRect.argtypes = [ctypes.c_void_p, ctypes.POINTER(wintypes.RECT), wintypes.HBRUSH]
user32.GetClientRect.argtypes = [wintypes.HWND, ctypes.POINTER(wintypes.RECT)]
user32.GetKeyState.restype = ctypes.c_short
user32.GetClipboardData.restype = wintypes.HANDLE
user32.PostMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]
user32.DestroyWindow.argtypes = [wintypes.HWND]
user32.DragDetect.argtypes = [wintypes.HWND, wintypes.POINT]
user32.CreatePopupMenu.restype = wintypes.HMENU
user32.AppendMenuW.argtypes = [wintypes.HMENU, wintypes.UINT, ctypes.c_size_t, wintypes.LPCWSTR]
user32.TrackPopupMenu.argtypes = [
    wintypes.HMENU,
    wintypes.UINT,
    ctypes.c_int,
    ctypes.c_int,
    ctypes.c_int,
    wintypes.HWND,
    ctypes.c_void_p,
]
user32.DestroyMenu.argtypes = [wintypes.HMENU]
user32.PeekMessageW.argtypes = [
    ctypes.POINTER(wintypes.MSG),
    wintypes.HWND,
    wintypes.UINT,
    wintypes.UINT,
    wintypes.UINT,
]
user32.SetCapture.argtypes = [wintypes.HWND]
user32.GetCapture.restype = wintypes.HWND
user32.MessageBoxW.argtypes = [wintypes.HWND, wintypes.LPCWSTR, wintypes.LPCWSTR, wintypes.UINT]
user32.OpenClipboard.argtypes = [wintypes.HWND]
user32.ShowWindow.argtypes = [wintypes.HWND, ctypes.c_int]
user32.UpdateWindow.argtypes = [wintypes.HWND]
gdi32.CreateSolidBrush.restype = wintypes.HBRUSH
gdi32.DeleteObject.argtypes = [wintypes.HGDIOBJ]
kernel32.GetModuleHandleW.restype = wintypes.HMODULE
kernel32.GlobalLock.restype = ctypes.c_void_p
kernel32.GlobalLock.argtypes = [wintypes.HGLOBAL]
kernel32.GlobalUnlock.argtypes = [wintypes.HGLOBAL]

WS_OVERLAPPEDWINDOW = 0x00CF0000
WS_VISIBLE = 0x10000000
WS_CHILD = 0x40000000
WS_BORDER = 0x00800000
WM_APP = 0x8000
WM_COMMAND = 0x0111
CS_DBLCLKS = 0x0008
SW_SHOWNORMAL = 1
WM_DESTROY, WM_PAINT, WM_CLOSE, WM_PRINTCLIENT = 0x0002, 0x000F, 0x0010, 0x0318
WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP = 0x0100, 0x0101, 0x0102, 0x0104, 0x0105
WM_MOUSEMOVE, WM_MOUSEWHEEL = 0x0200, 0x020A
WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN = 0x0201, 0x0202, 0x0203, 0x0204
TPM_RIGHTBUTTON, TPM_RETURNCMD = 0x0002, 0x0100
WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE = 0x0200, 0x020E, 0x0001
VK_SHIFT, VK_CONTROL, VK_MENU = 0x10, 0x11, 0x12
CF_UNICODETEXT = 13

# fmt: off
MOUSE_MESSAGES = {
    0x0201: "WM_LBUTTONDOWN", 0x0202: "WM_LBUTTONUP", 0x0203: "WM_LBUTTONDBLCLK",
    0x0204: "WM_RBUTTONDOWN", 0x0205: "WM_RBUTTONUP", 0x0206: "WM_RBUTTONDBLCLK",
    0x0207: "WM_MBUTTONDOWN", 0x0208: "WM_MBUTTONUP", 0x0209: "WM_MBUTTONDBLCLK",
    WM_MOUSEMOVE: "WM_MOUSEMOVE", WM_MOUSEWHEEL: "WM_MOUSEWHEEL",
}
# fmt: on
KEY_MESSAGES = {
    WM_KEYDOWN: "WM_KEYDOWN",
    WM_KEYUP: "WM_KEYUP",
    WM_SYSKEYDOWN: "WM_SYSKEYDOWN",
    WM_SYSKEYUP: "WM_SYSKEYUP",
}

_class_lock = threading.Lock()
_class_name = "DeskwandTestTarget"
_class_proc = None  # the registered window procedure must live as long as the class


def register_class(class_name, procedure, style=0, background=0):
    """Registers a window class whose procedure is the Python function `procedure`, and returns
    the ctypes callback: the caller keeps it alive for as long as the class is used."""
    callback = WNDPROC(procedure)
    wc = WNDCLASSEXW(
        cbSize=ctypes.sizeof(WNDCLASSEXW),
        style=style,
        lpfnWndProc=callback,
        hInstance=kernel32.GetModuleHandleW(None),
        lpszClassName=class_name,
        hbrBackground=background,
    )
    if not user32.RegisterClassExW(ctypes.byref(wc)):
        raise ctypes.WinError(ctypes.get_last_error())
    return callback


def _signed16(value):
    value &= 0xFFFF
    return value - 0x10000 if value & 0x8000 else value


def _clipboard_text(hwnd):
    if not user32.OpenClipboard(hwnd):
        return ""
    try:
        handle = user32.GetClipboardData(CF_UNICODETEXT)
        if not handle:
            return ""
        address = kernel32.GlobalLock(handle)
        try:
            return ctypes.wstring_at(address) if address else ""
        finally:
            kernel32.GlobalUnlock(handle)
    finally:
        user32.CloseClipboard()


class TargetWindow:
    """One self-painting window on the calling thread; `run` pumps its messages until it closes."""

    _windows = {}  # hwnd -> TargetWindow, for the shared window procedure

    def __init__(self, rect, colour, report, title="deskwand test target", behaviour=None, key_delay_ms=0):
        self.key_delay_ms = key_delay_ms  # each key-down takes this long to handle (a slow application)
        self.rect = rect
        self.colour = colour  # (red, green, blue)
        self.report = report
        self.title = title
        self.behaviour = behaviour
        self.wake = threading.Event()  # ends a stop asked for with WM_APP
        self.units = []  # UTF-16 code units typed or pasted so far
        self.hwnd = 0
        self.children = {}

    @classmethod
    def _register(cls):
        global _class_proc
        with _class_lock:
            if _class_proc is not None:
                return
            _class_proc = register_class(_class_name, cls._dispatch, style=CS_DBLCLKS)

    @classmethod
    def _dispatch(cls, hwnd, msg, wparam, lparam):
        window = cls._windows.get(hwnd)
        if window is not None:
            handled = window._handle(msg, wparam, lparam)
            if handled is not None:
                return handled
        return user32.DefWindowProcW(hwnd, msg, wparam, lparam)

    def create(self):
        self._register()
        left, top, right, bottom = self.rect
        hwnd = user32.CreateWindowExW(
            0,
            _class_name,
            self.title,
            WS_OVERLAPPEDWINDOW | WS_VISIBLE,
            left,
            top,
            right - left,
            bottom - top,
            None,
            None,
            kernel32.GetModuleHandleW(None),
            None,
        )
        if not hwnd:
            raise ctypes.WinError(ctypes.get_last_error())
        self.hwnd = hwnd
        self._windows[hwnd] = self
        user32.ShowWindow(hwnd, SW_SHOWNORMAL)
        user32.UpdateWindow(hwnd)
        return hwnd

    def add_children(self):
        """A standard button and edit control in the client area (see the module's usage)."""
        for name, cls, text, (left, top, right, bottom) in (
            ("button", "Button", "OK", (10, 10, 90, 40)),
            ("edit", "Edit", "", (10, 50, 210, 80)),
        ):
            child = user32.CreateWindowExW(
                0,
                cls,
                text,
                WS_CHILD | WS_VISIBLE | WS_BORDER,
                left,
                top,
                right - left,
                bottom - top,
                self.hwnd,
                None,
                kernel32.GetModuleHandleW(None),
                None,
            )
            if not child:
                raise ctypes.WinError(ctypes.get_last_error())
            self.children[name] = child
        return self.children

    def run(self):
        msg = wintypes.MSG()
        while user32.GetMessageW(ctypes.byref(msg), None, 0, 0) > 0:
            user32.TranslateMessage(ctypes.byref(msg))
            user32.DispatchMessageW(ctypes.byref(msg))

    def close(self):
        """From any thread: the window closes and `run` returns."""
        user32.PostMessageW(self.hwnd, WM_CLOSE, 0, 0)

    def text(self):
        return b"".join(u.to_bytes(2, "little") for u in self.units).decode("utf-16-le", "surrogatepass")

    def _fill(self, dc):
        client = wintypes.RECT()
        user32.GetClientRect(self.hwnd, ctypes.byref(client))
        red, green, blue = self.colour
        brush = gdi32.CreateSolidBrush(red | (green << 8) | (blue << 16))
        user32.FillRect(dc, ctypes.byref(client), brush)
        gdi32.DeleteObject(brush)

    def _key_state(self):
        return {
            name: bool(user32.GetKeyState(vk) & 0x8000)
            for name, vk in (("ctrl", VK_CONTROL), ("shift", VK_SHIFT), ("alt", VK_MENU))
        }

    def _handle(self, msg, wparam, lparam):
        if msg in MOUSE_MESSAGES:
            self.report(
                {"msg": MOUSE_MESSAGES[msg], "wparam": wparam, "x": _signed16(lparam), "y": _signed16(lparam >> 16)}
            )
            self._behave(msg, _signed16(lparam), _signed16(lparam >> 16))
            return 0
        if msg in KEY_MESSAGES:
            keys = self._key_state()
            self.report({"msg": KEY_MESSAGES[msg], "wparam": wparam, **keys})
            if msg == WM_KEYDOWN and self.key_delay_ms:
                kernel32.Sleep(self.key_delay_ms)
            if msg == WM_KEYDOWN and wparam == ord("V") and keys["ctrl"]:
                # Pasted on the key-down, as applications that handle their shortcuts there do:
                # a key-down sent with SendMessage never passes TranslateMessage.
                pasted = _clipboard_text(self.hwnd).encode("utf-16-le", "surrogatepass")
                self.units.extend(int.from_bytes(pasted[i : i + 2], "little") for i in range(0, len(pasted), 2))
                self.report({"msg": "pasted", "text": self.text()})
            return None  # on to DefWindowProc, as an ordinary window does
        if msg == WM_CHAR:
            if wparam >= 0x20 or wparam in (0x09, 0x0A, 0x0D):  # control characters (Ctrl+letter) type nothing
                self.units.append(wparam)
            self.report({"msg": "WM_CHAR", "wparam": wparam, "text": self.text()})
            return 0
        if msg == WM_PAINT:
            ps = PAINTSTRUCT()
            dc = user32.BeginPaint(self.hwnd, ctypes.byref(ps))
            self._fill(dc)
            user32.EndPaint(self.hwnd, ctypes.byref(ps))
            return 0
        if msg == WM_PRINTCLIENT:
            # PrintWindow asks for the picture this way (Wine sends no WM_PAINT for it).
            self._fill(wparam)
            return 0
        if msg == WM_COMMAND:
            # A child control's notification, e.g. BN_CLICKED (0) from the button.
            self.report({"msg": "WM_COMMAND", "code": (wparam >> 16) & 0xFFFF, "control": lparam})
            return 0
        if msg == WM_APP:
            self.report({"msg": "hanging"})
            self.wake.clear()
            self.wake.wait(wparam / 1000)  # hung: no message of this thread is handled meanwhile
            return 0
        if msg == WM_CLOSE:
            user32.DestroyWindow(self.hwnd)
            return 0
        if msg == WM_DESTROY:
            self._windows.pop(self.hwnd, None)
            user32.PostQuitMessage(0)
            return 0
        return None

    def _behave(self, msg, x, y):
        """The mechanism of --behaviour, run inside the handler of the mouse message, as applications do."""
        point = wintypes.POINT(x, y)
        user32.ClientToScreen(self.hwnd, ctypes.byref(point))
        if self.behaviour == "dragdetect" and msg == WM_LBUTTONDOWN:
            self.report({"msg": "dragdetect", "result": bool(user32.DragDetect(self.hwnd, point))})
        elif self.behaviour == "track" and msg == WM_LBUTTONDOWN:
            # Sent messages are dispatched inside PeekMessage (and reported); the loop sees only posted ones.
            user32.SetCapture(self.hwnd)
            queued = wintypes.MSG()
            while user32.GetCapture() == self.hwnd:
                if user32.PeekMessageW(ctypes.byref(queued), None, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE):
                    if queued.message == WM_LBUTTONUP:
                        break
                else:
                    user32.WaitMessage()
            user32.ReleaseCapture()
            self.report({"msg": "tracked"})
        elif self.behaviour == "popup" and msg == WM_RBUTTONDOWN:
            menu = user32.CreatePopupMenu()
            user32.AppendMenuW(menu, 0, 101, "First")
            user32.AppendMenuW(menu, 0, 102, "Second")
            command = user32.TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, point.x, point.y, 0, self.hwnd, None)
            user32.DestroyMenu(menu)
            self.report({"msg": "menu-closed", "command": command})
        elif self.behaviour == "navigate" and msg == WM_LBUTTONDBLCLK:
            # A list whose double click opens what it shows: the list goes before the last button-up.
            self.report({"msg": "navigated"})
            user32.DestroyWindow(self.hwnd)
        elif self.behaviour == "messagebox" and msg == WM_LBUTTONUP:
            answer = user32.MessageBoxW(self.hwnd, "clicked", "deskwand test target", 0)  # MB_OK
            self.report({"msg": "messagebox-closed", "answer": answer})


def main(argv):
    parser = argparse.ArgumentParser(description="a self-painting window that reports its messages")
    for name in ("left", "top", "right", "bottom", "red", "green", "blue"):
        parser.add_argument(name, type=int)
    parser.add_argument("--title", default="deskwand test target")
    parser.add_argument("--children", action="store_true")
    parser.add_argument("--behaviour", choices=("dragdetect", "track", "popup", "messagebox", "navigate"))
    parser.add_argument("--key-delay", type=int, default=0, help="milliseconds each key-down takes to handle")
    args = parser.parse_args(argv[1:])
    out_lock = threading.Lock()

    def report(record):
        with out_lock:
            sys.stdout.write(json.dumps(record) + "\n")
            sys.stdout.flush()

    window = TargetWindow(
        (args.left, args.top, args.right, args.bottom),
        (args.red, args.green, args.blue),
        report,
        args.title,
        args.behaviour,
        args.key_delay,
    )
    hwnd = window.create()
    children = window.add_children() if args.children else {}
    report({"hwnd": hwnd, "pid": kernel32.GetCurrentProcessId(), "children": children})

    def close_at_end_of_input():
        for line in sys.stdin:  # the test closes our standard input (or ends) when it is done
            if line.strip() == "wake":
                window.wake.set()
        window.close()

    threading.Thread(target=close_at_end_of_input, daemon=True).start()
    window.run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
