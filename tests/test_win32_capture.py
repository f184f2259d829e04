"""Win32.capture: the window's own pixels, cropped; DKW_MODE; GDI objects released on every path."""

import threading
import time

import pytest
from PIL import Image

import deskwand
from deskwand import Win32

RECT = (100, 50, 164, 98)  # 64 x 48


def pattern(width, height):
    """BGRX pixels whose blue and green bytes give the column and the row."""
    return bytes(b for y in range(height) for x in range(width) for b in (x, y, 200, 0))


@pytest.fixture
def window(desk):
    hwnd = desk.create_window(rect=RECT)
    desk.set_pixels(hwnd, pattern(64, 48))
    return hwnd


def assert_released(desk):
    assert (desk.live_dcs(), desk.live_bitmaps()) == (0, 0)


def test_whole_window_of_a_covered_window(desk, window, monkeypatch):
    monkeypatch.delenv("DKW_MODE", raising=False)
    cover = desk.create_window(rect=(0, 0, 1920, 1080), color=(1, 2, 3))
    assert desk.z_order()[0] == cover
    im = Win32(window).capture(RECT)
    assert isinstance(im, Image.Image)
    assert (im.mode, im.size) == ("RGB", (64, 48))
    assert im.getpixel((0, 0)) == (200, 0, 0)
    assert im.getpixel((63, 47)) == (200, 47, 63)
    assert im.getpixel((10, 30)) == (200, 30, 10)
    assert desk.calls("PrintWindow") == [("PrintWindow", window, 0)]
    assert_released(desk)


@pytest.mark.parametrize(
    "bbox, size, first_pixel",
    [
        pytest.param((110, 70, 120, 75), (10, 5), (200, 20, 10), id="inside"),
        pytest.param([110, 70, 120, 75], (10, 5), (200, 20, 10), id="list"),
        pytest.param((90, 40, 110, 60), (20, 20), (0, 0, 0), id="partly-outside"),
    ],
)
def test_crop_relative_to_window_corner(desk, window, bbox, size, first_pixel):
    im = Win32(window).capture(bbox)
    assert im.size == size
    assert im.getpixel((0, 0)) == first_pixel
    if bbox[0] < RECT[0]:
        assert im.getpixel((10, 10)) == (200, 0, 0)  # window's own corner pixel, offset by the overhang


@pytest.mark.parametrize(
    "value, flags",
    [
        pytest.param(None, 0, id="unset"),
        pytest.param("", 0, id="empty"),
        pytest.param("abc", 0, id="letters"),
        pytest.param("2.0", 0, id="float-text"),
        pytest.param("2", 2, id="two"),
        pytest.param(" 2 ", 2, id="two-with-blanks"),
        pytest.param("-1", 0xFFFFFFFF, id="minus-one"),
    ],
)
def test_print_flags_from_environment(desk, window, monkeypatch, value, flags):
    if value is None:
        monkeypatch.delenv("DKW_MODE", raising=False)
    else:
        monkeypatch.setenv("DKW_MODE", value)
    Win32(window).capture(RECT)
    assert desk.calls("PrintWindow") == [("PrintWindow", window, flags)]


def test_print_flags_read_through_module_os_at_every_call(desk, window, monkeypatch):
    import types

    values = iter(["1", "3"])
    monkeypatch.setattr(
        deskwand, "os", types.SimpleNamespace(getenv=lambda name: next(values), environ={}), raising=True
    )
    w = Win32(window)
    w.capture(RECT)
    w.capture(RECT)
    assert [c[2] for c in desk.calls("PrintWindow")] == [1, 3]


def test_print_flags_too_large_for_the_call(desk, window, monkeypatch):
    import ctypes

    monkeypatch.setenv("DKW_MODE", str(2**40))
    with pytest.raises(ctypes.ArgumentError):
        Win32(window).capture(RECT)
    assert desk.calls("PrintWindow") == []
    assert_released(desk)


@pytest.mark.parametrize(
    "bbox, error, message",
    [
        pytest.param((1, 2, 3), ValueError, "not enough values to unpack (expected 4, got 3)", id="three"),
        pytest.param((1, 2, 3, 4, 5), ValueError, "too many values to unpack (expected 4)", id="five"),
        pytest.param(
            type("Rect", (), {"left": 100, "top": 50, "right": 164, "bottom": 98})(),
            TypeError,
            "cannot unpack non-iterable Rect object",
            id="rect-object-not-converted",
        ),
    ],
)
def test_bbox_is_unpacked_after_the_capture(desk, window, bbox, error, message):
    with pytest.raises(error) as caught:
        Win32(window).capture(bbox)
    assert str(caught.value) == message
    assert desk.calls("PrintWindow") == [("PrintWindow", window, 0)]
    assert_released(desk)


@pytest.mark.parametrize(
    "failing",
    ["GetWindowDC", "CreateCompatibleDC", "CreateCompatibleBitmap", "SelectObject", "GetObject", "GetBitmapBits"],
)
def test_failing_gdi_step_raises_and_releases_everything(desk, window, failing):
    desk.fail_next(failing, error=8)
    with pytest.raises(deskwand.error) as caught:
        Win32(window).capture(RECT)
    assert caught.value.winerror == 8
    assert_released(desk)
    # The next capture works again.
    assert Win32(window).capture(RECT).getpixel((1, 2)) == (200, 2, 1)
    assert_released(desk)


@pytest.mark.parametrize(
    "failing, raises",
    [
        pytest.param("DeleteObject", True, id="DeleteObject"),
        pytest.param("DeleteDC", True, id="DeleteDC"),
        pytest.param("ReleaseDC", False, id="ReleaseDC-unexamined"),
    ],
)
def test_failing_release_still_releases_the_rest(desk, window, failing, raises):
    desk.fail_next(failing, error=6)
    if raises:
        with pytest.raises(deskwand.error) as caught:
            Win32(window).capture(RECT)
        assert (caught.value.winerror, caught.value.funcname) == (6, failing)
    else:
        assert Win32(window).capture(RECT).size == (64, 48)
    # Only the object whose release was refused is still alive.
    assert desk.live_dcs() + desk.live_bitmaps() == 1


def test_failed_print_goes_unnoticed(desk, window):
    desk.fail_next("PrintWindow", error=5)
    im = Win32(window).capture(RECT)
    assert im.size == (64, 48)
    assert im.getpixel((10, 30)) != (200, 30, 10)  # the fresh bitmap, not the window's pixels
    assert_released(desk)


@pytest.mark.parametrize(
    "how",
    [
        pytest.param("destroy_window", id="destroyed"),
        pytest.param("end_window_thread", id="thread-ended"),  # Wine answers its messages with 5
    ],
)
def test_a_window_that_goes_away_while_it_paints_is_error_1400_not_a_black_picture(desk, window, how):
    desk.set_message_delay(window, 1.0)  # painting takes the window's thread a second
    done = threading.Event()

    def go_away_while_painting():
        while not done.is_set():
            if desk.calls("PrintWindow"):
                getattr(desk, how)(window)
                return
            time.sleep(0.001)

    watcher = threading.Thread(target=go_away_while_painting, daemon=True)
    watcher.start()
    try:
        with pytest.raises(deskwand.error) as caught:
            Win32(window).capture(RECT)
    finally:
        done.set()
        watcher.join(5)
    assert (caught.value.winerror, caught.value.funcname) == (1400, "PrintWindow")
    assert_released(desk)


def test_image_decoding_failure_releases_everything(desk, window, monkeypatch):
    class Broken:
        @staticmethod
        def frombuffer(*args):
            raise RuntimeError("decoder exploded")

    monkeypatch.setattr(deskwand, "Image", Broken)
    with pytest.raises(RuntimeError, match="decoder exploded"):
        Win32(window).capture(RECT)
    assert_released(desk)


def test_bad_window_handle(desk):
    with pytest.raises(deskwand.error) as caught:
        Win32(0x4242).capture(RECT)
    assert caught.value.winerror == 1400
    assert_released(desk)


def test_frombuffer_called_as_documented(desk, window, monkeypatch):
    seen = []

    class Spy:
        @staticmethod
        def frombuffer(*args):
            seen.append(args)
            return Image.frombuffer(*args)

    monkeypatch.setattr(deskwand, "Image", Spy)
    Win32(window).capture(RECT)
    ((mode, size, data, decoder, raw_mode, stride, orientation),) = seen
    # The bits arrive as a read-only bytes-like view of the bitmap, not a copy.
    view = memoryview(data)
    assert (mode, size, view.nbytes, view.readonly, decoder, raw_mode, stride, orientation) == (
        "RGB",
        (64, 48),
        64 * 48 * 4,
        True,
        "raw",
        "BGRX",
        0,
        1,
    )


@pytest.mark.parametrize(
    "rect",
    [
        pytest.param((300, 200, 300, 200), id="0x0"),
        pytest.param((300, 200, 400, 200), id="100x0"),
    ],
)
def test_a_window_without_area_gives_the_box_all_black(desk, rect):
    # Windows answers a bitmap of no size with a 1x1 monochrome one, whose bits make no RGB
    # picture: such a window is not asked to paint, and the box is all outside it.
    hwnd = desk.create_window(rect=rect)
    desk.clear_events()
    im = Win32(hwnd).capture((290, 190, 310, 205))
    assert (im.mode, im.size) == ("RGB", (20, 15))
    assert im.getextrema() == ((0, 0), (0, 0), (0, 0))
    assert desk.calls() == []  # no device context, bitmap or PrintWindow
    with pytest.raises(ValueError, match="not enough values to unpack"):
        Win32(hwnd).capture((1, 2, 3))
