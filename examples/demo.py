"""deskwand demo: every subsystem on the simulated desktop, the overlay on the real Tk display.

Run through `bash scripts/demo`, which sets up a virtual environment and a virtual X display.
"""

import argparse
import os
import sys
import time

import deskwand
from deskwand import simulated as desk


def step(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)


def show_overlay():
    step("overlay: starting the click-through Tk overlay on its own GUI thread")
    ov = deskwand.get_overlay()
    rect = ov.add_rect(200, 150, 700, 450)
    ov.add_circle(1000, 300, 120)
    ov.add_point(450, 300, 10, fill="red")
    label = ov.add_rect(900, 600, 1500, 800, outline="blue", width=6)
    label.set_fill_color("lightblue")
    blinking = ov.add_rect(1200, 120, 1400, 220, outline="magenta")
    blinking.start_blink(1000)
    rect.set_outline_color("red")
    return ov


def save_screenshot(screenshot):
    time.sleep(0.3)  # let Tk redraw; the blinking shape and the marker first hide later
    try:
        from PIL import ImageGrab

        image = ImageGrab.grab(xdisplay=os.environ.get("DISPLAY"))
        image.save(screenshot)
        step(f"overlay: screenshot of the virtual screen saved to {screenshot}")
    except Exception as exc:  # a display without screen grabbing still runs the demo
        step(f"overlay: could not take a screenshot ({exc})")


def drive_window():
    step("simulated desktop: an 800x600 'Untitled - Notepad' window at (100, 100) with an edit control")
    frame = desk.create_window((100, 100, 900, 700), text="Untitled - Notepad", class_name="Notepad")
    desk.create_window((108, 131, 892, 692), parent=frame, text="", class_name="Edit", client_offset=(2, 2))
    win = deskwand.find_window("Untitled - Notepad")
    step(
        f"find_window: {win.class_name()} window {win.hwnd:#x} at {win.rect()}, "
        f"children {[c.class_name() for c in win.children()]}"
    )
    edit = win.child_at(300, 200)
    hwnd = edit.hwnd
    step(f"child_at(300, 200): the {edit.class_name()} control takes the clicks and the typing")
    win = edit  # from here on the edit control is the target
    win.click(300, 200)
    win.hover(310, 210)
    win.click_by_bbox((200, 150, 400, 250), pos="rightbottom", xbias=-5, ybias=-5)
    win.scroll_wheel((100, 100, 900, 700), delta=-120)
    taken = [m for m in desk.messages_taken(hwnd) if 0x200 <= m[0] <= 0x20E]  # WM_MOUSEMOVE .. WM_MOUSEWHEEL
    step(f"window: {len(taken)} mouse messages delivered, cursor still at {desk.cursor()}")

    step("keyboard: typing 'héllo 🙂' and a line break (a WM_CHAR each, the line break as Enter)")
    win.input("héllo 🙂\n", delay=0.001)
    step(f"keyboard: window text is now {desk.window_text(hwnd)!r}")
    deskwand.SetClipboardText("copied by deskwand")
    win.shortcut_paste()
    step(f"clipboard: pasted, window text is now {desk.window_text(hwnd)!r}")

    desk.set_pixels(hwnd, (30, 120, 200))
    image = win.capture((150, 150, 350, 300))
    step(f"capture: {image.size[0]}x{image.size[1]} image, centre pixel {image.getpixel((100, 75))}")
    return hwnd


def find_picture(ov):
    """Finds a button by its picture in a covered window's own pixels and outlines it."""
    from PIL import Image, ImageDraw

    step("find by picture: a 'Save' button drawn in a 600x400 window at (1250, 400), then covered")
    picture = Image.new("RGB", (600, 400), (245, 245, 245))
    draw = ImageDraw.Draw(picture)
    for y in range(20, 380, 22):  # lines of text-like marks
        for x in range(20, 560, 14):
            draw.rectangle((x, y, x + 8, y + 6 + (x * 7 + y) % 5), fill=(40, 40, 40))
    draw.rectangle((430, 330, 560, 370), fill=(225, 230, 240), outline=(0, 120, 215), width=2)
    draw.text((472, 343), "Save", fill=(0, 0, 0))
    hwnd = desk.create_window((1250, 400, 1850, 800), text="Report - Editor", class_name="Editor")
    desk.set_pixels(hwnd, picture.convert("RGBX").tobytes("raw", "BGRX"))
    needle = picture.crop((430, 330, 561, 371))  # as `deskwand grab HWND --rect ...` would cut it
    desk.create_window((1200, 350, 1900, 900), text="In front", color=(90, 90, 90))
    start = time.perf_counter()
    match = deskwand.Win32(hwnd).find_image_one(needle)
    took = (time.perf_counter() - start) * 1e3
    step(f"find by picture: {match} in {took:.1f} ms, though another window covers it")
    ov.add_rect(*match.rect, outline="lime", width=4)
    deskwand.Win32(hwnd).click_by_bbox(match.rect)
    lparam = [m for m in desk.messages_taken(hwnd) if m[0] == 0x201][-1][2]  # the WM_LBUTTONDOWN taken
    point = (lparam & 0xFFFF, lparam >> 16)
    step(f"find by picture: click_by_bbox(match.rect) sent the button to client point {point}")


def show_snippet(edit_hwnd):
    frame = deskwand.win32gui.GetParent(edit_hwnd)
    step("spy: `deskwand snippet` prints the Python line that finds the demo's own window, and its edit control")
    deskwand.main(["snippet", hex(frame)])
    deskwand.main(["snippet", hex(edit_hwnd)])


class _Rect:
    def __init__(self, left, top, right, bottom):
        self.left, self.top, self.right, self.bottom = left, top, right, bottom

    def height(self):
        return self.bottom - self.top

    def ycenter(self):
        return (self.top + self.bottom) // 2


class _Element:
    def __init__(self, rect):
        self.BoundingRectangle = rect

    def Exists(self, _timeout):
        return True


class _ScrollingWindow(_Element):
    """A window whose wheel moves one element 120 pixels a notch."""

    def __init__(self, rect, element):
        super().__init__(rect)
        self.element = element

    def _move(self, dy):
        r = self.element.BoundingRectangle
        self.element.BoundingRectangle = _Rect(r.left, r.top + dy, r.right, r.bottom + dy)

    def WheelUp(self):
        self._move(120)

    def WheelDown(self):
        self._move(-120)


def describe_element():
    element = _Element(_Rect(-20, 900, 200, 960))
    window = _ScrollingWindow(_Rect(0, 0, 800, 600), element)
    step(f"geometry: {deskwand.GetElementPositionDescription(window, element)}")
    deskwand.RollIntoView(window, element)
    step(f"geometry: after RollIntoView: {deskwand.GetElementPositionDescription(window, element)}")


def search_elements():
    """Controls without window handles: a toolbar and a scrolling list served as UI Automation elements."""
    win = desk.create_window(
        (1000, 100, 1600, 700), text="Files - Browser", class_name="Chrome_WidgetWin_1", process_id=5150
    )
    bar = desk.add_element(win, control_type="ToolBar", name="Tools", rect=(1000, 130, 1600, 160))
    desk.add_element(bar, control_type="Button", name="Reload", automation_id="reload", rect=(1000, 130, 1040, 160))
    files = desk.add_element(win, control_type="List", name="Files", rect=(1000, 200, 1600, 400))
    for i in range(200):
        desk.add_element(
            files, control_type="ListItem", name=f"report-{i:03}.pdf", rect=(1000, 200 + 25 * i, 1600, 225 + 25 * i)
        )
    page = deskwand.find_window(title_re=".* - Browser").element()
    before = desk.element_requests()
    items = page.find_all(control_type="ListItem", visible_only=False)
    step(f"elements: find_all found {len(items)} list items in {desk.element_requests() - before} request")
    page.find(automation_id="reload").invoke()
    step(f"elements: Reload invoked through its Invoke pattern: {desk.calls('Invoke')[-1]}")
    listing = page.find(name="Files")
    target = listing.find(name="report-030.pdf", visible_only=False)
    step(f"elements: {target.name} is at first: {deskwand.GetElementPositionDescription(listing, target)}")
    deskwand.RollIntoView(listing, target)
    step(f"elements: after RollIntoView: {deskwand.GetElementPositionDescription(listing, target)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--screenshot", default="demo.png", help="where to save the screen picture")
    args = parser.parse_args()
    desk.reset()
    ov = show_overlay()
    hwnd = drive_window()
    show_snippet(hwnd)
    find_picture(ov)
    step("debug marker: with kestrel4_DEVELOP set, a click flashes a red dot where it lands")
    os.environ["kestrel4_DEVELOP"] = "1"
    deskwand.Win32(hwnd).click(300, 200)
    del os.environ["kestrel4_DEVELOP"]
    save_screenshot(args.screenshot)
    describe_element()
    search_elements()
    ov.close()
    step("done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
