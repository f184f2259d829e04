"""UI Automation elements on the native backend: a real window of another process, through the system's UI Automation.

Wine 8 (Debian bookworm) has no UI Automation core: creating CUIAutomation fails with
REGDB_E_CLASSNOTREG, so there the element functions must fail at once with an error that says
so, and the tests that need a core are skipped with that reason. They run on Windows and on a
Wine that implements the client side (Wine 10).
"""
import ctypes
from ctypes import wintypes

import pytest

import deskwand

CLASS_NOT_REGISTERED = 0x80040154  # REGDB_E_CLASSNOTREG

user32 = ctypes.WinDLL("user32", use_last_error=True)
user32.GetWindowRect.argtypes = [wintypes.HWND, ctypes.POINTER(wintypes.RECT)]


def _core_missing():
    try:
        deskwand.focused_element()
    except deskwand.error as error:
        return error.winerror == CLASS_NOT_REGISTERED
    return False


NO_CORE = _core_missing()
needs_core = pytest.mark.skipif(NO_CORE, reason="no UI Automation core here (Wine 8: CUIAutomation is not "
                                                "registered); runs on Windows and Wine 10")


@pytest.mark.skipif(not NO_CORE, reason="this system has a UI Automation core")
def test_without_a_core_every_entry_fails_at_once_and_says_why(foreign_window):
    window = foreign_window(title="deskwand elements")
    for call, entry in [("ElementFromHandle", lambda: deskwand.Win32(window.hwnd).element()),
                        ("ElementFromPoint", lambda: deskwand.element_from_point(300, 300)),
                        ("GetFocusedElement", deskwand.focused_element)]:
        with pytest.raises(deskwand.error) as error:
            entry()
        assert (error.value.winerror, error.value.funcname) == (CLASS_NOT_REGISTERED, call)
        assert "UI Automation is not available" in str(error.value)


@needs_core
def test_a_foreign_window_element(foreign_window):
    window = foreign_window(title="deskwand elements")
    element = deskwand.Win32(window.hwnd).element()
    rect = wintypes.RECT()
    user32.GetWindowRect(window.hwnd, ctypes.byref(rect))
    assert (element.name, element.hwnd, element.process_id, element.control_type) == (
        "deskwand elements", window.hwnd, window.pid, "Window")
    assert element.rect == (rect.left, rect.top, rect.right, rect.bottom)
    assert element.BoundingRectangle == element.rect and element.Exists(0)
    assert element.parent().parent() is None  # the desktop's root element is its parent


@needs_core
def test_a_closed_window_has_no_element(foreign_window):
    window = foreign_window()
    element = deskwand.Win32(window.hwnd).element()
    hwnd = window.hwnd
    window.close()
    assert element.Exists(0) is False
    with pytest.raises(deskwand.error) as closed:
        deskwand.Win32(hwnd).element()
    assert closed.value.winerror == 1400
