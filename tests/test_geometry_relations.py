"""Relations between an element's rectangle and a window's: the sixteen flags, the vertical test, the sentence."""

import operator

import pytest

import deskwand
from ui_doubles import Element

KEYS = [
    "ele_top_above_win_top",
    "ele_bottom_below_win_bottom",
    "ele_completely_above_win",
    "ele_completely_below_win",
    "ele_vertically_inside_win",
    "win_vertically_inside_ele",
    "ele_left_before_win_left",
    "ele_right_after_win_right",
    "ele_completely_left_of_win",
    "ele_completely_right_of_win",
    "ele_horizontally_inside_win",
    "win_horizontally_inside_ele",
    "ele_completely_inside_win",
    "win_completely_inside_ele",
    "ele_and_win_overlap",
    "ele_and_win_separate",
]


WIN = (0, 0, 100, 100)

# (window, element, bias, relations that hold, description)
# fmt: off
CASES = [
    pytest.param(WIN, (10, 10, 20, 20), 0,
                 {"ele_vertically_inside_win", "ele_horizontally_inside_win", "ele_completely_inside_win",
                  "ele_and_win_overlap"},
                 "元素完全在窗口内部", id="inside"),
    pytest.param(WIN, (10, 10, 20, 20), 15,
                 {"ele_top_above_win_top", "ele_left_before_win_left", "ele_and_win_overlap"},
                 "元素与窗口重叠，元素顶部高于窗口顶部，元素左边超出窗口左边", id="bias-narrows-window"),
    pytest.param(WIN, (-5, -5, 50, 50), -10,
                 {"ele_vertically_inside_win", "ele_horizontally_inside_win", "ele_completely_inside_win",
                  "ele_and_win_overlap"},
                 "元素完全在窗口内部", id="negative-bias-widens-window"),
    pytest.param(WIN, (10, 0, 20, 100), 0,
                 {"ele_vertically_inside_win", "win_vertically_inside_ele", "ele_horizontally_inside_win",
                  "ele_completely_inside_win", "ele_and_win_overlap"},
                 "元素完全在窗口内部", id="edges-on-window-edges-are-inside"),
    pytest.param(WIN, (10, 100, 20, 150), 0,
                 {"ele_bottom_below_win_bottom", "ele_completely_below_win", "ele_horizontally_inside_win",
                  "ele_and_win_separate"},
                 "元素完全在窗口下方", id="touching-below"),
    pytest.param(WIN, (10, -50, 20, 0), 0,
                 {"ele_top_above_win_top", "ele_completely_above_win", "ele_horizontally_inside_win",
                  "ele_and_win_separate"},
                 "元素完全在窗口上方", id="touching-above"),
    pytest.param(WIN, (-50, 10, 0, 20), 0,
                 {"ele_left_before_win_left", "ele_completely_left_of_win", "ele_vertically_inside_win",
                  "ele_and_win_separate"},
                 "元素完全在窗口左侧", id="touching-left"),
    pytest.param(WIN, (100, 10, 150, 20), 0,
                 {"ele_right_after_win_right", "ele_completely_right_of_win", "ele_vertically_inside_win",
                  "ele_and_win_separate"},
                 "元素完全在窗口右侧", id="touching-right"),
    pytest.param(WIN, (-10, -10, 200, 200), 0,
                 {"ele_top_above_win_top", "ele_bottom_below_win_bottom", "ele_left_before_win_left",
                  "ele_right_after_win_right", "win_vertically_inside_ele", "win_horizontally_inside_ele",
                  "win_completely_inside_ele", "ele_and_win_overlap"},
                 "窗口完全在元素内部", id="window-inside-element"),
    pytest.param(WIN, (50, 50, 150, 150), 0,
                 {"ele_bottom_below_win_bottom", "ele_right_after_win_right", "ele_and_win_overlap"},
                 "元素与窗口重叠，元素底部低于窗口底部，元素右边超出窗口右边", id="overlap-bottom-right"),
    pytest.param((0.0, 0.0, 100.5, 100.5), (10.25, 99.75, 20.0, 100.5), 0.5,
                 {"ele_bottom_below_win_bottom", "ele_horizontally_inside_win", "ele_and_win_overlap"},
                 "元素与窗口重叠，元素底部低于窗口底部", id="floats"),
]
# fmt: on


@pytest.mark.parametrize("win, ele, bias, holding, description", CASES)
def test_relations_and_description(win, ele, bias, holding, description):
    w, e = Element(*win), Element(*ele)
    position = deskwand.CheckElementPosition(w, e, bias)
    assert list(position) == KEYS
    assert position == {key: key in holding for key in KEYS}
    assert all(type(value) is bool for value in position.values())
    assert deskwand.GetElementPositionDescription(w, e, bias) == description
    assert deskwand.IsElementInWindow(w, e, bias) is ("ele_vertically_inside_win" in holding)


def test_bias_defaults_to_zero_and_is_keyword_capable():
    w, e = Element(*WIN), Element(10, 10, 20, 20)
    assert deskwand.CheckElementPosition(w, e) == deskwand.CheckElementPosition(win=w, ele=e, bias=0)
    assert deskwand.GetElementPositionDescription(w, e, bias=15).startswith("元素与窗口重叠，")
    assert deskwand.IsElementInWindow(w, e, bias=15) is False


def test_every_call_returns_a_new_dict_and_reads_rectangles_afresh():
    w, e = Element(*WIN), Element(10, 10, 20, 20)
    first = deskwand.CheckElementPosition(w, e)
    first["ele_and_win_overlap"] = "changed"
    e.rect = [10, 200, 20, 220]
    second = deskwand.CheckElementPosition(w, e)
    assert second is not first
    assert second["ele_completely_below_win"] is True
    assert second["ele_and_win_overlap"] is False


class Verdict:
    """A comparison result that is not a bool, to see which operand `and` hands back."""

    def __init__(self, value, text):
        self.value, self.text = value, text

    def __bool__(self):
        return self.value

    def __eq__(self, other):
        return isinstance(other, Verdict) and (self.value, self.text) == (other.value, other.text)

    __hash__ = None

    def __repr__(self):
        return f"Verdict({self.value}, {self.text!r})"


class Coord:
    """A coordinate whose comparisons answer with Verdicts."""

    def __init__(self, n):
        self.n = n

    def __add__(self, other):
        return Coord(self.n + other)

    def __sub__(self, other):
        return Coord(self.n - other)

    def _compare(op, symbol):
        def compare(self, other):
            return Verdict(op(self.n, other.n), f"{self.n}{symbol}{other.n}")

        return compare

    __lt__ = _compare(operator.lt, "<")
    __le__ = _compare(operator.le, "<=")
    __gt__ = _compare(operator.gt, ">")
    __ge__ = _compare(operator.ge, ">=")
    del _compare


def coords(*values):
    return Element(*(Coord(v) for v in values))


def test_custom_comparisons_follow_host_and_or_not():
    position = deskwand.CheckElementPosition(coords(0, 0, 100, 100), coords(10, 10, 20, 20))
    assert position["ele_completely_above_win"] == Verdict(False, "20<=0")
    # `a and b` with a truthy: b itself.
    assert position["ele_vertically_inside_win"] == Verdict(True, "20<=100")
    assert position["ele_completely_inside_win"] is position["ele_horizontally_inside_win"]
    # `not` always gives a bool.
    assert position["ele_and_win_overlap"] is True
    assert position["ele_and_win_separate"] is False

    narrowed = deskwand.CheckElementPosition(coords(0, 0, 100, 100), coords(10, 10, 20, 20), 15)
    # `a and b` with a falsy: a itself, b never consulted.
    assert narrowed["ele_vertically_inside_win"] == Verdict(False, "15<=10")
    assert narrowed["ele_completely_inside_win"] is narrowed["ele_vertically_inside_win"]


@pytest.mark.parametrize(
    "win, ele, error",
    [
        pytest.param(object(), Element(*WIN), AttributeError, id="window-without-rectangle"),
        pytest.param(Element(*WIN), object(), AttributeError, id="element-without-rectangle"),
        pytest.param(Element(0, "0", 100, 100), Element(*WIN), TypeError, id="coordinate-not-addable"),
        pytest.param(Element(*WIN), Element(0, "0", 100, 100), TypeError, id="coordinate-not-comparable"),
    ],
)
def test_bad_elements_raise_host_errors(win, ele, error):
    with pytest.raises(error):
        deskwand.CheckElementPosition(win, ele)


@pytest.mark.parametrize("name", ["IsElementInWindow", "GetElementPositionDescription"])
def test_derived_functions_use_the_current_module_level_check(monkeypatch, name):
    seen = []

    def replacement(*args, **kwargs):
        seen.append((args, kwargs))
        return {key: key == "ele_vertically_inside_win" for key in KEYS}

    monkeypatch.setattr(deskwand, "CheckElementPosition", replacement)
    w, e = Element(*WIN), Element(500, 500, 600, 600)
    getattr(deskwand, name)(w, e, 7)
    assert seen == [((w, e, 7), {})]


def test_is_element_in_window_returns_the_entry_itself(monkeypatch):
    marker = object()
    monkeypatch.setattr(deskwand, "CheckElementPosition", lambda win, ele, bias: {"ele_vertically_inside_win": marker})
    assert deskwand.IsElementInWindow(None, None) is marker


@pytest.mark.parametrize(
    "holding, description",
    [
        pytest.param(
            {"ele_completely_inside_win", "win_completely_inside_ele"}, "元素完全在窗口内部", id="first-rule-wins"
        ),
        pytest.param(
            {"ele_completely_below_win", "ele_completely_left_of_win"}, "元素完全在窗口下方", id="below-before-left"
        ),
        pytest.param({"ele_and_win_overlap"}, "元素与窗口重叠", id="overlap-without-detail"),
        pytest.param(
            {"ele_and_win_overlap", "ele_right_after_win_right", "ele_top_above_win_top"},
            "元素与窗口重叠，元素顶部高于窗口顶部，元素右边超出窗口右边",
            id="details-in-fixed-order",
        ),
        pytest.param(set(), "元素与窗口完全分离", id="nothing-holds"),
    ],
)
def test_description_rules_in_order(monkeypatch, holding, description):
    monkeypatch.setattr(deskwand, "CheckElementPosition", lambda win, ele, bias: {key: key in holding for key in KEYS})
    assert deskwand.GetElementPositionDescription(None, None) == description
