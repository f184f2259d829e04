# Type stubs of the deskwand extension, written by scripts/gen_stubs.py from the built module. Do not edit.
from typing import Any, ClassVar, Sequence, overload

import time as time
import re as re
import os as os
import random as random
import ctypes as ctypes
from . import win32gui as win32gui
from . import win32api as win32api
from . import win32con as win32con
from . import win32ui as win32ui
from PIL import Image as Image
from typing import Literal as Literal
from typing import Optional as Optional
from typing import Tuple as Tuple
from typing import Callable as Callable
import sys as sys
import tkinter as tk
import threading as threading
import queue as queue
import weakref as weakref
from . import user32 as user32
GWL_EXSTYLE: int
WS_EX_LAYERED: int
WS_EX_TRANSPARENT: int
SM_CXSCREEN: int
SM_CYSCREEN: int
SM_XVIRTUALSCREEN: int
SM_YVIRTUALSCREEN: int
SM_CXVIRTUALSCREEN: int
SM_CYVIRTUALSCREEN: int
def _set_dpi_aware() -> None: ...
def _get_screen_rect(use_virtual_screen: bool) -> Tuple[int, int, int, int]: ...

class _ShapeBase:
    """所有形状的公共控制接口。所有 GUI 调用都会被投递到 Tk 线程执行。"""
    def __init__(self, overlay: Overlay, item_id: int) -> None: ...
    def set_color(self, color: str) -> None: ...
    def set_outline_color(self, color: str) -> None: ...
    def set_fill_color(self, color: str) -> None: ...
    def set_width(self, width: int) -> None: ...
    def show(self) -> None: ...
    def hide(self) -> None: ...
    def remove(self) -> None: ...
    def start_blink(self, interval_ms: int = 500) -> None: ...
    def flash(self, times: int = 3, interval_sec: float = 0.5, keep: bool = False, end_visible: bool = True) -> None:
        """
        非阻塞闪烁：自动闪烁若干次并结束。
        :param times: 翻转次数（隐藏/显示各算一次切换）
        :param interval_sec: 每次翻转的时间间隔（秒）
        :param keep: False=结束后清除形状(默认)，True=保留
        :param end_visible: keep=True 时有效，控制最终是否保持可见
        """
    def stop_blink(self) -> None: ...
    def move_to(self, *args: Any, **kwargs: Any) -> None: ...
    def resize(self, *args: Any, **kwargs: Any) -> None: ...
    _ov: Overlay
    _id: int
    _blink_job: Optional[str]
    _visible: bool
    _blink_hidden: bool

class Rect(_ShapeBase):
    """矩形（空心为主；需要填充可 set_fill_color）"""
    def move_to(self, x1: float, y1: float, x2: float, y2: float) -> None: ...
    def resize(self, x1: float, y1: float, x2: float, y2: float) -> None: ...

class Circle(_ShapeBase):
    """圆（用椭圆接口；外接正方形）"""
    def __init__(self, overlay: Overlay, item_id: int, cx: float, cy: float, r: float) -> None: ...
    def move_to(self, cx: float, cy: float) -> None: ...
    def resize(self, r: float) -> None: ...
    _cx: float
    _cy: float
    _r: float

class Point(_ShapeBase):
    """点（实心小圆），通过半径 r 控制大小。"""
    def __init__(self, overlay: Overlay, item_id: int, x: float, y: float, r: float) -> None: ...
    def move_to(self, x: float, y: float) -> None: ...
    def resize(self, r: float) -> None: ...
    _x: float
    _y: float
    _r: float

class Line(_ShapeBase):
    """线段（arrow=True 时终点带箭头，可指向下一个控件）"""
    def move_to(self, x1: float, y1: float, x2: float, y2: float) -> None: ...
    def resize(self, x1: float, y1: float, x2: float, y2: float) -> None: ...

class Text(_ShapeBase):
    """文字标签（左上角在 x, y；background 非空时文字下垫底色矩形）"""
    def __init__(self, overlay: Overlay, item_id: str, x: float, y: float) -> None: ...
    def move_to(self, x: float, y: float) -> None: ...
    def set_text(self, text: str) -> None: ...
    _x: float
    _y: float

class Overlay:
    """非阻塞屏幕覆盖层。
用法：
    ov = Overlay(click_through=True).start()
    r = ov.add_rect(100, 100, 400, 300, outline="red", width=3)
    p = ov.add_point(500, 400, r=6, fill="yellow")
    c = ov.add_circle(800, 300, 80, outline="lime", width=4)
    r.flash()
    time.sleep(2)
    r.set_outline_color("cyan")
    r.stop_blink()
    r.remove()
    ov.close()
"""
    def __init__(self, *, topmost: bool = True, click_through: bool = True, transparent_color: str = 'white', bg_color: Optional[str] = None, dpi_aware: bool = True, use_virtual_screen: bool = True, queue_poll_ms: int = 10) -> None: ...
    def start(self) -> Overlay:
        """非阻塞启动，返回 self。"""
    def close(self) -> None:
        """关闭覆盖层与 Tk 主循环。"""
    def add_rect(self, x1: float, y1: float, x2: float, y2: float, *, outline: str = 'red', width: int = 4, fill: str = '') -> Rect: ...
    def add_circle(self, cx: float, cy: float, r: float, *, outline: str = 'lime', width: int = 6, fill: str = '') -> Circle: ...
    def add_point(self, x: float, y: float, r: float = 4, *, fill: str = 'yellow', outline: Optional[str] = None, width: int = 1) -> Point: ...
    def add_line(self, x1: float, y1: float, x2: float, y2: float, *, color: str = 'red', width: int = 3, arrow: bool = False) -> Line: ...
    def add_text(self, x: float, y: float, text: str, *, color: str = 'black', font: str | tuple[Any, ...] = 'Arial 14', background: str = 'yellow') -> Text: ...
    def set_click_through(self, enabled: bool) -> None: ...
    def _tk_thread_main(self) -> None: ...
    def _call(self, fn: Callable[[], Optional[object]], need_result: bool = False) -> Optional[object]:
        """把 fn 投递到 Tk 线程执行。need_result=True 时同步等待返回值。"""
    def _to_canvas(self, x: float, y: float) -> Tuple[float, float]: ...
    def _rect_coords(self, x1: float, y1: float, x2: float, y2: float) -> Tuple[float, float, float, float]: ...
    tx: str
    bg: str
    topmost: bool
    click_through: bool
    use_virtual_screen: bool
    _screen: tuple[int, int, int, int]
    _root: Optional[tk.Tk]
    _canvas: Optional[tk.Canvas]
    _hwnd: Optional[int]
    _thread: Optional[threading.Thread]
    _q: queue.Queue[Callable[[], object]]
    _running: bool
    _queue_poll_ms: int

class _OverlaySingleton:
    _lock: ClassVar[threading.RLock]
    _instance_ref: ClassVar[weakref.ReferenceType[Overlay] | None]
    @classmethod
    def get(cls, **kwargs: Any) -> Overlay:
        """获取（或创建）全局唯一 Overlay。
如果已有实例但已经关闭，会自动重建。
kwargs 会在首次创建时传入 Overlay(**kwargs)。
后续调用忽略 kwargs（如需改变参数，请先显式 close）。"""
    @classmethod
    def close(cls) -> None:
        """关闭并清空全局实例。"""

def get_overlay(**kwargs: Any) -> Overlay:
    """便捷函数：获取全局 Overlay 单例。
示例：ov = get_overlay(click_through=True)"""
GlobalKeyNames: list[str]

class Keys:
    """Key codes from Win32."""
    VK_LBUTTON: ClassVar[int]
    VK_RBUTTON: ClassVar[int]
    VK_CANCEL: ClassVar[int]
    VK_MBUTTON: ClassVar[int]
    VK_XBUTTON1: ClassVar[int]
    VK_XBUTTON2: ClassVar[int]
    VK_BACK: ClassVar[int]
    VK_TAB: ClassVar[int]
    VK_CLEAR: ClassVar[int]
    VK_RETURN: ClassVar[int]
    VK_ENTER: ClassVar[int]
    VK_SHIFT: ClassVar[int]
    VK_CONTROL: ClassVar[int]
    VK_MENU: ClassVar[int]
    VK_PAUSE: ClassVar[int]
    VK_CAPITAL: ClassVar[int]
    VK_KANA: ClassVar[int]
    VK_HANGUEL: ClassVar[int]
    VK_HANGUL: ClassVar[int]
    VK_JUNJA: ClassVar[int]
    VK_FINAL: ClassVar[int]
    VK_HANJA: ClassVar[int]
    VK_KANJI: ClassVar[int]
    VK_ESCAPE: ClassVar[int]
    VK_CONVERT: ClassVar[int]
    VK_NONCONVERT: ClassVar[int]
    VK_ACCEPT: ClassVar[int]
    VK_MODECHANGE: ClassVar[int]
    VK_SPACE: ClassVar[int]
    VK_PRIOR: ClassVar[int]
    VK_PAGEUP: ClassVar[int]
    VK_NEXT: ClassVar[int]
    VK_PAGEDOWN: ClassVar[int]
    VK_END: ClassVar[int]
    VK_HOME: ClassVar[int]
    VK_LEFT: ClassVar[int]
    VK_UP: ClassVar[int]
    VK_RIGHT: ClassVar[int]
    VK_DOWN: ClassVar[int]
    VK_SELECT: ClassVar[int]
    VK_PRINT: ClassVar[int]
    VK_EXECUTE: ClassVar[int]
    VK_SNAPSHOT: ClassVar[int]
    VK_INSERT: ClassVar[int]
    VK_DELETE: ClassVar[int]
    VK_HELP: ClassVar[int]
    VK_0: ClassVar[int]
    VK_1: ClassVar[int]
    VK_2: ClassVar[int]
    VK_3: ClassVar[int]
    VK_4: ClassVar[int]
    VK_5: ClassVar[int]
    VK_6: ClassVar[int]
    VK_7: ClassVar[int]
    VK_8: ClassVar[int]
    VK_9: ClassVar[int]
    VK_A: ClassVar[int]
    VK_B: ClassVar[int]
    VK_C: ClassVar[int]
    VK_D: ClassVar[int]
    VK_E: ClassVar[int]
    VK_F: ClassVar[int]
    VK_G: ClassVar[int]
    VK_H: ClassVar[int]
    VK_I: ClassVar[int]
    VK_J: ClassVar[int]
    VK_K: ClassVar[int]
    VK_L: ClassVar[int]
    VK_M: ClassVar[int]
    VK_N: ClassVar[int]
    VK_O: ClassVar[int]
    VK_P: ClassVar[int]
    VK_Q: ClassVar[int]
    VK_R: ClassVar[int]
    VK_S: ClassVar[int]
    VK_T: ClassVar[int]
    VK_U: ClassVar[int]
    VK_V: ClassVar[int]
    VK_W: ClassVar[int]
    VK_X: ClassVar[int]
    VK_Y: ClassVar[int]
    VK_Z: ClassVar[int]
    VK_LWIN: ClassVar[int]
    VK_RWIN: ClassVar[int]
    VK_APPS: ClassVar[int]
    VK_SLEEP: ClassVar[int]
    VK_NUMPAD0: ClassVar[int]
    VK_NUMPAD1: ClassVar[int]
    VK_NUMPAD2: ClassVar[int]
    VK_NUMPAD3: ClassVar[int]
    VK_NUMPAD4: ClassVar[int]
    VK_NUMPAD5: ClassVar[int]
    VK_NUMPAD6: ClassVar[int]
    VK_NUMPAD7: ClassVar[int]
    VK_NUMPAD8: ClassVar[int]
    VK_NUMPAD9: ClassVar[int]
    VK_MULTIPLY: ClassVar[int]
    VK_ADD: ClassVar[int]
    VK_SEPARATOR: ClassVar[int]
    VK_SUBTRACT: ClassVar[int]
    VK_DECIMAL: ClassVar[int]
    VK_DIVIDE: ClassVar[int]
    VK_F1: ClassVar[int]
    VK_F2: ClassVar[int]
    VK_F3: ClassVar[int]
    VK_F4: ClassVar[int]
    VK_F5: ClassVar[int]
    VK_F6: ClassVar[int]
    VK_F7: ClassVar[int]
    VK_F8: ClassVar[int]
    VK_F9: ClassVar[int]
    VK_F10: ClassVar[int]
    VK_F11: ClassVar[int]
    VK_F12: ClassVar[int]
    VK_F13: ClassVar[int]
    VK_F14: ClassVar[int]
    VK_F15: ClassVar[int]
    VK_F16: ClassVar[int]
    VK_F17: ClassVar[int]
    VK_F18: ClassVar[int]
    VK_F19: ClassVar[int]
    VK_F20: ClassVar[int]
    VK_F21: ClassVar[int]
    VK_F22: ClassVar[int]
    VK_F23: ClassVar[int]
    VK_F24: ClassVar[int]
    VK_NUMLOCK: ClassVar[int]
    VK_SCROLL: ClassVar[int]
    VK_LSHIFT: ClassVar[int]
    VK_RSHIFT: ClassVar[int]
    VK_LCONTROL: ClassVar[int]
    VK_RCONTROL: ClassVar[int]
    VK_LMENU: ClassVar[int]
    VK_RMENU: ClassVar[int]
    VK_BROWSER_BACK: ClassVar[int]
    VK_BROWSER_FORWARD: ClassVar[int]
    VK_BROWSER_REFRESH: ClassVar[int]
    VK_BROWSER_STOP: ClassVar[int]
    VK_BROWSER_SEARCH: ClassVar[int]
    VK_BROWSER_FAVORITES: ClassVar[int]
    VK_BROWSER_HOME: ClassVar[int]
    VK_VOLUME_MUTE: ClassVar[int]
    VK_VOLUME_DOWN: ClassVar[int]
    VK_VOLUME_UP: ClassVar[int]
    VK_MEDIA_NEXT_TRACK: ClassVar[int]
    VK_MEDIA_PREV_TRACK: ClassVar[int]
    VK_MEDIA_STOP: ClassVar[int]
    VK_MEDIA_PLAY_PAUSE: ClassVar[int]
    VK_LAUNCH_MAIL: ClassVar[int]
    VK_LAUNCH_MEDIA_SELECT: ClassVar[int]
    VK_LAUNCH_APP1: ClassVar[int]
    VK_LAUNCH_APP2: ClassVar[int]
    VK_OEM_1: ClassVar[int]
    VK_OEM_PLUS: ClassVar[int]
    VK_OEM_COMMA: ClassVar[int]
    VK_OEM_MINUS: ClassVar[int]
    VK_OEM_PERIOD: ClassVar[int]
    VK_OEM_2: ClassVar[int]
    VK_OEM_3: ClassVar[int]
    VK_OEM_4: ClassVar[int]
    VK_OEM_5: ClassVar[int]
    VK_OEM_6: ClassVar[int]
    VK_OEM_7: ClassVar[int]
    VK_OEM_8: ClassVar[int]
    VK_OEM_102: ClassVar[int]
    VK_PROCESSKEY: ClassVar[int]
    VK_PACKET: ClassVar[int]
    VK_ATTN: ClassVar[int]
    VK_CRSEL: ClassVar[int]
    VK_EXSEL: ClassVar[int]
    VK_EREOF: ClassVar[int]
    VK_PLAY: ClassVar[int]
    VK_ZOOM: ClassVar[int]
    VK_NONAME: ClassVar[int]
    VK_PA1: ClassVar[int]
    VK_OEM_CLEAR: ClassVar[int]

CharacterCodes: dict[str, int]
SpecialKeyNames: dict[str, int]
def SetClipboardText(text: str) -> bool:
    """
    Return bool, True if succeed otherwise False.
    """

class Win32:
    def __init__(self, hwnd: int) -> None: ...
    @property
    def _overlay(self) -> Overlay: ...
    def activate(self) -> None:
        """
        Activate the window.
        """
    def click(self, x: int, y: int, button: Literal['left', 'right', 'mid'] = 'left', activate: bool = False, move: bool = False) -> None:
        """
        Click at the specified client coordinates, with an option to move the mouse first.

        Args:
            x: The x-coordinate.
            y: The y-coordinate.
            button: The button to click. Default is "left".
            activate: Whether to activate the window before clicking.
            move: Whether to move the mouse to the position before clicking and trigger a mouse click event.
        """
    def hover(self, x: int, y: int) -> None:
        """
        Move the mouse to the specified client coordinates.
        """
    def double_click(self, x: int, y: int, activate: bool = False, move: bool = False) -> None:
        """
        Double click at the specified client coordinates, with an option to move the mouse first.

        Args:
            x: The x-coordinate.
            y: The y-coordinate.
            activate: Whether to activate the window before clicking.
            move: Whether to move the mouse to the position before double-clicking.
        """
    def hover_by_bbox(self, bbox: object, pos: Literal['center', 'top', 'bottom', 'right', 'left'] = 'center', xbias: int = 0, ybias: int = 0) -> None:
        """
        Move the mouse to the specified position relative to the bounding box.

        Args:
            bbox: The bounding box (left, top, right, bottom).
            pos: The position to move to. Default is "center".
            xbias: The x-coordinate bias. Default is 0.
            ybias: The y-coordinate bias. Default is 0.
        """
    def click_by_bbox(self, bbox: object, pos: Literal['center', 'top', 'bottom', 'right', 'left'] = 'center', button: Literal['left', 'right', 'mid'] = 'left', double_click: bool = False, xbias: int = 0, ybias: int = 0, activate: bool = False, move: bool = False) -> None:
        """
        Click at the specified position relative to the bounding box.

        Args:
            bbox: The bounding box (left, top, right, bottom).
            pos: The position to click. Default is "center".
            button: The button to click. Default is "left". When `double_click` is True, this argument is ignored.
            double_click: Whether to double click. Default is False.
            xbias: The x-coordinate bias. Default is 0.
            ybias: The y-coordinate bias. Default is 0.
        """
    def scroll_wheel(self, bbox: object, delta: int = 120, use_safe_coord: bool = True) -> None:
        """
        Scroll the mouse wheel at the specified client coordinates.

        Args:
            bbox: 边界矩形 (left, top, right, bottom) 或 Rect 对象
            delta: 滚动量，默认为120。正值向上滚动，负值向下滚动
            use_safe_coord: 是否使用安全坐标（远离窗口边缘），默认为True
        """
    def input(self, content: str, delay: float = -1) -> None:
        """
        Input text.
        
        Args:
            content: The text to input.
            delay: The delay between each character. Default is random between 0.01 and 0.05
        """
    def send_keys_shortcut(self, keys: str) -> None:
        """
        Send a key combination.

        Args:
            keys: The key combination. str

        Example:
            send_keys_shortcut('{LCTRL}{V}')  # Paste
        """
    def shortcut_paste(self) -> None:
        """
        Paste the clipboard content.
        """
    def shortcut_copy(self) -> None:
        """
        Copy the selected content.
        """
    def shortcut_search(self) -> None:
        """
        Open the search dialog.
        """
    def shortcut_select_all(self) -> None:
        """
        Select all text.
        """
    def capture(self, bbox: Sequence[float]) -> Image.Image:
        """
        Capture the window's own picture, cut to a rectangle of the screen.

        Args:
            bbox: (left, top, right, bottom) in screen coordinates, as GetWindowRect gives them, not client coordinates; parts outside the window are black.
            Returns a PIL.Image.Image in RGB mode, (right - left) x (bottom - top) pixels.
        """
    def title(self) -> str:
        """
        The window's title (its window text).
        """
    def class_name(self) -> str:
        """
        The window's class name.
        """
    def process_id(self) -> int:
        """
        The id of the process that owns the window.
        """
    def rect(self) -> Tuple[int, int, int, int]:
        """
        The window rectangle (left, top, right, bottom) in screen pixels.
        """
    def children(self, title: Optional[str] = None, *, title_re: Optional[str | re.Pattern[str]] = None, class_name: Optional[str] = None, visible_only: bool = True) -> list[Win32]:
        """
        All descendant windows (child controls) matching every given criterion, in the order
        Windows enumerates them (each child, then its own children; siblings top first).

        Args:
            title: the whole window text, exactly.
            title_re: a regular expression the whole text must match (re.fullmatch).
            class_name: the window class name, e.g. 'Button' (ASCII case ignored).
            visible_only: only windows that are visible, parents included.

        The title criteria read each window's stored caption, which for an edit control of
        another process is not what it holds; a control's own text is text().
        """
    def child_at(self, x: int, y: int) -> Win32:
        """
        The deepest visible child window under the screen point (x, y), or this window
        when no child is there. A point outside the window raises ValueError.
        """
    def find_image(self, image: Image.Image | str | bytes | os.PathLike[str], *, region: Optional[Tuple[int, int, int, int]] = None, confidence: float = 0.95, grayscale: bool = False, scales: Tuple[float, ...] = (1.0,), limit: Optional[int] = None, variation: Optional[int] = None, transparent: Optional[Tuple[int, int, int]] = None) -> list[ImageMatch]:
        """
        Find a picture in the window's own picture (as capture takes it, so a covered window
        is searched all the same): the matches, best first, none overlapping another. The
        arguments are those of deskwand.find_image; region is cut to the window rectangle.
        """
    def find_image_one(self, image: Image.Image | str | bytes | os.PathLike[str], *, region: Optional[Tuple[int, int, int, int]] = None, confidence: float = 0.95, grayscale: bool = False, scales: Tuple[float, ...] = (1.0,), variation: Optional[int] = None, transparent: Optional[Tuple[int, int, int]] = None) -> ImageMatch:
        """
        The best match of a picture in the window (see find_image); raises
        ImageNotFoundError (a LookupError) when there is none.
        """
    def wait_image(self, image: Image.Image | str | bytes | os.PathLike[str], *, region: Optional[Tuple[int, int, int, int]] = None, confidence: float = 0.95, grayscale: bool = False, scales: Tuple[float, ...] = (1.0,), variation: Optional[int] = None, transparent: Optional[Tuple[int, int, int]] = None, timeout: float = 10.0) -> ImageMatch:
        """
        Wait until a picture shows in the window (see find_image), searching every 0.1 s for
        at most `timeout` seconds, and return its best match; then raises ImageNotFoundError.
        """
    def element(self) -> Element:
        """
        The window's UI Automation element: the way to its controls, with or without
        window handles of their own (find, find_all, children). One request.
        """
    def text(self) -> str:
        """
        The window's own text as its procedure answers WM_GETTEXT: what an Edit or
        RichEdit control holds, a button's or a static's label, a top-level window's
        title; also for windows of other processes, whose stored caption (title())
        lacks an edit control's text. Each message waits at most the send bound
        (DESKWAND_SEND_TIMEOUT, 5 s by default), all of them together too;
        a window that does not answer in time raises deskwand.error 1460,
        one that does not exist 1400.
        """
    def menu_items(self) -> list[dict[str, object]]:
        """
        The window's menu bar as a tree: one dict per item, in menu order, with
        name (its text without & marks and accelerator), text (as the menu holds
        it), id (the command id; None for a submenu or a separator), enabled,
        checked, separator, and items (the submenu's list, None for a command).
        [] for a window without a menu. A menu this process cannot read
        (another process's, under Wine) raises deskwand.error 1401.
        """
    def menu_select(self, path: str) -> None:
        """
        Choose a menu item by its path, e.g. 'File->Save As...' or '#0->#2'.
        
        Names match without & marks and accelerator text, ignoring case and
        a trailing '...'; '#n' is the item at position n (separators count). The
        command is posted as WM_COMMAND with the item's id. A menu this process
        cannot read (another process's, under Wine) is walked by its keys
        instead: each step's key is the letter after its & if written
        ('F&ormat->&Font...'), else its first letter. A missing, disabled
        or unanswered item raises LookupError naming the path.
        """
    hwnd: int

def RollIntoView(win: object, ele: object, equal: bool = True, bias: int = 0) -> None:
    """
    将目标元素滚动到主窗口内可见区域

    参数:
        win: 主窗口元素 (uiautomation.Control对象)
        ele: 目标元素 (uiautomation.Control对象)
        bias: 偏移量，元素边缘需要超过这个量才算完全在窗口内 (默认为0)
    """
def CheckElementPosition(win: object, ele: object, bias: int = 0) -> dict[str, bool]:
    """
    判断目标元素相对于主窗口的位置关系
    
    参数:
        win: 主窗口元素 (uiautomation.Control对象)
        ele: 目标元素 (uiautomation.Control对象)
        bias: 偏移量，调整判断的边界 (默认为0)
    
    返回:
        dict: 包含各种位置关系判断结果的字典
    """
def IsElementInWindow(win: object, ele: object, bias: int = 0) -> bool:
    """
    判断元素是否在窗口内（仅垂直方向）
    
    参数:
        win: 主窗口元素 (uiautomation.Control对象)
        ele: 目标元素 (uiautomation.Control对象)
        bias: 偏移量 (默认为0)
    
    返回:
        bool: True表示元素在窗口内，False表示不在
    """
def GetElementPositionDescription(win: object, ele: object, bias: int = 0) -> str:
    """
    获取元素位置的文字描述
    
    参数:
        win: 主窗口元素 (uiautomation.Control对象)
        ele: 目标元素 (uiautomation.Control对象)
        bias: 偏移量 (默认为0)
    
    返回:
        str: 位置关系的文字描述
    """

class error(OSError):
    """A Windows function failed; winerror holds its error code and funcname its name."""
    winerror: int
    funcname: str

from . import simulated as simulated
def find_windows(title: Optional[str] = None, *, title_re: Optional[str | re.Pattern[str]] = None, class_name: Optional[str] = None, process_id: Optional[int] = None, visible_only: bool = True) -> list[Win32]:
    """Find the top-level windows matching every given criterion, front to back.

    Args:
        title: the whole title, exactly.
        title_re: a regular expression the whole title must match (re.fullmatch); a str or
            a compiled pattern. A bad pattern raises re.error before any window is looked at.
        class_name: the window class name (compared ignoring ASCII case, as Windows does).
        process_id: the id of the process that owns the window.
        visible_only: only windows Windows calls visible (IsWindowVisible: shown, and inside
            no hidden parent; minimized windows count as visible).

    Windows that close while the search runs are left out. Titles of this process's windows
    are asked by a message that waits at most 0.1 s (a hung window yields its stored caption);
    other processes' titles are read without a message, so no window can hang the search.
    """
def find_window(title: Optional[str] = None, *, title_re: Optional[str | re.Pattern[str]] = None, class_name: Optional[str] = None, process_id: Optional[int] = None, visible_only: bool = True) -> Win32:
    """Find the one top-level window matching every given criterion (see find_windows).

    Raises WindowNotFoundError when none matches and AmbiguousWindowError when several do;
    both are LookupErrors whose messages name the criteria (and list the matches).
    """
def wait_window(title: Optional[str] = None, *, title_re: Optional[str | re.Pattern[str]] = None, class_name: Optional[str] = None, process_id: Optional[int] = None, visible_only: bool = True, timeout: float = 10.0) -> Win32:
    """Wait until exactly one top-level window matches (see find_windows), and return it.

    Searches every 0.1 s, pausing with time.sleep, for at most `timeout` seconds; then raises
    TimeoutError naming the criteria and what the last search found.
    """

class WindowNotFoundError(LookupError):
    """No window matched the criteria of find_window."""

class AmbiguousWindowError(LookupError):
    """Several windows matched the criteria of find_window."""

class Element:
    """A user-interface element seen through UI Automation: a control, with or without a window
handle of its own.

Elements come from Win32.element(), element_from_point(), focused_element() and the
searches (find, find_all, wait, children, parent). Its properties are those fetched by the
request that produced it (refresh() reads them again); BoundingRectangle, Exists, value
and current() ask the element's application now. A search is at most two requests: the
subtree with one criterion's property, then the elements that passed with all of theirs;
matching happens here, not in the application.
"""
    def __init__(self, *args: Any, **kwargs: Any) -> None: ...
    @property
    def name(self) -> str: ...
    @property
    def control_type(self) -> str: ...
    @property
    def class_name(self) -> str: ...
    @property
    def automation_id(self) -> str: ...
    @property
    def rect(self) -> Tuple[int, int, int, int]: ...
    @property
    def process_id(self) -> int: ...
    @property
    def hwnd(self) -> int: ...
    @property
    def is_enabled(self) -> bool: ...
    @property
    def is_offscreen(self) -> bool: ...
    @property
    def runtime_id(self) -> Tuple[int, ...]: ...
    def refresh(self) -> Element:
        """
        Read the element's properties again (one request) and return the element.
        """
    def current(self, property: str) -> object:
        """
        Read one property now, by its name ('name', 'rect', 'is_enabled', 'value', ...):
        one request, the element's own properties unchanged.
        """
    def parent(self) -> Optional[Element]:
        """
        The element's parent (one request), or None for the desktop's root element.
        """
    def children(self, properties: Optional[Tuple[str, ...] | list[str]] = None) -> list[Element]:
        """
        The element's direct children, in one request, each with every cached property
        of an Element. properties=('name', 'rect', ...) fetches only those (and the
        runtime id); reading another raises AttributeError until refresh().
        """
    def find(self, name: Optional[str] = None, *, name_re: Optional[str | re.Pattern[str]] = None, control_type: Optional[str] = None, class_name: Optional[str] = None, automation_id: Optional[str] = None, visible_only: bool = True, depth: Optional[int] = None) -> Element:
        """
        The one descendant matching every given criterion, found in at most two requests
        (the subtree with one criterion's property, then the matches' properties).

        Args:
            name: the whole name, exactly.
            name_re: a regular expression the whole name must match (re.fullmatch).
            control_type: the control type's name, e.g. 'Button', 'Edit', 'ListItem'.
            class_name: the class name, exactly.
            automation_id: the automation id, exactly.
            visible_only: only elements that are not offscreen.
            depth: how many levels below this element to look (1: its children); None: all.

        Raises ElementNotFoundError when none matches and AmbiguousElementError when
        several do (both LookupErrors naming the criteria and listing the matches).
        """
    def find_all(self, name: Optional[str] = None, *, name_re: Optional[str | re.Pattern[str]] = None, control_type: Optional[str] = None, class_name: Optional[str] = None, automation_id: Optional[str] = None, visible_only: bool = True, depth: Optional[int] = None) -> list[Element]:
        """
        Every descendant matching every given criterion, in tree order (each element
        before its descendants), found in at most two requests: the subtree with one
        criterion's property, then the elements that passed with all of theirs.

        Args:
            name: the whole name, exactly.
            name_re: a regular expression the whole name must match (re.fullmatch).
            control_type: the control type's name, e.g. 'Button', 'Edit', 'ListItem'.
            class_name: the class name, exactly.
            automation_id: the automation id, exactly.
            visible_only: only elements that are not offscreen.
            depth: how many levels below this element to look (1: its children); None: all.
        """
    def wait(self, name: Optional[str] = None, *, name_re: Optional[str | re.Pattern[str]] = None, control_type: Optional[str] = None, class_name: Optional[str] = None, automation_id: Optional[str] = None, visible_only: bool = True, depth: Optional[int] = None, timeout: float = 10.0) -> Element:
        """
        Wait until exactly one descendant matches (see find), and return it.

        Searches every 0.1 s, pausing with time.sleep, for at most `timeout` seconds;
        then raises TimeoutError naming the criteria and what the last search found.
        """
    def tree(self, depth: Optional[int] = None, properties: Optional[Tuple[str, ...] | list[str]] = None) -> dict[str, object]:
        """
        The element and its descendants (to `depth` levels; None: all) as plain data, in
        one request: nested dicts with name, control_type, class_name, automation_id,
        rect, process_id, hwnd, is_enabled, is_offscreen and children. properties=
        ('name', 'rect', ...) fetches only those (runtime_id may be asked for too).
        """
    def invoke(self) -> None:
        """
        Do the element's one action (Invoke pattern): press a button, follow a link.
        """
    @property
    def value(self) -> str: ...
    def set_value(self, text: str) -> None:
        """
        Set the element's value (Value pattern): an edit's whole text.
        """
    def toggle(self) -> None:
        """
        Toggle a check box or toggle button (Toggle pattern).
        """
    def select(self) -> None:
        """
        Select a list item, tab or radio button (SelectionItem pattern).
        """
    def expand(self) -> None:
        """
        Expand a tree item, combo box or menu (ExpandCollapse pattern).
        """
    def collapse(self) -> None:
        """
        Collapse it again (ExpandCollapse pattern).
        """
    def scroll_into_view(self) -> None:
        """
        Have its container scroll it into view (ScrollItem pattern).
        """
    Rect: ClassVar[Any]
    @property
    def BoundingRectangle(self) -> Any: ...
    def Exists(self, max_seconds: float = 0) -> bool:
        """
        Whether the element is still there (one request). A gone element never comes
        back, so max_seconds is accepted for the element-geometry functions and not waited.
        """
    def WheelUp(self) -> None:
        """
        Scroll its content up one step: its Scroll pattern, or one wheel notch at it.
        """
    def WheelDown(self) -> None:
        """
        Scroll its content down one step: its Scroll pattern, or one wheel notch at it.
        """

def element_from_point(x: int, y: int) -> Element:
    """The deepest element under the screen point (x, y), as UI Automation finds it (windows that
let clicks through, such as the overlay, are looked through). One request; where the
UI Automation core lacks ElementFromPoint, the window there and its elements' rectangles."""
def focused_element() -> Element:
    """The element that has the keyboard focus. One request."""

class ElementNotFoundError(LookupError):
    """No element matched the criteria of Element.find."""

class AmbiguousElementError(LookupError):
    """Several elements matched the criteria of Element.find."""

class ElementGoneError(LookupError):
    """The element is no longer there (its window closed or its provider removed it)."""

class PatternNotSupportedError(Exception):
    """The element lacks the control pattern the action needs."""

def release_keys(window: Win32 | int) -> list[int]:
    """Give back every key marked down in the keyboard state of the window's thread that is not down on the keyboard, and return their virtual-key codes.

A script killed in the middle of a key combination (os._exit, TerminateProcess) can leave its modifiers marked down for the window's thread, so that the user's typing there arrives as Ctrl+key. The next combination sent to that thread gives them back by itself; this call does it at once.

Args:
    window: a Win32 object or a window handle (int).
"""

class ImageMatch:
    """Where a picture was found: rect (left, top, right, bottom) in screen pixels, score (0 to 1) and the scale of the picture that matched."""
    def __init__(self, rect: Tuple[int, int, int, int], score: float, scale: float) -> None: ...
    rect: tuple[int, int, int, int]
    score: float
    scale: float

def find_image(image: Image.Image | str | bytes | os.PathLike[str], *, region: Optional[Tuple[int, int, int, int]] = None, confidence: float = 0.95, grayscale: bool = False, scales: Tuple[float, ...] = (1.0,), limit: Optional[int] = None, variation: Optional[int] = None, transparent: Optional[Tuple[int, int, int]] = None) -> list[ImageMatch]:
    """Find a picture on the screen: the matches, best first, none overlapping another.

    Args:
        image: the picture to look for: a PIL image, a path or the bytes of an image file.
            Pixels with alpha below 128 do not count.
        region: (left, top, right, bottom) in screen pixels to search within.
        confidence: the least correlation (TM_CCOEFF_NORMED, 0 to 1) a match needs;
            1.0 asks for the very pixels.
        grayscale: compare brightness only.
        scales: the sizes of the picture to try, 1.0 being its own.
        variation: instead of correlation, every channel of every pixel within this many
            levels (0 to 255), as ImageSearch's *n does.
        transparent: an (r, g, b) colour whose pixels do not count.
        limit: at most this many matches (None: all).

    Each ImageMatch has rect (screen pixels, for click_by_bbox), score and scale.
    """
def find_image_one(image: Image.Image | str | bytes | os.PathLike[str], *, region: Optional[Tuple[int, int, int, int]] = None, confidence: float = 0.95, grayscale: bool = False, scales: Tuple[float, ...] = (1.0,), variation: Optional[int] = None, transparent: Optional[Tuple[int, int, int]] = None) -> ImageMatch:
    """Find the best match of a picture on the screen (see find_image).

    Raises ImageNotFoundError (a LookupError) when there is none.
    """
def wait_image(image: Image.Image | str | bytes | os.PathLike[str], *, region: Optional[Tuple[int, int, int, int]] = None, confidence: float = 0.95, grayscale: bool = False, scales: Tuple[float, ...] = (1.0,), variation: Optional[int] = None, transparent: Optional[Tuple[int, int, int]] = None, timeout: float = 10.0) -> ImageMatch:
    """Wait until a picture shows on the screen (see find_image), and return its best match.

    Searches again every 0.1 s, pausing with time.sleep, for at most `timeout` seconds; then
    raises ImageNotFoundError.
    """
def locate_image(image: Image.Image | str | bytes | os.PathLike[str], haystack: Image.Image, *, region: Optional[Tuple[int, int, int, int]] = None, confidence: float = 0.95, grayscale: bool = False, scales: Tuple[float, ...] = (1.0,), limit: Optional[int] = None, variation: Optional[int] = None, transparent: Optional[Tuple[int, int, int]] = None) -> list[ImageMatch]:
    """Find a picture in another picture you already hold (see find_image); rects and region
    are in the haystack's pixels.
    """
def grab_screen(rect: Optional[Tuple[int, int, int, int]] = None) -> Image.Image:
    """The picture of the screen, or of rect (left, top, right, bottom) in screen pixels, as an
    RGB PIL image. On the simulated desktop: the shown windows' own pictures, back to
    front, on black.
    """

class ImageNotFoundError(LookupError):
    """No match for the picture of find_image_one or wait_image."""

def main(argv: Optional[Sequence[str]] = None) -> int:
    """Run the deskwand console command (the window spy) and return its exit code.

argv: the arguments after the program name; None reads sys.argv[1:].
Subcommands: windows, at, snippet, highlight, elements, release-keys; main(['--help']) prints them with examples.
Returns 0 when done, 1 when nothing matched or the window is gone, 2 for a wrong
command line. Never calls sys.exit; the installed `deskwand` command does."""
