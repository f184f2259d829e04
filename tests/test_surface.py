"""The module's public surface: import order and effects, constants, every name's signature and docstring."""

import importlib
import inspect
import json
import subprocess
import sys
import textwrap

import pytest

import deskwand
from helpers import child_env

HOST_ATTRIBUTES = [
    "time",
    "re",
    "os",
    "random",
    "ctypes",
    "win32gui",
    "win32api",
    "win32con",
    "win32ui",
    "Image",
    "Literal",
    "Optional",
    "Tuple",
    "Callable",
    "sys",
    "tk",
    "threading",
    "queue",
    "weakref",
    "user32",
]
CONSTANTS = [
    ("GWL_EXSTYLE", -20),
    ("WS_EX_LAYERED", 0x80000),
    ("WS_EX_TRANSPARENT", 0x20),
    ("SM_CXSCREEN", 0),
    ("SM_CYSCREEN", 1),
    ("SM_XVIRTUALSCREEN", 76),
    ("SM_YVIRTUALSCREEN", 77),
    ("SM_CXVIRTUALSCREEN", 78),
    ("SM_CYVIRTUALSCREEN", 79),
]


def run_python(script, timeout=60):
    """Runs `script` in a fresh interpreter that imports this build of the module."""
    done = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(script)],
        capture_output=True,
        text=True,
        env=child_env(),
        timeout=timeout,
    )
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


# ---------------------------------------------------------------- import


def test_attributes_are_bound_in_import_order():
    names = [n for n in vars(deskwand) if not (n.startswith("__") and n.endswith("__"))]
    assert names == HOST_ATTRIBUTES + [name for name, _ in CONSTANTS] + bound_names()


@pytest.mark.parametrize("name, value", [pytest.param(n, v, id=n) for n, v in CONSTANTS])
def test_module_constants(name, value):
    assert type(getattr(deskwand, name)) is int and getattr(deskwand, name) == value


@pytest.mark.parametrize(
    "attribute, module",
    [
        ("time", "time"),
        ("re", "re"),
        ("os", "os"),
        ("random", "random"),
        ("ctypes", "ctypes"),
        ("Image", "PIL.Image"),
        ("sys", "sys"),
        ("tk", "tkinter"),
        ("threading", "threading"),
        ("queue", "queue"),
        ("weakref", "weakref"),
    ],
)
def test_host_modules_are_the_imported_modules(attribute, module):
    assert getattr(deskwand, attribute) is importlib.import_module(module)


def test_typing_names_and_wintypes():
    import typing

    assert [getattr(deskwand, n) for n in ("Literal", "Optional", "Tuple", "Callable")] == [
        typing.Literal,
        typing.Optional,
        typing.Tuple,
        typing.Callable,
    ]
    assert "ctypes.wintypes" in sys.modules


def test_module_has_no_docstring_and_a_second_import_returns_it():
    assert deskwand.__doc__ is None
    lock = deskwand._OverlaySingleton._lock
    again = importlib.import_module("deskwand")
    assert again is deskwand
    assert again._OverlaySingleton._lock is lock


def test_import_has_no_visible_effect():
    seen = run_python("""
        import json, threading, tkinter
        before = {t.ident for t in threading.enumerate()}
        import deskwand
        from deskwand import simulated
        print(json.dumps({
            "new_threads": len({t.ident for t in threading.enumerate()} - before),
            "dpi_aware": simulated.is_dpi_aware(),
            "windows": simulated.z_order(),
            "calls": simulated.calls(),
            "tk_root": tkinter._default_root is not None,
            "singleton": repr(deskwand._OverlaySingleton._instance_ref),
        }))
    """)
    assert seen == {
        "new_threads": 0,
        "dpi_aware": False,
        "windows": [],
        "calls": [],
        "tk_root": False,
        "singleton": "None",
    }


def test_missing_pillow_fails_the_import_and_registers_nothing():
    seen = run_python("""
        import json, sys

        class NoPillow:
            def find_spec(self, name, path=None, target=None):
                if name == "PIL" or name.startswith("PIL."):
                    raise ModuleNotFoundError(f"No module named {name!r}", name=name)

        sys.meta_path.insert(0, NoPillow())
        try:
            import deskwand
            failure = None
        except ImportError as error:
            failure = [type(error).__name__, error.name, "deskwand" in sys.modules]
        sys.meta_path.pop(0)
        import deskwand  # once Pillow is back, the import succeeds
        import PIL.Image
        print(json.dumps({"failure": failure, "retry": deskwand.Image is PIL.Image}))
    """)
    assert seen == {"failure": ["ModuleNotFoundError", "PIL", False], "retry": True}


# ---------------------------------------------------------------- the Windows objects


@pytest.mark.parametrize("attribute, calls", [
    pytest.param("win32gui", ["ShowWindow", "SetWindowPos", "ScreenToClient", "GetWindowRect", "GetWindowDC",
                              "ReleaseDC", "DeleteObject", "GetParent", "error"], id="win32gui"),
    pytest.param("win32api", ["SetCursorPos", "GetCursorPos", "mouse_event", "keybd_event", "SendMessage",
                              "PostMessage", "MAKELONG", "error"], id="win32api"),
    pytest.param("win32ui", ["CreateDCFromHandle", "CreateBitmap", "error"], id="win32ui"),
    pytest.param("user32", ["SetProcessDPIAware", "GetSystemMetrics", "GetParent", "GetWindowLongW",
                            "SetWindowLongW", "PostMessageW", "PrintWindow", "OpenClipboard", "EmptyClipboard",
                            "SetClipboardData", "CloseClipboard"], id="user32"),
])  # fmt: skip
def test_windows_objects_offer_the_calls_the_module_makes(attribute, calls):
    module = getattr(deskwand, attribute)
    assert module.__name__ == f"deskwand.{attribute}"
    assert [c for c in calls if not hasattr(module, c)] == []
    if hasattr(module, "error"):
        assert module.error is deskwand.error and issubclass(deskwand.error, OSError)


@pytest.mark.parametrize("name, value", [
    ("WM_LBUTTONDOWN", 0x201), ("WM_LBUTTONUP", 0x202), ("WM_LBUTTONDBLCLK", 0x203), ("WM_RBUTTONDOWN", 0x204),
    ("WM_RBUTTONUP", 0x205), ("WM_MBUTTONDOWN", 0x207), ("WM_MBUTTONUP", 0x208), ("WM_MOUSEMOVE", 0x200),
    ("WM_MOUSEWHEEL", 0x20A), ("WM_KEYDOWN", 0x100), ("WM_CHAR", 0x102), ("MK_LBUTTON", 1), ("MK_RBUTTON", 2),
    ("MK_MBUTTON", 0x10), ("MOUSEEVENTF_LEFTDOWN", 2), ("MOUSEEVENTF_LEFTUP", 4), ("MOUSEEVENTF_RIGHTDOWN", 8),
    ("MOUSEEVENTF_RIGHTUP", 0x10), ("MOUSEEVENTF_MIDDLEDOWN", 0x20), ("MOUSEEVENTF_MIDDLEUP", 0x40),
    ("KEYEVENTF_KEYUP", 2), ("VK_RETURN", 13), ("VK_CONTROL", 17), ("VK_LCONTROL", 162), ("VK_OEM_CLEAR", 254),
    ("SW_SHOWNORMAL", 1), ("HWND_TOPMOST", -1), ("HWND_NOTOPMOST", -2), ("SWP_NOSIZE", 1), ("SWP_NOMOVE", 2),
    ("GWL_EXSTYLE", -20), ("WS_EX_LAYERED", 0x80000), ("WS_EX_TRANSPARENT", 0x20), ("CF_UNICODETEXT", 13),
])  # fmt: skip
def test_win32con_values(name, value):
    assert getattr(deskwand.win32con, name) == value


# ---------------------------------------------------------------- signatures and docstrings


def method_doc(summary, args=(), blank=""):
    """Layout of the Win32 method docstrings: leading line break, text at eight spaces, arguments
    at twelve under "Args:" after a blank line, and a closing line of eight spaces."""
    text = "\n        " + summary + "\n"
    if args:
        text += blank + "\n        Args:\n" + "".join("            " + a + "\n" for a in args)
    return text + "        "


def function_doc(summary, params, result, blank="    "):
    """Layout of the element-geometry docstrings: sections at four spaces, entries at eight."""
    return (
        "\n    "
        + summary
        + "\n"
        + blank
        + "\n    参数:\n"
        + "".join("        " + p + "\n" for p in params)
        + ("    \n    返回:\n        " + result + "\n" if result else "")
        + "    "
    )


WIN = "win: 主窗口元素 (uiautomation.Control对象)"
ELE = "ele: 目标元素 (uiautomation.Control对象)"
POS_KINDS = "Literal['center', 'top', 'bottom', 'right', 'left']"
BUTTONS = "Literal['left', 'right', 'mid']"
IMAGE = (
    "image: Image.Image | str | bytes | os.PathLike[str], *, region: Optional[Tuple[int, int, int, int]] = None, "
    "confidence: float = 0.95, grayscale: bool = False, scales: Tuple[float, ...] = (1.0,)"
)
IMAGE_TAIL = "variation: Optional[int] = None, transparent: Optional[Tuple[int, int, int]] = None"
CRITERIA = (
    "title: Optional[str] = None, *, title_re: Optional[str | re.Pattern[str]] = None, class_name: Optional[str] = None"
)
ELEMENT_CRITERIA = (
    "name: Optional[str] = None, *, name_re: Optional[str | re.Pattern[str]] = None, "
    "control_type: Optional[str] = None, class_name: Optional[str] = None, "
    "automation_id: Optional[str] = None, visible_only: bool = True, depth: Optional[int] = None"
)
NO_CHECK = object()  # a row whose signature the surface does not fix (data and constant classes)

# Every public name with its signature and docstring, in the order the module binds them: the
# top-level rows are the module's names after the host attributes and constants, and each class's
# member rows are its members in definition order. The import-order and member-order tests read
# both from here, so a new name is added in this one place.
# fmt: off
SURFACE = [
    # screen geometry
    ("_set_dpi_aware", "()", None),
    ("_get_screen_rect", "(use_virtual_screen: bool)", None),
    # shape handles, blink and flash
    ("_ShapeBase", "(overlay: 'Overlay', item_id: int)",
     "所有形状的公共控制接口。所有 GUI 调用都会被投递到 Tk 线程执行。"),
    ("_ShapeBase.__init__", "(self, overlay: 'Overlay', item_id: int)", None),
    ("_ShapeBase.set_color", "(self, color: str)", None),
    ("_ShapeBase.set_outline_color", "(self, color: str)", None),
    ("_ShapeBase.set_fill_color", "(self, color: str)", None),
    ("_ShapeBase.set_width", "(self, width: int)", None),
    ("_ShapeBase.show", "(self)", None),
    ("_ShapeBase.hide", "(self)", None),
    ("_ShapeBase.remove", "(self)", None),
    ("_ShapeBase.start_blink", "(self, interval_ms: int = 500)", None),
    ("_ShapeBase.flash", "(self, times: int = 3, interval_sec: float = 0.5, keep: bool = False, "
                         "end_visible: bool = True)",
     "\n"
     "        非阻塞闪烁：自动闪烁若干次并结束。\n"
     "        :param times: 翻转次数（隐藏/显示各算一次切换）\n"
     "        :param interval_sec: 每次翻转的时间间隔（秒）\n"
     "        :param keep: False=结束后清除形状(默认)，True=保留\n"
     "        :param end_visible: keep=True 时有效，控制最终是否保持可见\n"
     "        "),
    ("_ShapeBase.stop_blink", "(self)", None),
    ("_ShapeBase.move_to", "(self, *args, **kwargs)", None),
    ("_ShapeBase.resize", "(self, *args, **kwargs)", None),
    ("Rect", "(overlay: 'Overlay', item_id: int)", "矩形（空心为主；需要填充可 set_fill_color）"),
    ("Rect.move_to", "(self, x1: float, y1: float, x2: float, y2: float)", None),
    ("Rect.resize", "(self, x1: float, y1: float, x2: float, y2: float)", None),
    ("Circle", "(overlay: 'Overlay', item_id: int, cx: float, cy: float, r: float)", "圆（用椭圆接口；外接正方形）"),
    ("Circle.__init__", "(self, overlay: 'Overlay', item_id: int, cx: float, cy: float, r: float)", None),
    ("Circle.move_to", "(self, cx: float, cy: float)", None),
    ("Circle.resize", "(self, r: float)", None),
    ("Point", "(overlay: 'Overlay', item_id: int, x: float, y: float, r: float)",
     "点（实心小圆），通过半径 r 控制大小。"),
    ("Point.__init__", "(self, overlay: 'Overlay', item_id: int, x: float, y: float, r: float)", None),
    ("Point.move_to", "(self, x: float, y: float)", None),
    ("Point.resize", "(self, r: float)", None),
    ("Line", "(overlay: 'Overlay', item_id: int)", "线段（arrow=True 时终点带箭头，可指向下一个控件）"),
    ("Line.move_to", "(self, x1: float, y1: float, x2: float, y2: float)", None),
    ("Line.resize", "(self, x1: float, y1: float, x2: float, y2: float)", None),
    ("Text", "(overlay: 'Overlay', item_id: str, x: float, y: float)",
     "文字标签（左上角在 x, y；background 非空时文字下垫底色矩形）"),
    ("Text.__init__", "(self, overlay: 'Overlay', item_id: str, x: float, y: float)", None),
    ("Text.move_to", "(self, x: float, y: float)", None),
    ("Text.set_text", "(self, text: str)", None),
    # overlay window, call marshalling, shape creation
    ("Overlay", "(*, topmost: bool = True, click_through: bool = True, transparent_color: str = 'white', "
                "bg_color: Optional[str] = None, dpi_aware: bool = True, use_virtual_screen: bool = True, "
                "queue_poll_ms: int = 10)",
     lambda doc: doc.split("\n")[:2] == ["非阻塞屏幕覆盖层。", "用法："]),
    ("Overlay.__init__", "(self, *, topmost: bool = True, click_through: bool = True, "
                         "transparent_color: str = 'white', bg_color: Optional[str] = None, dpi_aware: bool = True, "
                         "use_virtual_screen: bool = True, queue_poll_ms: int = 10)", None),
    ("Overlay.start", "(self)", "非阻塞启动，返回 self。"),
    ("Overlay.close", "(self)", "关闭覆盖层与 Tk 主循环。"),
    ("Overlay.add_rect", "(self, x1, y1, x2, y2, *, outline='red', width=4, fill='')", None),
    ("Overlay.add_circle", "(self, cx, cy, r, *, outline='lime', width=6, fill='')", None),
    ("Overlay.add_point", "(self, x, y, r=4, *, fill='yellow', outline=None, width=1)", None),
    ("Overlay.add_line", "(self, x1, y1, x2, y2, *, color='red', width=3, arrow=False)", None),
    ("Overlay.add_text", "(self, x, y, text, *, color='black', font='Arial 14', background='yellow')", None),
    ("Overlay.set_click_through", "(self, enabled: bool)", None),
    ("Overlay._tk_thread_main", "(self)", None),
    ("Overlay._call", "(self, fn: Callable[[], Optional[object]], need_result: bool = False)",
     "把 fn 投递到 Tk 线程执行。need_result=True 时同步等待返回值。"),
    ("Overlay._to_canvas", "(self, x: float, y: float) -> Tuple[float, float]", None),
    ("Overlay._rect_coords", "(self, x1, y1, x2, y2)", None),
    # overlay singleton
    ("_OverlaySingleton", NO_CHECK, None),
    ("_OverlaySingleton.get", "(**kwargs) -> Overlay",
     "获取（或创建）全局唯一 Overlay。\n"
     "如果已有实例但已经关闭，会自动重建。\n"
     "kwargs 会在首次创建时传入 Overlay(**kwargs)。\n"
     "后续调用忽略 kwargs（如需改变参数，请先显式 close）。"),
    ("_OverlaySingleton.close", "()", "关闭并清空全局实例。"),
    ("get_overlay", "(**kwargs) -> Overlay",
     "便捷函数：获取全局 Overlay 单例。\n示例：ov = get_overlay(click_through=True)"),
    # key tables
    ("GlobalKeyNames", NO_CHECK, list.__doc__),
    ("Keys", NO_CHECK, "Key codes from Win32."),
    ("CharacterCodes", NO_CHECK, dict.__doc__),
    ("SpecialKeyNames", NO_CHECK, dict.__doc__),
    # clipboard
    ("SetClipboardText", "(text: str) -> bool", "\n    Return bool, True if succeed otherwise False.\n    "),
    # the Win32 class: mouse, capture, keys and typing
    ("Win32", "(hwnd)", None),
    ("Win32.__init__", "(self, hwnd)", None),
    ("Win32._overlay", NO_CHECK, None),
    ("Win32.activate", "(self)", method_doc("Activate the window.")),
    ("Win32.click", f"(self, x: int, y: int, button: {BUTTONS} = 'left', activate: bool = False, move: bool = False)",
     method_doc("Click at the specified client coordinates, with an option to move the mouse first.", [
         "x: The x-coordinate.", "y: The y-coordinate.", 'button: The button to click. Default is "left".',
         "activate: Whether to activate the window before clicking.",
         "move: Whether to move the mouse to the position before clicking and trigger a mouse click event."])),
    ("Win32.hover", "(self, x: int, y: int)", method_doc("Move the mouse to the specified client coordinates.")),
    ("Win32.double_click", "(self, x: int, y: int, activate: bool = False, move: bool = False)",
     method_doc("Double click at the specified client coordinates, with an option to move the mouse first.", [
         "x: The x-coordinate.", "y: The y-coordinate.", "activate: Whether to activate the window before clicking.",
         "move: Whether to move the mouse to the position before double-clicking."])),
    ("Win32.hover_by_bbox", f"(self, bbox, pos: {POS_KINDS} = 'center', xbias: int = 0, ybias: int = 0)",
     method_doc("Move the mouse to the specified position relative to the bounding box.", [
         "bbox: The bounding box (left, top, right, bottom).", 'pos: The position to move to. Default is "center".',
         "xbias: The x-coordinate bias. Default is 0.", "ybias: The y-coordinate bias. Default is 0."])),
    ("Win32.click_by_bbox", f"(self, bbox, pos: {POS_KINDS} = 'center', button: {BUTTONS} = 'left', "
                            "double_click: bool = False, xbias: int = 0, ybias: int = 0, activate: bool = False, "
                            "move: bool = False)",
     method_doc("Click at the specified position relative to the bounding box.", [
         "bbox: The bounding box (left, top, right, bottom).", 'pos: The position to click. Default is "center".',
         'button: The button to click. Default is "left". When `double_click` is True, this argument is ignored.',
         "double_click: Whether to double click. Default is False.", "xbias: The x-coordinate bias. Default is 0.",
         "ybias: The y-coordinate bias. Default is 0."])),
    ("Win32.scroll_wheel", "(self, bbox, delta=120, use_safe_coord=True)",
     method_doc("Scroll the mouse wheel at the specified client coordinates.", [
         "bbox: 边界矩形 (left, top, right, bottom) 或 Rect 对象",
         "delta: 滚动量，默认为120。正值向上滚动，负值向下滚动",
         "use_safe_coord: 是否使用安全坐标（远离窗口边缘），默认为True"])),
    ("Win32.input", "(self, content: str, delay: float = -1)",
     method_doc("Input text.", ["content: The text to input.",
                                "delay: The delay between each character. Default is random between 0.01 and 0.05"],
                blank="        ")),
    ("Win32.send_keys_shortcut", "(self, keys: str)",
     "\n        Send a key combination.\n\n        Args:\n            keys: The key combination. str\n\n"
     "        Example:\n            send_keys_shortcut('{LCTRL}{V}')  # Paste\n        "),
    ("Win32.shortcut_paste", "(self)", method_doc("Paste the clipboard content.")),
    ("Win32.shortcut_copy", "(self)", method_doc("Copy the selected content.")),
    ("Win32.shortcut_search", "(self)", method_doc("Open the search dialog.")),
    ("Win32.shortcut_select_all", "(self)", method_doc("Select all text.")),
    (
        "Win32.capture",
        "(self, bbox)",
        method_doc(
            "Capture the window's own picture, cut to a rectangle of the screen.",
            [
                "bbox: (left, top, right, bottom) in screen coordinates, as GetWindowRect gives them, not client "
                "coordinates; parts outside the window are black.",
                "Returns a PIL.Image.Image in RGB mode, (right - left) x (bottom - top) pixels.",
            ],
        ),
    ),
    # finding windows and controls
    ("Win32.title", "(self) -> str", method_doc("The window's title (its window text).")),
    ("Win32.class_name", "(self) -> str", method_doc("The window's class name.")),
    ("Win32.process_id", "(self) -> int", method_doc("The id of the process that owns the window.")),
    ("Win32.rect", "(self) -> Tuple[int, int, int, int]",
     method_doc("The window rectangle (left, top, right, bottom) in screen pixels.")),
    ("Win32.children", f"(self, {CRITERIA}, visible_only: bool = True) -> list[Win32]",
     lambda doc: doc.startswith("\n        All descendant windows (child controls) matching every given criterion")),
    ("Win32.child_at", "(self, x: int, y: int) -> Win32",
     lambda doc: doc.startswith("\n        The deepest visible child window under the screen point (x, y)")),
    ("Win32.find_image", f"(self, {IMAGE}, limit: Optional[int] = None, {IMAGE_TAIL}) -> list[ImageMatch]",
     lambda doc: "covered window" in doc),
    ("Win32.find_image_one", f"(self, {IMAGE}, {IMAGE_TAIL}) -> ImageMatch",
     lambda doc: "ImageNotFoundError" in doc),
    ("Win32.wait_image", f"(self, {IMAGE}, {IMAGE_TAIL}, timeout: float = 10.0) -> ImageMatch",
     lambda doc: "ImageNotFoundError" in doc),
    ("Win32.element", "(self) -> Element",
     lambda doc: doc.startswith("\n        The window's UI Automation element")),
    # a control's text and the window's menu
    ("Win32.text", "(self) -> str", lambda doc: "WM_GETTEXT" in doc and "1460" in doc),
    ("Win32.menu_items", "(self) -> list[dict[str, object]]", lambda doc: "id (the command id" in doc),
    ("Win32.menu_select", "(self, path: str) -> None", lambda doc: "LookupError naming the path" in doc),
    # element geometry
    ("RollIntoView", "(win, ele, equal=True, bias=0)",
     function_doc("将目标元素滚动到主窗口内可见区域",
                  [WIN, ELE, "bias: 偏移量，元素边缘需要超过这个量才算完全在窗口内 (默认为0)"], None, blank="")),
    ("CheckElementPosition", "(win, ele, bias=0)",
     function_doc("判断目标元素相对于主窗口的位置关系", [WIN, ELE, "bias: 偏移量，调整判断的边界 (默认为0)"],
                  "dict: 包含各种位置关系判断结果的字典")),
    ("IsElementInWindow", "(win, ele, bias=0)",
     function_doc("判断元素是否在窗口内（仅垂直方向）", [WIN, ELE, "bias: 偏移量 (默认为0)"],
                  "bool: True表示元素在窗口内，False表示不在")),
    ("GetElementPositionDescription", "(win, ele, bias=0)",
     function_doc("获取元素位置的文字描述", [WIN, ELE, "bias: 偏移量 (默认为0)"], "str: 位置关系的文字描述")),
    # bound after the public surface: the Windows error type, the simulated desktop, finding windows
    ("error", NO_CHECK, "A Windows function failed; winerror holds its error code and funcname its name."),
    ("simulated", NO_CHECK, lambda doc: doc.startswith("The simulated desktop: a Windows-like desktop kept")),
    ("find_windows", f"({CRITERIA}, process_id: Optional[int] = None, visible_only: bool = True) -> list[Win32]",
     lambda doc: doc.startswith("Find the top-level windows matching every given criterion, front to back.")),
    ("find_window", f"({CRITERIA}, process_id: Optional[int] = None, visible_only: bool = True) -> Win32",
     lambda doc: "WindowNotFoundError" in doc and "AmbiguousWindowError" in doc),
    ("wait_window", f"({CRITERIA}, process_id: Optional[int] = None, visible_only: bool = True, "
                    "timeout: float = 10.0) -> Win32",
     lambda doc: doc.startswith("Wait until exactly one top-level window matches")),
    ("WindowNotFoundError", NO_CHECK, "No window matched the criteria of find_window."),
    ("AmbiguousWindowError", NO_CHECK, "Several windows matched the criteria of find_window."),
    # UI Automation elements
    # Element's properties are no rows here: NO_CHECK keeps it out of the member-order test.
    ("Element", NO_CHECK, lambda doc: doc.startswith("A user-interface element seen through UI Automation")),
    ("Element.refresh", "(self) -> Element", lambda doc: "one request" in doc),
    ("Element.current", "(self, property: str) -> object", lambda doc: "one request" in doc),
    ("Element.parent", "(self) -> Optional[Element]", lambda doc: "parent" in doc),
    ("Element.children", "(self, properties: Optional[Tuple[str, ...] | list[str]] = None) -> list[Element]",
     lambda doc: "one request" in doc and "properties=" in doc),
    ("Element.find", f"(self, {ELEMENT_CRITERIA}) -> Element",
     lambda doc: "ElementNotFoundError" in doc and "AmbiguousElementError" in doc),
    ("Element.find_all", f"(self, {ELEMENT_CRITERIA}) -> list[Element]", lambda doc: "two requests" in doc),
    ("Element.wait", f"(self, {ELEMENT_CRITERIA}, timeout: float = 10.0) -> Element",
     lambda doc: "TimeoutError" in doc),
    ("Element.tree",
     "(self, depth: Optional[int] = None, properties: Optional[Tuple[str, ...] | list[str]] = None) "
     "-> dict[str, object]",
     lambda doc: "one request" in doc and "properties=" in doc),
    ("Element.invoke", "(self) -> None", lambda doc: "Invoke pattern" in doc),
    ("Element.set_value", "(self, text: str) -> None", lambda doc: "Value pattern" in doc),
    ("Element.toggle", "(self) -> None", lambda doc: "Toggle pattern" in doc),
    ("Element.select", "(self) -> None", lambda doc: "SelectionItem pattern" in doc),
    ("Element.expand", "(self) -> None", lambda doc: "ExpandCollapse pattern" in doc),
    ("Element.collapse", "(self) -> None", lambda doc: "ExpandCollapse pattern" in doc),
    ("Element.scroll_into_view", "(self) -> None", lambda doc: "ScrollItem pattern" in doc),
    ("Element.Exists", "(self, max_seconds: float = 0) -> bool", lambda doc: "one request" in doc),
    ("Element.WheelUp", "(self) -> None", lambda doc: "Scroll pattern" in doc),
    ("Element.WheelDown", "(self) -> None", lambda doc: "Scroll pattern" in doc),
    ("Element.Rect", NO_CHECK, lambda doc: doc.startswith("An element's rectangle in screen pixels")),
    ("element_from_point", "(x: int, y: int) -> Element", lambda doc: doc.startswith("The deepest element under")),
    ("focused_element", "() -> Element", lambda doc: doc.startswith("The element that has the keyboard focus")),
    ("ElementNotFoundError", NO_CHECK, "No element matched the criteria of Element.find."),
    ("AmbiguousElementError", NO_CHECK, "Several elements matched the criteria of Element.find."),
    ("ElementGoneError", NO_CHECK,
     "The element is no longer there (its window closed or its provider removed it)."),
    ("PatternNotSupportedError", NO_CHECK, "The element lacks the control pattern the action needs."),
    # keys a killed caller left marked down
    ("release_keys", "(window) -> list[int]", lambda doc: "killed" in doc and "os._exit" in doc),
    # finding a picture
    ("ImageMatch", NO_CHECK, lambda doc: doc.startswith("Where a picture was found")),
    ("find_image", f"({IMAGE}, limit: Optional[int] = None, {IMAGE_TAIL}) -> list[ImageMatch]",
     lambda doc: doc.startswith("Find a picture on the screen")),
    ("find_image_one", f"({IMAGE}, {IMAGE_TAIL}) -> ImageMatch", lambda doc: "ImageNotFoundError" in doc),
    ("wait_image", f"({IMAGE}, {IMAGE_TAIL}, timeout: float = 10.0) -> ImageMatch",
     lambda doc: "ImageNotFoundError" in doc),
    ("locate_image", "(image: Image.Image | str | bytes | os.PathLike[str], haystack: Image.Image, *, "
                     "region: Optional[Tuple[int, int, int, int]] = None, confidence: float = 0.95, "
                     f"grayscale: bool = False, scales: Tuple[float, ...] = (1.0,), limit: Optional[int] = None, "
                     f"{IMAGE_TAIL}) -> list[ImageMatch]",
     lambda doc: doc.startswith("Find a picture in another picture")),
    ("grab_screen", "(rect: Optional[Tuple[int, int, int, int]] = None) -> Image.Image",
     lambda doc: doc.startswith("The picture of the screen")),
    ("ImageNotFoundError", NO_CHECK, "No match for the picture of find_image_one or wait_image."),
    # the console command
    ("main", "(argv=None) -> int", lambda doc: doc.startswith("Run the deskwand console command")),
]
# fmt: on


def bound_names():
    """The module's own names in binding order (the top-level rows of SURFACE)."""
    return [path for path, _, _ in SURFACE if "." not in path]


def members_of(cls):
    """The members of `cls` in definition order (its member rows in SURFACE)."""
    return [path.split(".", 1)[1] for path, _, _ in SURFACE if path.startswith(cls + ".")]


# The classes whose every member SURFACE lists; the data and constant classes (NO_CHECK) hold
# fields and values the table does not enumerate.
CLASSES_WITH_MEMBERS = [
    path for path, signature, _ in SURFACE if "." not in path and signature is not NO_CHECK and members_of(path)
]


def landed(path):
    """The object at a dotted path of the module; a missing name fails the test."""
    target = deskwand
    for part in path.split("."):
        assert hasattr(target, part), f"deskwand.{path} is missing"
        target = getattr(target, part)
    return target


def signature_of(text):
    namespace = dict(vars(deskwand))  # the typing names, and Overlay for the result annotations
    exec(f"def declared{text}: pass", namespace)
    return inspect.signature(namespace["declared"])


@pytest.mark.parametrize("path, signature, doc", [pytest.param(*row, id=row[0]) for row in SURFACE])
def test_signature_and_docstring(path, signature, doc):
    target = landed(path)
    if signature is not NO_CHECK:
        expected = signature_of(signature)
        actual = inspect.signature(target)
        assert str(actual) == str(expected)
        assert actual == expected  # annotation and default values, not only their text
    if callable(doc) and not isinstance(doc, str):
        assert target.__doc__ is not None and doc(target.__doc__), repr(target.__doc__)
    else:
        assert target.__doc__ == doc


@pytest.mark.parametrize(
    "path, text",
    [
        pytest.param("Overlay._call", "Callable[[], Optional[object]]", id="call-fn"),
        pytest.param("Win32.click", "Literal['left', 'right', 'mid']", id="click-button"),
        pytest.param("Win32.input", None, id="input-delay-is-int"),
    ],
)
def test_annotation_values_are_typing_objects(path, text):
    target = landed(path)
    parameters = list(inspect.signature(target).parameters.values())
    if text is None:
        assert type(parameters[-1].default) is int
    else:
        typed = [p.annotation for p in parameters if not isinstance(p.annotation, str) and p.annotation is not p.empty]
        assert eval(text, dict(vars(deskwand))) in typed


@pytest.mark.parametrize(
    "cls, bases",
    [
        ("_ShapeBase", ("object",)),
        ("Rect", ("_ShapeBase",)),
        ("Circle", ("_ShapeBase",)),
        ("Point", ("_ShapeBase",)),
        ("Line", ("_ShapeBase",)),
        ("Text", ("_ShapeBase",)),
        ("Overlay", ("object",)),
        ("_OverlaySingleton", ("object",)),
        ("Keys", ("object",)),
        ("Win32", ("object",)),
        ("WindowNotFoundError", ("LookupError",)),
        ("ImageNotFoundError", ("LookupError",)),
        ("AmbiguousWindowError", ("LookupError",)),
        ("Element", ("object",)),
        ("ElementNotFoundError", ("LookupError",)),
        ("AmbiguousElementError", ("LookupError",)),
        ("ElementGoneError", ("LookupError",)),
        ("PatternNotSupportedError", ("Exception",)),
    ],
)
def test_class_bases(cls, bases):
    assert tuple(b.__name__ for b in landed(cls).__bases__) == bases


@pytest.mark.parametrize("cls", CLASSES_WITH_MEMBERS)
def test_members_in_definition_order(cls):
    bookkeeping = {"__module__", "__qualname__", "__doc__", "__dict__", "__weakref__"}
    assert [name for name in vars(landed(cls)) if name not in bookkeeping] == members_of(cls)


def test_singleton_class_data():
    singleton = landed("_OverlaySingleton")
    assert isinstance(vars(singleton)["get"], classmethod) and isinstance(vars(singleton)["close"], classmethod)
    assert type(singleton._lock) is type(deskwand.threading.RLock())
    assert singleton._instance_ref is None
    assert singleton.__annotations__ == {"_instance_ref": "weakref.ReferenceType[Overlay] | None"}


def test_overlay_property_of_win32_is_read_only():
    prop = vars(landed("Win32"))["_overlay"]
    assert isinstance(prop, property) and prop.fset is None and prop.__doc__ is None


def test_overlay_options_are_keyword_only():
    with pytest.raises(TypeError):
        landed("Overlay")(True)


@pytest.mark.parametrize(
    "name, kind",
    [
        ("GlobalKeyNames", list),
        ("CharacterCodes", dict),
        ("SpecialKeyNames", dict),
    ],
)
def test_key_tables_are_plain_containers(name, kind):
    assert type(landed(name)) is kind
