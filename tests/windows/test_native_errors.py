"""Errors of the native backend carry the system's own message text."""

import ctypes

import pytest

import deskwand


@pytest.mark.parametrize(
    "call, funcname",
    [
        pytest.param(lambda hwnd: deskwand.win32gui.GetWindowRect(hwnd), "GetWindowRect", id="GetWindowRect"),
        pytest.param(
            lambda hwnd: deskwand.win32gui.ScreenToClient(hwnd, (0, 0)), "ScreenToClient", id="ScreenToClient"
        ),
        pytest.param(lambda hwnd: deskwand.Win32(hwnd).capture((0, 0, 10, 10)), "GetWindowRect", id="capture"),
        pytest.param(lambda hwnd: deskwand.win32gui.GetWindowDC(hwnd), "GetWindowDC", id="GetWindowDC"),
    ],
)
def test_bad_window_handle_has_the_systems_text(call, funcname):
    gone = 0x7FFF0000  # no window has this handle
    with pytest.raises(deskwand.error) as caught:
        call(gone)
    expected = ctypes.FormatError(1400).strip()
    assert (caught.value.winerror, caught.value.funcname) == (1400, funcname)
    # Python on Windows shows an OSError with `winerror` as "[WinError 1400] ...".
    assert str(caught.value) == f"[WinError 1400] {funcname} failed: {expected}"
    assert expected and expected != "Unknown error."
