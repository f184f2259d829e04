"""Win32 hover_by_bbox and click_by_bbox: box forms, anchor names, offsets and dispatch."""

import struct

import pytest

from deskwand import Win32
from helpers import sent
from ui_doubles import rect_named


class Recorder(Win32):
    """Records the point methods instead of sending input, to see the computed points."""

    def __init__(self, hwnd=1):
        super().__init__(hwnd)
        self.log = []

    def hover(self, x, y):
        self.log.append(("hover", x, y))

    def click(self, x, y, button="left", activate=False, move=False):
        self.log.append(("click", x, y, button, activate, move))

    def double_click(self, x, y, activate=False, move=False):
        self.log.append(("double_click", x, y, activate, move))


BOX = (100, 200, 301, 401)

ANCHORS = [
    ("center", (200, 300)),
    ("top", (200, 200)),
    ("bottom", (200, 401)),
    ("right", (301, 300)),
    ("left", (100, 300)),
    ("lefttop", (100, 200)),
    ("leftbottom", (100, 401)),
    ("righttop", (301, 200)),
    ("rightbottom", (301, 401)),
]
HOVER_ONLY = [
    ("rightcenter", (301, 300)),
    ("leftcenter", (100, 300)),
    ("topcenter", (200, 200)),
    ("bottomcenter", (200, 401)),
]


@pytest.mark.parametrize(
    "pos, point",
    [pytest.param(p, pt, id=p) for p, pt in ANCHORS + HOVER_ONLY]
    + [
        pytest.param("CENTER", (200, 300), id="upper-case"),
        pytest.param("RightBottom", (301, 401), id="mixed-case"),
        pytest.param("LeftCenter", (100, 300), id="mixed-case-hover-only"),
    ],
)
def test_hover_anchor_points(pos, point):
    w = Recorder()
    assert w.hover_by_bbox(BOX, pos) is None
    assert w.log == [("hover", *point)]


@pytest.mark.parametrize(
    "pos, point",
    [pytest.param(p, pt, id=p) for p, pt in ANCHORS]
    + [
        pytest.param("LEFTTOP", (100, 200), id="upper-case"),
    ],
)
def test_click_anchor_points(pos, point):
    w = Recorder()
    w.click_by_bbox(BOX, pos)
    assert w.log == [("click", *point, "left", False, False)]


@pytest.mark.parametrize("pos", ["rightcenter", "LeftCenter", "TOPCENTER", "bottomCenter", "middle", ""])
def test_click_rejects_names_it_does_not_know(pos):
    w = Recorder()
    with pytest.raises(ValueError, match="^Invalid position$"):
        w.click_by_bbox(BOX, pos, activate=True)
    assert w.log == []


def test_hover_rejects_unknown_name_and_non_string():
    w = Recorder()
    with pytest.raises(ValueError, match="^Invalid position$"):
        w.hover_by_bbox(BOX, "centre")
    with pytest.raises(AttributeError):
        w.hover_by_bbox(BOX, 5)
    assert w.log == []


@pytest.mark.parametrize(
    "bbox, pos, point",
    [
        pytest.param((-101, -11, 0, 0), "center", (-51, -6), id="floor-of-negatives"),
        pytest.param((0, 0, 3, 3), "center", (1, 1), id="floor-of-odd"),
        pytest.param((10**30, 0, 10**30 + 3, 2), "center", (10**30 + 1, 1), id="huge-ints"),
        pytest.param((0.5, 0, 3, 2), "center", (1.0, 1), id="float-floor"),
        pytest.param([1, 2, 3, 4], "rightbottom", (3, 4), id="list"),
        pytest.param(iter((1, 2, 3, 4)), "lefttop", (1, 2), id="iterator"),
    ],
)
def test_centre_uses_floor_division_and_any_four_item_iterable(bbox, pos, point):
    w = Recorder()
    w.hover_by_bbox(bbox, pos)
    assert w.log == [("hover", *point)]
    assert [type(v) for v in w.log[0][1:]] == [type(v) for v in point]


@pytest.mark.parametrize(
    "xbias, ybias, point",
    [
        pytest.param(None, False, (200, 300), id="false-values"),
        pytest.param(0, "", (200, 300), id="zero-and-empty"),
        pytest.param(-3, 7, (197, 307), id="negative-and-positive"),
        pytest.param(2.5, 0, (202.5, 300), id="float"),
    ],
)
def test_bias(xbias, ybias, point):
    w = Recorder()
    w.hover_by_bbox(BOX, xbias=xbias, ybias=ybias)
    w.click_by_bbox(BOX, xbias=xbias, ybias=ybias)
    assert [entry[1:3] for entry in w.log] == [point, point]


def test_bias_that_cannot_be_added_fails_before_input():
    w = Recorder()
    with pytest.raises(TypeError):
        w.click_by_bbox(BOX, xbias="3")
    assert w.log == []


@pytest.mark.parametrize(
    "bbox, error, message",
    [
        pytest.param((1, 2, 3), ValueError, "not enough values to unpack (expected 4, got 3)", id="three"),
        pytest.param([], ValueError, "not enough values to unpack (expected 4, got 0)", id="empty"),
        pytest.param((1, 2, 3, 4, 5), ValueError, "too many values to unpack (expected 4)", id="five"),
        pytest.param(7, TypeError, "cannot unpack non-iterable int object", id="int"),
    ],
)
def test_unpacking_errors_before_any_input(bbox, error, message):
    w = Recorder()
    with pytest.raises(error) as caught:
        w.click_by_bbox(bbox, activate=True)
    assert str(caught.value) == message
    assert w.log == []


def make_rect(**edges):
    """An object of a type named "Rect" that iterates over decoy values."""
    return rect_named(__iter__=lambda self: iter((9, 9, 9, 9)), **edges)


def test_rect_named_object_is_read_through_attributes():
    w = Recorder()
    w.hover_by_bbox(make_rect(left=10, top=20, right=31, bottom=41))
    w.click_by_bbox(make_rect(left=10, top=20, right=31, bottom=41), "rightbottom")
    assert w.log == [("hover", 20, 30), ("click", 31, 41, "left", False, False)]


def test_rect_missing_an_attribute_raises_attribute_error():
    w = Recorder()
    with pytest.raises(AttributeError, match="bottom"):
        w.click_by_bbox(make_rect(left=10, top=20, right=31))
    assert w.log == []


def test_only_the_type_name_counts():
    # Same attributes, different type name: unpacked as an iterable instead.
    Other = type(
        "Rectangle",
        (),
        {"__iter__": lambda self: iter((0, 0, 4, 6)), "left": 100, "top": 100, "right": 200, "bottom": 200},
    )
    w = Recorder()
    w.hover_by_bbox(Other())
    assert w.log == [("hover", 2, 3)]


@pytest.mark.parametrize(
    "kwargs, entry",
    [
        pytest.param(dict(), ("click", 200, 300, "left", False, False), id="click-defaults"),
        pytest.param(
            dict(button="right", activate=True, move=True), ("click", 200, 300, "right", True, True), id="click-options"
        ),
        pytest.param(
            dict(double_click=True, button="no such button", activate=1, move="yes"),
            ("double_click", 200, 300, 1, "yes"),
            id="double-ignores-button",
        ),
    ],
)
def test_click_by_bbox_dispatch(kwargs, entry):
    w = Recorder()
    assert w.click_by_bbox(BOX, **kwargs) is None
    assert w.log == [entry]


def test_click_by_bbox_on_the_desktop(desk):
    hwnd = desk.create_window(rect=(100, 100, 900, 700))
    desk.clear_events()
    Win32(hwnd).click_by_bbox((200, 300, 220, 321), "rightbottom", button="Right", xbias=-1)
    lparam = struct.unpack("<i", struct.pack("<HH", 219 - 108, 321 - 131))[0]
    assert sent(desk) == [(hwnd, 0x204, 2, lparam), (hwnd, 0x205, 0, lparam)]


def test_double_click_by_bbox_with_bad_button_on_the_desktop(desk):
    hwnd = desk.create_window(rect=(100, 100, 900, 700))
    desk.clear_events()
    Win32(hwnd).click_by_bbox((200, 300, 220, 320), button="middle", double_click=True)
    assert [m[1] for m in sent(desk)] == [0x201, 0x202, 0x203, 0x202]
