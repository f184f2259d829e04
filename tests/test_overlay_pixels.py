"""Drawing lands on screen where asked: pixels of the virtual X display read back with Pillow."""

import os
import sys

import pytest
from PIL import ImageGrab

from helpers import on_gui, settle, wait_until

RED, YELLOW, CYAN, WHITE, BLACK = (255, 0, 0), (255, 255, 0), (0, 255, 255), (255, 255, 255), (0, 0, 0)
WIN32 = sys.platform == "win32"
# X11 shows the overlay's white background; on Windows it is see-through ("-transparentcolor"),
# so the screen beneath shows: under Wine on Xvfb that is the bare, black X root.
BACKGROUND = (0, 0, 0) if WIN32 else WHITE


def screen(ov):
    """The screen once Tk has drawn everything queued so far."""
    settle(ov)
    on_gui(ov, lambda: ov._root.update())
    if WIN32:  # Pillow's Windows build grabs through GDI and has no X11 support
        return ImageGrab.grab().convert("RGB")
    return ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB")


def colours(image):
    return {colour for _, colour in image.getcolors(maxcolors=image.width * image.height)}


def test_shapes_appear_where_asked_and_leave_when_hidden_or_removed(ov):
    rect = ov.add_rect(100, 100, 300, 200, width=4)
    point = ov.add_point(600, 400, 6, fill="yellow")
    shot = screen(ov)
    assert shot.getpixel((101, 150)) == RED and shot.getpixel((200, 101)) == RED  # outline at the corners given
    assert shot.getpixel((200, 150)) == BACKGROUND  # hollow
    assert shot.getpixel((600, 400)) == YELLOW and shot.getpixel((620, 400)) == BACKGROUND

    rect.set_outline_color("cyan")
    point.hide()
    shot = screen(ov)
    assert shot.getpixel((101, 150)) == CYAN and shot.getpixel((600, 400)) == BACKGROUND

    rect.remove()
    point.show()
    shot = screen(ov)
    assert shot.getpixel((101, 150)) == BACKGROUND and shot.getpixel((600, 400)) == YELLOW


def test_flashed_away_shape_is_gone(ov):
    rect = ov.add_rect(400, 500, 500, 600, width=6)
    assert screen(ov).getpixel((402, 550)) == RED
    rect.flash(times=2, interval_sec=0.01)
    assert wait_until(lambda: on_gui(ov, lambda: ov._canvas.find_all()) == ())
    assert screen(ov).getpixel((402, 550)) == BACKGROUND


def test_line_arrow_and_text_label_appear_where_asked(ov):
    arrow = ov.add_line(100, 700, 300, 700, arrow=True)
    plain = ov.add_line(100, 600, 300, 600)
    label = ov.add_text(400, 650, "Next: Save")
    shot = screen(ov)
    assert shot.getpixel((200, 700)) == RED and shot.getpixel((200, 703)) == BACKGROUND  # 3 px wide
    # The arrowhead at the end is wider than the line; without the arrow nothing is drawn there.
    assert shot.getpixel((292, 703)) == RED and shot.getpixel((292, 697)) == RED
    assert shot.getpixel((292, 603)) == BACKGROUND
    # The label: black text on a yellow backdrop reaching 4 px beyond the text.
    text_box = on_gui(ov, lambda: ov._canvas.bbox(f"{label._id}&&!deskwand.backdrop"))
    assert shot.getpixel((text_box[0] - 3, text_box[1] - 3)) == YELLOW
    assert shot.getpixel((text_box[0] - 6, text_box[1] - 6)) == BACKGROUND
    assert BLACK in colours(shot.crop(text_box))

    arrow.set_color("cyan")
    plain.remove()
    label.remove()
    shot = screen(ov)
    assert shot.getpixel((200, 700)) == CYAN and shot.getpixel((292, 703)) == CYAN
    assert shot.getpixel((200, 600)) == BACKGROUND
    assert shot.getpixel((text_box[0] - 3, text_box[1] - 3)) == BACKGROUND
    assert colours(shot.crop(text_box)) == {BACKGROUND}


@pytest.mark.skipif(not WIN32, reason='only Tk on Windows has "-transparentcolor"')
def test_background_is_see_through_on_windows(ov):
    ov.add_rect(100, 100, 300, 200, width=4)
    assert on_gui(ov, lambda: ov._root.wm_attributes("-transparentcolor")) == ov._canvas["bg"] == "white"
    shot = screen(ov)
    assert shot.getpixel((101, 150)) == RED
    assert shot.getpixel((200, 150)) != WHITE and shot.getpixel((5, 5)) != WHITE
