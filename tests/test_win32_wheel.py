"""Win32.scroll_wheel: the safe point, the packed distance and the box forms."""

import struct

import pytest

import deskwand
from deskwand import Win32
from ui_doubles import Rect, rect_named


def packed(low, high):
    return struct.unpack("<i", struct.pack("<HH", low & 0xFFFF, high & 0xFFFF))[0]


@pytest.fixture
def window(desk):
    hwnd = desk.create_window(rect=(0, 0, 1000, 800))
    desk.clear_events()
    return hwnd


# The one wheel message is sent with the module's bound (5 s by default), given up on a hung window.
BOUNDED = (2, 5000)  # SMTO_ABORTIFHUNG, milliseconds


def wheel_point(desk):
    ((_, hwnd, msg, wparam, lparam, *bound),) = desk.calls()
    assert tuple(bound) == BOUNDED
    assert msg == 0x20A
    return lparam & 0xFFFF, (lparam >> 16) & 0xFFFF


@pytest.mark.parametrize(
    "bbox, point",
    [
        pytest.param((0, 0, 100, 50), (50, 25), id="large-centre"),
        pytest.param((0, 0, 30, 30), (20, 20), id="30-pushed-in"),
        pytest.param((0, 0, 20, 20), (15, 15), id="20-clamped-to-far-edge"),
        pytest.param((0, 0, 6, 6), (5, 5), id="6-outside-box"),
        pytest.param((100, 100, 400, 300), (250, 200), id="safe-equals-centre"),
        # Widths around the thresholds, away from the origin so l is really added.
        pytest.param((300, 500, 340, 540), (320, 520), id="w40-centre"),
        pytest.param((300, 500, 339, 539), (320, 520), id="w39-l+20"),
        pytest.param((300, 500, 325, 525), (320, 520), id="w25-l+20"),
        pytest.param((300, 500, 324, 524), (319, 519), id="w24-r-5"),
        pytest.param((300, 500, 310, 510), (305, 505), id="w10-r-5"),
        pytest.param((300, 500, 309, 509), (305, 505), id="w9-l+5"),
        pytest.param((300, 500, 300, 500), (305, 505), id="w0-l+5"),
    ],
)
def test_safe_point(desk, window, bbox, point):
    assert Win32(window).scroll_wheel(bbox) is None
    assert wheel_point(desk) == point


@pytest.mark.parametrize(
    "bbox, point",
    [
        pytest.param((0, 0, 6, 6), (3, 3), id="small"),
        pytest.param((300, 500, 339, 539), (319, 519), id="w39"),
        pytest.param((-101, -11, 0, 0), (-51 & 0xFFFF, -6 & 0xFFFF), id="floor-negative"),
    ],
)
def test_plain_centre_without_safe_coord(desk, window, bbox, point):
    Win32(window).scroll_wheel(bbox, use_safe_coord=False)
    assert wheel_point(desk) == point


@pytest.mark.parametrize("delta", [120, -120, 360, 0])
def test_delta_in_high_word_of_wparam(desk, window, delta):
    Win32(window).scroll_wheel((0, 0, 100, 50), delta=delta)
    assert desk.calls() == [("SendMessageTimeout", window, 0x20A, packed(0, delta), packed(50, 25), *BOUNDED)]


def test_screen_coordinates_no_cursor_move_no_z_change(desk, window):
    other = desk.create_window(rect=(0, 0, 1920, 1080))
    desk.set_monitors([(0, 0, 1920, 1080), (-1920, 0, 1920, 1080)])
    desk.clear_events()
    z_before = desk.z_order()
    Win32(window).scroll_wheel((-300, 40, -100, 240))
    assert desk.calls() == [("SendMessageTimeout", window, 0x20A, packed(0, 120), packed(-200, 140), *BOUNDED)]
    assert desk.cursor() == (0, 0)
    assert desk.z_order() == z_before == [other, window]


def test_box_forms(desk, window):
    w = Win32(window)
    w.scroll_wheel([0, 0, 100, 50, "ignored"])
    w.scroll_wheel(Rect(0, 0, 100, 50))
    assert [c[4] for c in desk.calls()] == [packed(50, 25)] * 2


@pytest.mark.parametrize(
    "bbox, error",
    [
        pytest.param((1, 2, 3), IndexError, id="three-items"),
        pytest.param(5, TypeError, id="not-indexable"),
        pytest.param(("a", "b", "c", "d"), TypeError, id="strings"),
        pytest.param(rect_named(left=0), AttributeError, id="rect-missing-attribute"),
    ],
)
def test_bad_boxes_fail_before_sending(desk, window, bbox, error):
    with pytest.raises(error):
        Win32(window).scroll_wheel(bbox)
    assert desk.calls() == []


@pytest.mark.parametrize(
    "how, winerror, says",
    [
        # Wine answers 5 for a window whose thread ended: the window is checked, and that is 1400.
        pytest.param(lambda desk, hwnd: desk.end_window_thread(hwnd), 1400, "Invalid window handle", id="thread-ended"),
        pytest.param(
            lambda desk, hwnd: desk.fail_next("SendMessageTimeout", 5, 1),
            5,
            "refuses messages from this process",
            id="refusing-window",
        ),
    ],
)
def test_a_gone_window_is_1400_and_a_refusing_one_5(desk, window, how, winerror, says):
    how(desk, window)
    with pytest.raises(deskwand.error) as caught:
        Win32(window).scroll_wheel((0, 0, 100, 50))
    assert caught.value.winerror == winerror and says in str(caught.value) and "WM_MOUSEWHEEL" in str(caught.value)
