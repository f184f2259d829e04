"""Finding a picture on the native backend: a Tk window of this process, found in its own picture
(covered or not) and on the screen, and Wine's notepad and regedit found through a screen grab."""

import base64
import gc
import io
import threading
import time

import pytest
from PIL import Image, ImageDraw

import deskwand
from native_helpers import START_TIMEOUT, bring_to_front, under_wine
from wine_apps import wait_for


def detailed_picture(width=180, height=100):
    """A picture with edges, colours and text: one place on the screen looks like it."""
    im = Image.new("RGB", (width, height), (236, 236, 236))
    draw = ImageDraw.Draw(im)
    for i in range(0, width - 10, 11):
        top = (i * 7) % (height - 12)
        draw.rectangle((i, top, i + 7, top + 11), fill=((i * 37) % 256, (i * 91) % 256, (i * 53) % 256))
    draw.ellipse((20, 20, 80, 70), outline=(0, 0, 0), width=3)
    draw.text((90, 60), "deskwand", fill=(0, 0, 130))
    return im


class TkPicture:
    """A Tk window of this process, on a thread of its own, showing `image` at (x, y) on the screen."""

    def __init__(self, image, x, y):
        self._stop = threading.Event()
        ready = threading.Event()
        self.failure = None

        def run():
            import tkinter as tk

            try:
                root = tk.Tk()
                root.geometry(f"+{x}+{y}")
                png = io.BytesIO()
                image.save(png, "PNG")
                photo = tk.PhotoImage(master=root, data=base64.b64encode(png.getvalue()).decode("ascii"))
                label = tk.Label(root, image=photo, borderwidth=0, highlightthickness=0)
                label.pack()
                root.update()
                self.hwnd = int(root.wm_frame(), 16)
                self.origin = (label.winfo_rootx(), label.winfo_rooty())

                def poll():
                    if self._stop.is_set():
                        root.destroy()
                    else:
                        root.after(50, poll)

                root.after(50, poll)
                ready.set()
                root.mainloop()
            except BaseException as exc:  # reported to the test by the waiting constructor
                self.failure = exc
                ready.set()
            finally:
                # Tcl objects must go on the thread of their interpreter, not later in another
                # thread's garbage collection (Tcl aborts the process then).
                photo = label = root = poll = None
                gc.collect()

        self._thread = threading.Thread(target=run, name="TkPicture", daemon=True)
        self._thread.start()
        assert ready.wait(START_TIMEOUT), "the Tk window did not come up"
        if self.failure is not None:
            raise self.failure

    def close(self):
        self._stop.set()
        self._thread.join(10)


@pytest.fixture
def tk_picture():
    made = []

    def make(image, x=260, y=220):
        window = TkPicture(image, x, y)
        made.append(window)
        return window

    yield make
    for window in made:
        window.close()


@pytest.fixture
def shown_picture(tk_picture):
    """A Tk window showing a detailed picture, in front; a needle cut from it and where it lies."""
    picture = detailed_picture()
    window = tk_picture(picture)
    ox, oy = window.origin
    bring_to_front(window.hwnd)
    return window, picture.crop((15, 10, 115, 75)), (ox + 15, oy + 10, ox + 115, oy + 75)


def test_a_tk_window_is_found_on_the_screen_until_covered(shown_picture, foreign_window):
    window, needle, where = shown_picture
    on_screen = wait_for(lambda: deskwand.find_image(needle), what="the picture on the screen")
    assert [m.rect for m in on_screen] == [where] and on_screen[0].score > 0.99
    assert deskwand.find_image_one(needle, confidence=1.0).rect == where
    # Another process's window over it: the screen no longer shows it.
    cover = foreign_window(rect=(where[0] - 60, where[1] - 60, where[2] + 200, where[3] + 150), colour=(20, 20, 160))
    bring_to_front(cover.hwnd)
    wait_for(lambda: not deskwand.find_image(needle), what="the cover hiding the picture on the screen")


@pytest.mark.xfail(
    under_wine(),
    strict=True,
    reason="Wine: PrintWindow leaves the bitmap of a Tk window black (frame and client alike), so "
    "its own picture holds nothing to find",
)
def test_a_covered_tk_window_is_found_in_its_own_picture(shown_picture, foreign_window):
    window, needle, where = shown_picture
    cover = foreign_window(rect=(where[0] - 60, where[1] - 60, where[2] + 200, where[3] + 150), colour=(20, 20, 160))
    bring_to_front(cover.hwnd)
    own = deskwand.Win32(window.hwnd).find_image_one(needle)
    assert own.rect == where and own.score > 0.99


def settled_grab(box):
    """The screen's picture of `box` once two grabs 0.3 s apart agree (the window has finished
    drawing itself and its activation), else None."""
    first = deskwand.grab_screen(box)
    time.sleep(0.3)
    return first if first.tobytes() == deskwand.grab_screen(box).tobytes() else None


@pytest.mark.parametrize(
    "command, class_name", [("notepad.exe", "Notepad"), ("regedit.exe", "RegEdit_RegEdit")], ids=["notepad", "regedit"]
)
def test_a_wine_application_is_found_on_the_screen(wine_app, command, class_name):
    app = wine_app(command, class_name)
    bring_to_front(app.window.hwnd)
    left, top, right, bottom = app.window.rect()
    # The frame's top-left corner: title bar and menu, where no caret blinks.
    box = (left, top, min(right, left + 220), min(bottom, top + 56))
    needle = wait_for(lambda: settled_grab(box), what="the window's corner to settle on the screen")
    match = deskwand.wait_image(needle, timeout=10)
    assert match.rect == box and match.score > 0.99
    assert deskwand.find_image_one(needle, grayscale=True, region=(left - 50, top - 50, right, bottom)).rect == box
    # The very pixels: the title bar alone (the edit area below the menu has a blinking caret).
    title = needle.crop((0, 0, needle.width, 18))
    assert deskwand.find_image_one(title, confidence=1.0).rect == (box[0], box[1], box[2], box[1] + 18)
