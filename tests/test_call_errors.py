"""Wrong calls of public callables fail with the host's TypeError, worded as for a `def`."""

import pytest

import deskwand


@pytest.mark.parametrize(
    "call, message",
    [
        pytest.param(lambda: deskwand.Win32(1).click(), "click() missing a required argument: 'x'", id="missing"),
        pytest.param(
            lambda: deskwand.Win32(1).click(1, 2, zz=3),
            "click() got an unexpected keyword argument 'zz'",
            id="unknown-keyword",
        ),
        pytest.param(lambda: deskwand.Overlay(True), "__init__() too many positional arguments", id="keyword-only"),
        pytest.param(
            lambda: deskwand.SetClipboardText(),
            "SetClipboardText() missing a required argument: 'text'",
            id="module-function",
        ),
        pytest.param(
            lambda: deskwand._get_screen_rect(1, 2), "_get_screen_rect() too many positional arguments", id="too-many"
        ),
    ],
)
def test_bad_call_names_the_problem(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message


def test_well_formed_call_keeps_the_callees_own_error(desk):
    # The arguments bind, so a TypeError raised inside the call is passed on untouched.
    hwnd = desk.create_window()
    with pytest.raises(TypeError, match="cannot be interpreted as an integer"):
        deskwand.Win32(hwnd).click("a", 2)
