"""Win32: the class surface, the handle field, activation and the development marker."""
import inspect

import pytest

import deskwand
from deskwand import Win32


def test_members_in_class_body_order():
    names = [n for n in vars(Win32) if n not in ("__module__", "__qualname__", "__doc__", "__dict__", "__weakref__")]
    assert names == [
        "__init__", "_overlay", "activate", "click", "hover", "double_click", "hover_by_bbox", "click_by_bbox",
        "scroll_wheel", "input", "send_keys_shortcut", "shortcut_paste", "shortcut_copy", "shortcut_search",
        "shortcut_select_all", "capture",
        # beyond the described class, after its members: finding windows and controls
        "title", "class_name", "process_id", "rect", "children", "child_at"]
    assert Win32.__doc__ is None
    assert Win32.__bases__ == (object,)
    assert isinstance(vars(Win32)["_overlay"], property)


@pytest.mark.parametrize("name, signature", [
    pytest.param("__init__", "(self, hwnd)", id="init"),
    pytest.param("activate", "(self)", id="activate"),
    pytest.param("click", "(self, x: int, y: int, button: Literal['left', 'right', 'mid'] = 'left', "
                          "activate: bool = False, move: bool = False)", id="click"),
    pytest.param("hover", "(self, x: int, y: int)", id="hover"),
    pytest.param("double_click", "(self, x: int, y: int, activate: bool = False, move: bool = False)",
                 id="double_click"),
    pytest.param("hover_by_bbox", "(self, bbox, pos: Literal['center', 'top', 'bottom', 'right', 'left'] = 'center', "
                                  "xbias: int = 0, ybias: int = 0)", id="hover_by_bbox"),
    pytest.param("click_by_bbox", "(self, bbox, pos: Literal['center', 'top', 'bottom', 'right', 'left'] = 'center', "
                                  "button: Literal['left', 'right', 'mid'] = 'left', double_click: bool = False, "
                                  "xbias: int = 0, ybias: int = 0, activate: bool = False, move: bool = False)",
                 id="click_by_bbox"),
    pytest.param("scroll_wheel", "(self, bbox, delta=120, use_safe_coord=True)", id="scroll_wheel"),
    pytest.param("capture", "(self, bbox)", id="capture"),
])
def test_signatures(name, signature):
    assert str(inspect.signature(getattr(Win32, name))).replace("typing.", "") == signature


E = " " * 8
A = " " * 12


@pytest.mark.parametrize("name, doc", [
    pytest.param("__init__", None, id="init"),
    pytest.param("capture", None, id="capture"),
    pytest.param("activate", f"\n{E}Activate the window.\n{E}", id="activate"),
    pytest.param("hover", f"\n{E}Move the mouse to the specified client coordinates.\n{E}", id="hover"),
    pytest.param("click", (
        f"\n{E}Click at the specified client coordinates, with an option to move the mouse first.\n\n{E}Args:\n"
        f"{A}x: The x-coordinate.\n{A}y: The y-coordinate.\n"
        f'{A}button: The button to click. Default is "left".\n'
        f"{A}activate: Whether to activate the window before clicking.\n"
        f"{A}move: Whether to move the mouse to the position before clicking and trigger a mouse click event.\n{E}"),
        id="click"),
    pytest.param("double_click", (
        f"\n{E}Double click at the specified client coordinates, with an option to move the mouse first.\n\n"
        f"{E}Args:\n{A}x: The x-coordinate.\n{A}y: The y-coordinate.\n"
        f"{A}activate: Whether to activate the window before clicking.\n"
        f"{A}move: Whether to move the mouse to the position before double-clicking.\n{E}"), id="double_click"),
    pytest.param("hover_by_bbox", (
        f"\n{E}Move the mouse to the specified position relative to the bounding box.\n\n{E}Args:\n"
        f"{A}bbox: The bounding box (left, top, right, bottom).\n"
        f'{A}pos: The position to move to. Default is "center".\n'
        f"{A}xbias: The x-coordinate bias. Default is 0.\n{A}ybias: The y-coordinate bias. Default is 0.\n{E}"),
        id="hover_by_bbox"),
    pytest.param("click_by_bbox", (
        f"\n{E}Click at the specified position relative to the bounding box.\n\n{E}Args:\n"
        f"{A}bbox: The bounding box (left, top, right, bottom).\n"
        f'{A}pos: The position to click. Default is "center".\n'
        f'{A}button: The button to click. Default is "left". When `double_click` is True, this argument is ignored.\n'
        f"{A}double_click: Whether to double click. Default is False.\n"
        f"{A}xbias: The x-coordinate bias. Default is 0.\n{A}ybias: The y-coordinate bias. Default is 0.\n{E}"),
        id="click_by_bbox"),
    pytest.param("scroll_wheel", (
        f"\n{E}Scroll the mouse wheel at the specified client coordinates.\n\n{E}Args:\n"
        f"{A}bbox: 边界矩形 (left, top, right, bottom) 或 Rect 对象\n"
        f"{A}delta: 滚动量，默认为120。正值向上滚动，负值向下滚动\n"
        f"{A}use_safe_coord: 是否使用安全坐标（远离窗口边缘），默认为True\n{E}"), id="scroll_wheel"),
])
def test_docstrings(name, doc):
    assert getattr(Win32, name).__doc__ == doc


@pytest.mark.parametrize("hwnd", [pytest.param(12345, id="int"), pytest.param("not a handle", id="str"),
                                  pytest.param(None, id="none")])
def test_constructor_stores_handle_unchanged_without_platform_calls(desk, hwnd):
    w = Win32(hwnd)
    assert w.hwnd is hwnd
    assert desk.calls() == []


@pytest.mark.parametrize("create", [
    pytest.param(dict(show="minimized"), id="minimised"),
    pytest.param(dict(show="maximized"), id="maximised"),
    pytest.param(dict(topmost=True), id="topmost"),
])
def test_activate_restores_raises_and_drops_topmost(desk, create):
    target = desk.create_window(rect=(50, 60, 450, 360), **create)
    front = desk.create_window(rect=(0, 0, 800, 600))
    desk.clear_events()
    assert Win32(target).activate() is None
    assert desk.calls() == [("ShowWindow", target, 1), ("SetWindowPos", target, -1, 0, 0, 0, 0, 3),
                            ("SetWindowPos", target, -2, 0, 0, 0, 0, 3)]
    info = desk.window_info(target)
    assert info["show"] == "normal"
    assert info["topmost"] is False
    assert info["rect"] == (50, 60, 450, 360)
    assert desk.z_order()[:2] == [target, front]


def test_reassigned_handle_retargets_and_bad_handle_raises_platform_error(desk):
    a = desk.create_window()
    w = Win32(0xDEAD)
    with pytest.raises(deskwand.error) as caught:
        w.activate()
    assert caught.value.winerror == 1400
    w.hwnd = a
    w.activate()
    assert desk.calls("ShowWindow")[-1] == ("ShowWindow", a, 1)


class OverlayRecorder:
    """Stands in for the overlay singleton: records add_point and flash calls."""

    def __init__(self, desk):
        self.desk = desk
        self.log = []

    def add_point(self, *args, **kwargs):
        # Remember how much input the window had received when the marker was drawn.
        self.log.append(("add_point", args, kwargs, len(self.desk.calls("SendMessage"))))
        recorder = self

        class Handle:
            def flash(self, *a, **k):
                recorder.log.append(("flash", a, k))
        return Handle()


@pytest.fixture
def overlay(desk, monkeypatch):
    recorder = OverlayRecorder(desk)
    monkeypatch.setattr(deskwand, "get_overlay", lambda: recorder, raising=False)
    return recorder


@pytest.mark.parametrize("value, drawn", [
    pytest.param(None, False, id="unset"),
    pytest.param("", False, id="empty"),
    pytest.param("0", True, id="zero-string"),
    pytest.param("yes", True, id="word"),
])
def test_click_draws_marker_only_with_the_switch_set(desk, overlay, monkeypatch, value, drawn):
    hwnd = desk.create_window()
    if value is None:
        monkeypatch.delenv("kestrel4_DEVELOP", raising=False)
    else:
        monkeypatch.setenv("kestrel4_DEVELOP", value)
    Win32(hwnd).click(300, 400)
    expected = [("add_point", (300, 400, 6), {"fill": "red"}, 0), ("flash", (), {})] if drawn else []
    assert overlay.log == expected
    assert len(desk.calls("SendMessage")) == 2


def test_switch_is_read_at_every_call(desk, overlay, monkeypatch):
    w = Win32(desk.create_window())
    monkeypatch.delenv("kestrel4_DEVELOP", raising=False)
    w.click(1, 2)
    monkeypatch.setenv("kestrel4_DEVELOP", "1")
    w.click(3, 4)
    assert [entry[1] for entry in overlay.log if entry[0] == "add_point"] == [(3, 4, 6)]


@pytest.mark.parametrize("call", [
    pytest.param(lambda w: w.double_click(150, 160), id="double_click"),
    pytest.param(lambda w: w.hover(150, 160), id="hover"),
    pytest.param(lambda w: w.hover_by_bbox((140, 150, 160, 170)), id="hover_by_bbox"),
    pytest.param(lambda w: w.scroll_wheel((140, 150, 160, 170)), id="scroll_wheel"),
    pytest.param(lambda w: w.click_by_bbox((140, 150, 160, 170), double_click=True), id="click_by_bbox-double"),
])
def test_only_click_draws_the_marker(desk, overlay, monkeypatch, call):
    monkeypatch.setenv("kestrel4_DEVELOP", "1")
    call(Win32(desk.create_window()))
    assert overlay.log == []


def test_click_by_bbox_draws_marker_through_click(desk, overlay, monkeypatch):
    monkeypatch.setenv("kestrel4_DEVELOP", "1")
    Win32(desk.create_window()).click_by_bbox((140, 150, 161, 171))
    assert overlay.log[0][:3] == ("add_point", (150, 160, 6), {"fill": "red"})


def test_marker_failure_propagates_before_any_input(desk, monkeypatch):
    hwnd = desk.create_window()

    def broken():
        raise RuntimeError("no overlay here")
    monkeypatch.setattr(deskwand, "get_overlay", broken, raising=False)
    monkeypatch.setenv("kestrel4_DEVELOP", "1")
    with pytest.raises(RuntimeError, match="no overlay here"):
        Win32(hwnd).click(300, 400, activate=True, move=True)
    assert desk.calls() == []


def test_overlay_property_asks_the_singleton_each_time(monkeypatch):
    made = []
    monkeypatch.setattr(deskwand, "get_overlay", lambda: made.append(object()) or made[-1], raising=False)
    w = Win32(1)
    first, second = w._overlay, w._overlay
    assert [first, second] == made and first is not second
    assert "_overlay" not in vars(w)


def test_marker_on_the_real_overlay_flashes_and_goes(desk, display, monkeypatch):
    import threading
    import time
    hwnd = desk.create_window()
    monkeypatch.setenv("kestrel4_DEVELOP", "1")
    overlay = deskwand.get_overlay()   # held here so the singleton keeps this one
    made = []
    real_add_point = overlay.add_point

    def spying_add_point(*args, **kwargs):
        made.append(real_add_point(*args, **kwargs))
        return made[-1]
    overlay.add_point = spying_add_point
    try:
        Win32(hwnd).click(300, 400)
        point, = made
        assert type(point).__name__ == "Point"
        assert (point._x, point._y, point._r) == (300, 400, 6)
        assert overlay._call(lambda: overlay._canvas.itemcget(point._id, "fill"), need_result=True) == "red"
        assert len(desk.calls("SendMessage")) == 2
        # Three toggles half a second apart, then the point is removed.
        deadline = time.monotonic() + 10
        while point._id in overlay._call(lambda: overlay._canvas.find_all(), need_result=True):
            assert time.monotonic() < deadline, "the flashed marker was never removed"
            time.sleep(0.1)
    finally:
        overlay.close()
        for thread in threading.enumerate():
            if thread.name == "OverlayTk":
                thread.join(timeout=10)
