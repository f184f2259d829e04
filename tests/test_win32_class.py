"""Win32: the handle field, activation and the development marker (its surface is in test_surface.py)."""

import pytest

import deskwand
from deskwand import Win32
from helpers import JOIN_SECONDS, overlay_threads, sent, wait_until


@pytest.mark.parametrize(
    "hwnd", [pytest.param(12345, id="int"), pytest.param("not a handle", id="str"), pytest.param(None, id="none")]
)
def test_constructor_stores_handle_unchanged_without_platform_calls(desk, hwnd):
    w = Win32(hwnd)
    assert w.hwnd is hwnd
    assert desk.calls() == []


@pytest.mark.parametrize(
    "create",
    [
        pytest.param(dict(show="minimized"), id="minimised"),
        pytest.param(dict(show="maximized"), id="maximised"),
        pytest.param(dict(topmost=True), id="topmost"),
    ],
)
def test_activate_restores_raises_and_drops_topmost(desk, create):
    target = desk.create_window(rect=(50, 60, 450, 360), **create)
    front = desk.create_window(rect=(0, 0, 800, 600))
    desk.clear_events()
    assert Win32(target).activate() is None
    # The requests never wait for the window's thread; the window then answers within the bound.
    calls = desk.calls()
    assert calls[::2] == [
        ("ShowWindowAsync", target, 1),
        ("SetWindowPos", target, -1, 0, 0, 0, 0, 0x4003),
        ("SetWindowPos", target, -2, 0, 0, 0, 0, 0x4003),
    ]
    # Each request is followed by a WM_NULL, all within the one bound (5 s, counted from the start).
    assert [c[:6] for c in calls[1::2]] == [("SendMessageTimeout", target, 0, 0, 0, 2)] * 3
    assert all(4000 < c[6] <= 5000 for c in calls[1::2])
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
    assert desk.calls("ShowWindowAsync")[-1] == ("ShowWindowAsync", a, 1)


class OverlayRecorder:
    """Stands in for the overlay singleton: records add_point and flash calls."""

    def __init__(self, desk):
        self.desk = desk
        self.log = []

    def add_point(self, *args, **kwargs):
        # Remember how much input the window had received when the marker was drawn.
        self.log.append(("add_point", args, kwargs, len(sent(self.desk))))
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


@pytest.mark.parametrize(
    "value, drawn",
    [
        pytest.param(None, False, id="unset"),
        pytest.param("", False, id="empty"),
        pytest.param("0", True, id="zero-string"),
        pytest.param("yes", True, id="word"),
    ],
)
def test_click_draws_marker_only_with_the_switch_set(desk, overlay, monkeypatch, value, drawn):
    hwnd = desk.create_window()
    if value is None:
        monkeypatch.delenv("kestrel4_DEVELOP", raising=False)
    else:
        monkeypatch.setenv("kestrel4_DEVELOP", value)
    Win32(hwnd).click(300, 400)
    expected = [("add_point", (300, 400, 6), {"fill": "red"}, 0), ("flash", (), {})] if drawn else []
    assert overlay.log == expected
    assert len(sent(desk)) == 2


def test_switch_is_read_at_every_call(desk, overlay, monkeypatch):
    w = Win32(desk.create_window())
    monkeypatch.delenv("kestrel4_DEVELOP", raising=False)
    w.click(1, 2)
    monkeypatch.setenv("kestrel4_DEVELOP", "1")
    w.click(3, 4)
    assert [entry[1] for entry in overlay.log if entry[0] == "add_point"] == [(3, 4, 6)]


@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda w: w.double_click(150, 160), id="double_click"),
        pytest.param(lambda w: w.hover(150, 160), id="hover"),
        pytest.param(lambda w: w.hover_by_bbox((140, 150, 160, 170)), id="hover_by_bbox"),
        pytest.param(lambda w: w.scroll_wheel((140, 150, 160, 170)), id="scroll_wheel"),
        pytest.param(lambda w: w.click_by_bbox((140, 150, 160, 170), double_click=True), id="click_by_bbox-double"),
    ],
)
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
    hwnd = desk.create_window()
    monkeypatch.setenv("kestrel4_DEVELOP", "1")
    overlay = deskwand.get_overlay()  # held here so the singleton keeps this one
    made = []
    real_add_point = overlay.add_point

    def spying_add_point(*args, **kwargs):
        made.append(real_add_point(*args, **kwargs))
        return made[-1]

    overlay.add_point = spying_add_point
    try:
        Win32(hwnd).click(300, 400)
        (point,) = made
        assert type(point).__name__ == "Point"
        assert (point._x, point._y, point._r) == (300, 400, 6)
        assert overlay._call(lambda: overlay._canvas.itemcget(point._id, "fill"), need_result=True) == "red"
        assert len(sent(desk)) == 2
        # Three toggles half a second apart, then the point is removed.
        assert wait_until(
            lambda: point._id not in overlay._call(lambda: overlay._canvas.find_all(), need_result=True),
            timeout=10,
            interval=0.1,
        ), "the flashed marker was never removed"
    finally:
        overlay.close()
        for thread in overlay_threads():
            thread.join(timeout=JOIN_SECONDS)
