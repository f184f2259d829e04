"""Uses the whole public surface of deskwand with full types; checked with `mypy --strict`.

It runs on the simulated desktop (any OS). The overlay part runs only where there is a display
(Windows, or an X display on Linux); everything else runs anywhere:

    python examples/typed_usage.py
"""

from __future__ import annotations

import io
import os
import re
import sys
import time

from PIL import Image

import deskwand
from deskwand import simulated as desk


class Box:
    """A screen rectangle as UI Automation elements report it."""

    def __init__(self, left: int, top: int, right: int, bottom: int) -> None:
        self.left, self.top, self.right, self.bottom = left, top, right, bottom

    def height(self) -> int:
        return self.bottom - self.top

    def ycenter(self) -> int:
        return (self.top + self.bottom) // 2


class Pane:
    """A scrollable window element whose wheel moves one child element."""

    def __init__(self, rect: Box, child: Item) -> None:
        self.rect, self.child = rect, child

    @property
    def BoundingRectangle(self) -> Box:
        return self.rect

    def WheelUp(self) -> None:
        self.child.shift(+40)

    def WheelDown(self) -> None:
        self.child.shift(-40)


class Item:
    """An element inside the pane."""

    def __init__(self, rect: Box) -> None:
        self.rect = rect

    @property
    def BoundingRectangle(self) -> Box:
        return self.rect

    def Exists(self, timeout: float = 0) -> bool:
        return True

    def shift(self, dy: int) -> None:
        self.rect = Box(self.rect.left, self.rect.top + dy, self.rect.right, self.rect.bottom + dy)


def window_input() -> None:
    desk.use()
    desk.reset()
    desk.set_monitors([(0, 0, 1920, 1080), (-1280, 0, 1280, 1024)])
    hwnd: int = desk.create_window((100, 100, 900, 700), client_offset=(8, 31), text="notes")
    desk.set_pixels(hwnd, (30, 120, 200))

    win = deskwand.Win32(hwnd)
    win.activate()
    win.click(300, 200)
    win.click(300, 200, button="right", activate=False, move=False)
    win.double_click(310, 210)
    win.hover(320, 220)
    win.hover_by_bbox((200, 200, 400, 300), pos="top", xbias=2, ybias=-2)
    win.click_by_bbox((200, 200, 400, 300), pos="left", button="mid", double_click=False)
    win.scroll_wheel((200, 200, 400, 300), delta=-120, use_safe_coord=True)
    win.send_keys_shortcut("{CTRL}{A}")
    win.shortcut_select_all()
    win.shortcut_copy()
    win.shortcut_search()
    ok: bool = deskwand.SetClipboardText("pasted ")
    win.shortcut_paste()
    win.input("héllo 🙂", delay=0)
    image: Image.Image = win.capture((200, 200, 400, 300))
    print("clipboard set:", ok, "| window text:", repr(desk.window_text(hwnd)), "| capture:", image.size)

    info = desk.window_info(hwnd)
    sent = desk.calls("SendMessage", "SendMessageTimeout")
    stamps = [stamp for stamp, _name, _args in desk.events()]
    print(f"{len(sent)} messages sent, {len(stamps)} calls recorded, window rect {info['rect']}")
    print("cursor", desk.cursor(), "keys down", desk.keys_down(), "clipboard", repr(desk.clipboard_text()))
    print("monitors", desk.monitors(), "virtual screen", deskwand._get_screen_rect(True))
    print("live DCs", desk.live_dcs(), "bitmaps", desk.live_bitmaps(), "backend", desk.backend())

    desk.hold_clipboard(True)
    refused: bool = deskwand.SetClipboardText("not now")
    desk.hold_clipboard(False)
    desk.fail_next("GetWindowRect", error=1400)
    try:
        win.capture((200, 200, 400, 300))
    except deskwand.error as exc:
        code: int = exc.winerror
        print(f"capture refused as expected: {exc.funcname} -> {code}; clipboard while held: {refused}")
    desk.set_message_delay(hwnd, 0.0)
    desk.clear_events()
    desk.destroy_window(hwnd)
    print("windows left:", desk.z_order(), "DPI aware:", desk.is_dpi_aware())


def finding_windows() -> None:
    desk.reset()
    frame: int = desk.create_window((100, 100, 600, 500), text="Options", class_name="#32770", process_id=4242)
    desk.create_window((130, 150, 230, 180), parent=frame, text="OK", class_name="Button", client_offset=(0, 0))
    found: list[deskwand.Win32] = deskwand.find_windows(class_name="#32770", process_id=4242, visible_only=True)
    win: deskwand.Win32 = deskwand.find_window("Options")
    waited: deskwand.Win32 = deskwand.wait_window(title_re=re.compile(r"Opt\w+"), timeout=1.0)
    title: str = win.title()
    pid: int = win.process_id()
    left, top, right, bottom = win.rect()
    buttons: list[deskwand.Win32] = win.children(class_name="Button")
    under: deskwand.Win32 = win.child_at(180, 165)
    print(
        f"{len(found)} found; {title!r} of {win.class_name()} in process {pid} at {(left, top, right, bottom)}; "
        f"{len(buttons)} button(s); child at (180, 165) is {under.title()!r}; waited for {waited.hwnd:#x}"
    )
    try:
        deskwand.find_window("Missing", title_re=".*")
    except deskwand.WindowNotFoundError as exc:
        print("not found:", exc)
    except deskwand.AmbiguousWindowError as exc:
        print("ambiguous:", exc)


def key_tables() -> None:
    names: list[str] = deskwand.GlobalKeyNames
    enter: int = deskwand.Keys.VK_RETURN
    a: int = deskwand.CharacterCodes["a"]
    ctrl: int = deskwand.SpecialKeyNames["CTRL"]
    print(f"{len(names)} key names; VK_RETURN={enter} 'a'={a} CTRL={ctrl}")
    flags = deskwand.WS_EX_LAYERED | deskwand.WS_EX_TRANSPARENT
    metrics = (
        deskwand.SM_CXSCREEN,
        deskwand.SM_CYSCREEN,
        deskwand.SM_XVIRTUALSCREEN,
        deskwand.SM_YVIRTUALSCREEN,
        deskwand.SM_CXVIRTUALSCREEN,
        deskwand.SM_CYVIRTUALSCREEN,
    )
    print(f"GWL_EXSTYLE={deskwand.GWL_EXSTYLE} overlay styles={flags:#x} metrics={metrics}")
    lparam: int = deskwand.win32api.MAKELONG(192, 69)
    print("MAKELONG(192, 69) =", lparam, "WM_CHAR =", deskwand.win32con.WM_CHAR)


def element_geometry() -> None:
    item = Item(Box(50, 900, 250, 940))
    pane = Pane(Box(0, 0, 800, 600), item)
    relations: dict[str, bool] = deskwand.CheckElementPosition(pane, item, bias=0)
    inside: bool = deskwand.IsElementInWindow(pane, item)
    text: str = deskwand.GetElementPositionDescription(pane, item, bias=5)
    print(f"{sum(relations.values())} relations hold; inside={inside}; {text}")
    deskwand.RollIntoView(pane, item, equal=True, bias=10)
    print("after RollIntoView:", deskwand.GetElementPositionDescription(pane, item))


def overlay() -> None:
    ov: deskwand.Overlay = deskwand.get_overlay(click_through=True)
    rect: deskwand.Rect = ov.add_rect(100, 100, 400, 300, outline="red", width=3)
    circle: deskwand.Circle = ov.add_circle(800, 300, 80, outline="lime", width=4, fill="")
    point: deskwand.Point = ov.add_point(500, 400, r=6, fill="yellow", outline=None)
    rect.set_outline_color("cyan")
    rect.set_fill_color("")
    rect.set_width(2)
    rect.move_to(120, 120, 420, 320)
    rect.resize(120, 120, 500, 400)
    circle.move_to(820, 320)
    circle.resize(60)
    circle.start_blink(interval_ms=250)
    circle.stop_blink()
    point.move_to(510, 410)
    point.resize(8)
    point.set_color("orange")
    point.flash(times=2, interval_sec=0.1, keep=True, end_visible=True)
    arrow: deskwand.Line = ov.add_line(300, 500, 480, 410, color="red", width=3, arrow=True)
    arrow.move_to(300, 520, 480, 430)
    label: deskwand.Text = ov.add_text(300, 540, "Next: Save", color="black", font=("Arial", 14), background="yellow")
    label.set_text("Saving...")
    label.move_to(300, 560)
    label.flash(keep=False)
    shape: deskwand._ShapeBase = point
    shape.hide()
    shape.show()
    rect.remove()
    ov.set_click_through(False)
    time.sleep(0.5)  # let the flash end: closing the overlay stops its animations
    x, y = ov._to_canvas(10, 20)
    print(f"overlay running={ov._running} on {ov._screen}; canvas point ({x}, {y})")
    same = deskwand._OverlaySingleton.get() is ov
    deskwand._OverlaySingleton.close()
    own = deskwand.Overlay(topmost=True, use_virtual_screen=False, queue_poll_ms=10).start()
    result = own._call(lambda: 42, need_result=True)
    own.close()
    print(f"singleton reused: {same}; own overlay answered {result}")


def main() -> int:
    # The texts printed below hold characters (an emoji) that a console's code page may lack:
    # shown escaped there rather than ending the script with UnicodeEncodeError.
    if isinstance(sys.stdout, io.TextIOWrapper):
        sys.stdout.reconfigure(errors="backslashreplace")
    window_input()
    finding_windows()
    key_tables()
    element_geometry()
    if sys.platform == "win32" or os.environ.get("DISPLAY"):
        overlay()
    else:
        print("no display: overlay part skipped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
