"""The overlay on win32 Tk with the native backend: frame and styles through the Windows API, pixels on the screen."""

import os
import tempfile
import time

import pytest
from PIL import ImageGrab

import deskwand
from native_helpers import exstyle, user32

WS_EX_TOPMOST, WS_EX_TRANSPARENT, WS_EX_LAYERED = 0x8, 0x20, 0x80000


def on_gui(ov, fn):
    return ov._call(fn, need_result=True)


def settled(ov):
    on_gui(ov, lambda: None)  # the queue runs in order: what was posted before has run


def test_styles_are_on_the_frame_around_tks_window(overlay):
    client = on_gui(overlay, overlay._root.winfo_id)
    assert overlay._hwnd and overlay._hwnd != client
    assert user32.GetParent(client) == overlay._hwnd
    assert on_gui(overlay, lambda: int(overlay._root.wm_frame(), 16)) == overlay._hwnd
    assert (
        exstyle(overlay._hwnd) & (WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_LAYERED)
        == WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_LAYERED
    )


@pytest.mark.parametrize(
    "options, expected",
    [
        pytest.param({"click_through": False}, WS_EX_TOPMOST | WS_EX_LAYERED, id="not-click-through"),
        pytest.param({"topmost": False}, WS_EX_TRANSPARENT | WS_EX_LAYERED, id="not-topmost"),
    ],
)
def test_options_show_in_the_frames_styles(options, expected):
    ov = deskwand.Overlay(**options).start()
    try:
        assert exstyle(ov._hwnd) & (WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_LAYERED) == expected
    finally:
        ov.close()
        ov._thread.join(10)


def test_set_click_through_toggles_the_frames_style(overlay):
    overlay.set_click_through(False)
    settled(overlay)
    assert exstyle(overlay._hwnd) & (WS_EX_TRANSPARENT | WS_EX_LAYERED) == WS_EX_LAYERED
    overlay.set_click_through(True)
    settled(overlay)
    assert exstyle(overlay._hwnd) & (WS_EX_TRANSPARENT | WS_EX_LAYERED) == WS_EX_TRANSPARENT | WS_EX_LAYERED


def test_a_real_click_passes_through_only_while_click_through(overlay, foreign_window):
    target = foreign_window()
    x, y = target.client_to_screen(60, 50)
    win = deskwand.Win32(target.hwnd)
    win.click(x, y, move=True)
    assert target.wait_for(lambda r: any(m["msg"] == "WM_LBUTTONUP" for m in r))
    assert (target.messages("WM_LBUTTONDOWN")[0]["x"], target.messages("WM_LBUTTONDOWN")[0]["y"]) == (60, 50)

    overlay.set_click_through(False)
    settled(overlay)
    target.reports.clear()
    win.click(x, y, move=True)
    target.settle(0.5)
    assert target.messages("WM_LBUTTONDOWN", "WM_LBUTTONUP") == []


def grab(box):
    return ImageGrab.grab(bbox=box, all_screens=True).convert("RGB")


def screen_shows(expected, timeout=5.0):
    """Grabs the screen until every {point: colour} of `expected` shows (Wine composes the layered
    window a moment after Tk drew); returns the colours seen at the points in the last grab."""
    deadline = time.monotonic() + timeout
    while True:
        shot = grab((0, 0, 1000, 900))
        seen = {point: shot.getpixel(point) for point in expected}
        if seen == expected or time.monotonic() > deadline:
            return seen
        time.sleep(0.1)


def test_shapes_show_over_a_see_through_background(foreign_window):
    # The target first: Wine without a window manager stacks a window mapped later above the
    # overlay on the X screen, topmost or not.
    target = foreign_window(rect=(100, 100, 700, 600), colour=(200, 30, 30))
    under = target.client_to_screen(200, 200)
    overlay = deskwand.Overlay().start()
    try:
        rect = overlay.add_rect(under[0], under[1], under[0] + 80, under[1] + 60, outline="blue", width=4, fill="blue")
        circle = overlay.add_circle(under[0] + 300, under[1] + 100, 30, outline="lime", width=6, fill="lime")
        rect_inside = (under[0] + 40, under[1] + 30)
        circle_centre = (under[0] + 300, under[1] + 100)
        background = (under[0] + 150, under[1] + 20)
        # The shapes show; everywhere else the white background is see-through: the window below shows.
        expected = {rect_inside: (0, 0, 255), circle_centre: (0, 255, 0), background: (200, 30, 30)}
        assert screen_shows(expected) == expected
        rect.remove()
        circle.remove()
        gone = {rect_inside: (200, 30, 30), circle_centre: (200, 30, 30)}
        assert screen_shows(gone) == gone
    finally:
        overlay.close()
        overlay._thread.join(10)


def test_shapes_rise_above_a_window_mapped_and_activated_later(foreign_window):
    overlay = deskwand.Overlay().start()
    try:
        rect = overlay.add_rect(300, 300, 400, 400, outline="blue", width=4, fill="blue")
        assert screen_shows({(350, 350): (0, 0, 255)}) == {(350, 350): (0, 0, 255)}
        # Another process's window, mapped after the overlay over the shape and then activated:
        # on the X screen it first covers the overlay; the overlay's timer raises it back.
        target = foreign_window(rect=(200, 200, 700, 600), colour=(200, 30, 30))
        target.make_foreground()
        deskwand.Win32(target.hwnd).activate()
        expected = {(350, 350): (0, 0, 255), target.client_to_screen(20, 20): (200, 30, 30)}
        assert screen_shows(expected) == expected
        assert exstyle(overlay._hwnd) & WS_EX_TOPMOST
        assert user32.GetForegroundWindow() == target.hwnd  # raised without taking activation
        rect.remove()
    finally:
        overlay.close()
        overlay._thread.join(10)


def test_the_debug_marker_shows_above_the_clicked_window(foreign_window, monkeypatch):
    # The marker's overlay is up before the window it marks, which is then mapped over it on
    # the X screen and brought forward again by the click's activation.
    deskwand.get_overlay()
    target = foreign_window(rect=(200, 200, 700, 600), colour=(200, 30, 30))
    monkeypatch.setenv("kestrel4_DEVELOP", "1")
    # The marker stays instead of flashing, so the grab does not race its blinking.
    monkeypatch.setattr(deskwand._ShapeBase, "flash", lambda self, *args, **kwargs: None)
    x, y = target.client_to_screen(150, 120)
    try:
        deskwand.Win32(target.hwnd).click(x, y, activate=True)
        assert target.wait_for(lambda r: any(m["msg"] == "WM_LBUTTONUP" for m in r))
        assert screen_shows({(x, y): (255, 0, 0)}) == {(x, y): (255, 0, 0)}
    finally:
        deskwand._OverlaySingleton.close()


def test_the_gui_threads_end_closes_no_handle_of_the_process():
    # As pytest's output capture does: a file's handle made the standard error handle while the
    # GUI thread starts (the C runtime's dup2 sets the standard handle), then swapped out again,
    # which closes it; new files take its number. Tcl on Windows used to wrap the standard
    # handles on the GUI thread and close the wrapped one when the thread ended: one of these
    # files then lost its handle.
    saved = os.dup(2)
    capture = tempfile.TemporaryFile()
    files = []
    try:
        os.dup2(capture.fileno(), 2)
        overlay = deskwand.Overlay().start()
        os.dup2(saved, 2)
        files = [tempfile.TemporaryFile() for _ in range(20)]
        overlay.close()
        overlay._thread.join(10)
        for f in files:
            f.write(b"still open")
            f.flush()
    finally:
        os.dup2(saved, 2)
        os.close(saved)
        for f in [capture, *files]:
            f.close()


def test_line_and_text_show_over_a_see_through_background(foreign_window):
    target = foreign_window(rect=(100, 100, 700, 600), colour=(200, 30, 30))
    under = target.client_to_screen(100, 100)
    overlay = deskwand.Overlay().start()
    try:
        line = overlay.add_line(under[0], under[1], under[0] + 200, under[1], color="blue", width=5, arrow=True)
        label = overlay.add_text(under[0], under[1] + 100, "Next: Save", color="black", background="yellow")
        box = on_gui(overlay, lambda: overlay._canvas.bbox(label._id))  # the backdrop's extent
        on_line = (under[0] + 100, under[1])
        on_backdrop = (box[0] + 1, box[1] + 1)
        beside = (under[0] + 100, under[1] + 40)
        expected = {on_line: (0, 0, 255), on_backdrop: (255, 255, 0), beside: (200, 30, 30)}
        assert screen_shows(expected) == expected
        shot = grab(box)
        assert (0, 0, 0) in {colour for _, colour in shot.getcolors(maxcolors=shot.width * shot.height)}
        line.set_color("lime")
        label.remove()
        changed = {on_line: (0, 255, 0), on_backdrop: (200, 30, 30)}
        assert screen_shows(changed) == changed
    finally:
        overlay.close()
        overlay._thread.join(10)
