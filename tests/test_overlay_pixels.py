"""Drawing lands on screen where asked: pixels of the virtual X display read back with Pillow."""
import os

import pytest
from PIL import ImageGrab

from overlay_helpers import make_overlay, on_gui, ov, settle, wait_until  # noqa: F401

RED, YELLOW, CYAN, WHITE = (255, 0, 0), (255, 255, 0), (0, 255, 255), (255, 255, 255)


def screen(ov):
    """The screen once Tk has drawn everything queued so far (X11 shows the white background)."""
    settle(ov)
    on_gui(ov, lambda: ov._root.update())
    return ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB")


def test_shapes_appear_where_asked_and_leave_when_hidden_or_removed(ov):
    rect = ov.add_rect(100, 100, 300, 200, width=4)
    point = ov.add_point(600, 400, 6, fill="yellow")
    shot = screen(ov)
    assert shot.getpixel((101, 150)) == RED and shot.getpixel((200, 101)) == RED  # outline at the corners given
    assert shot.getpixel((200, 150)) == WHITE  # hollow
    assert shot.getpixel((600, 400)) == YELLOW and shot.getpixel((620, 400)) == WHITE

    rect.set_outline_color("cyan")
    point.hide()
    shot = screen(ov)
    assert shot.getpixel((101, 150)) == CYAN and shot.getpixel((600, 400)) == WHITE

    rect.remove()
    point.show()
    shot = screen(ov)
    assert shot.getpixel((101, 150)) == WHITE and shot.getpixel((600, 400)) == YELLOW


def test_flashed_away_shape_is_gone(ov):
    rect = ov.add_rect(400, 500, 500, 600, width=6)
    assert screen(ov).getpixel((402, 550)) == RED
    rect.flash(times=2, interval_sec=0.01)
    assert wait_until(lambda: on_gui(ov, lambda: ov._canvas.find_all()) == ())
    assert screen(ov).getpixel((402, 550)) == WHITE
