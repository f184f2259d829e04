"""Scrolling an element into a window's visible area through the element's own wheel methods."""

import pytest

import deskwand
from ui_doubles import Element

WARNING = "Warning: 滚动操作达到最大尝试次数(20)，可能元素无法完全滚动到视图内\n"


class Boom(Exception):
    pass


class Interrupt(BaseException):
    """Not an Exception: must never be swallowed."""


class Scene:
    """A window whose wheel moves one element by `step` pixels; every member access is logged.

    `failures` maps (name, occurrence) to the exception that access raises, occurrences counted
    from 1 per name, so a test can break any single step of the scroll loop.
    """

    def __init__(self, win, ele, step=30, exists=True, failures=None):
        self.step = step
        self.failures = failures or {}
        self.log = []
        self.element = Element(*ele, name="ele", exists=exists, note=self.note)
        self.window = Element(*win, name="win", wheel=self.wheel, note=self.note)
        self.ele_rect = self.element.rect

    def note(self, *entry):
        self.log.append(entry)
        occurrence = sum(1 for seen in self.log if seen[0] == entry[0])
        error = self.failures.get((entry[0], occurrence))
        if error is not None:
            raise error

    def wheel(self, direction):
        self.element.scroll(direction, self.step)

    def names(self):
        return [entry[0] for entry in self.log]


@pytest.fixture
def pauses(sleeps, monkeypatch):
    """Routes the module's sleeps into the scene's log as well, to check their place among the calls."""
    scenes = []

    def sleep(seconds):
        sleeps.append(seconds)
        scenes[-1].log.append(("sleep", seconds))  # the scene being rolled

    monkeypatch.setattr(deskwand.time, "sleep", sleep)
    return scenes


def roll(pauses, scene, *args, **kwargs):
    pauses.append(scene)
    assert deskwand.RollIntoView(scene.window, scene.element, *args, **kwargs) is None
    return scene


WIN = (0, 0, 200, 100)
SETUP = ["win.rect", "ele.rect", "height"]
LOOK = ["Exists", "ele.rect"]
DOWN = ["WheelDown", "sleep"]


@pytest.mark.parametrize(
    "scene_args, expected_names",
    [
        pytest.param(dict(win=WIN, ele=(10, 40, 50, 60)), SETUP + LOOK, id="already-inside"),
        pytest.param(dict(win=WIN, ele=(10, 0, 50, 100)), SETUP + LOOK, id="edges-on-area-edges"),
        pytest.param(dict(win=WIN, ele=(10, 500, 50, 520), exists=False), SETUP + ["Exists"], id="gone"),
        pytest.param(dict(win=(0, 200, 200, 400), ele=(0, 0, 0, 0)), SETUP + LOOK, id="empty-rectangle"),
        pytest.param(
            dict(win=WIN, ele=(10, 500, 50, 520), failures={("ele.rect", 2): Boom()}),
            SETUP + LOOK,
            id="rectangle-raises-in-loop",
        ),
        pytest.param(
            dict(win=WIN, ele=(10, 140, 50, 160)),
            SETUP + LOOK + DOWN + LOOK + DOWN + ["ele.rect"] + LOOK,
            id="arrives-after-two-scrolls",
        ),
    ],
)
def test_stops_without_warning(pauses, sleeps, capsys, scene_args, expected_names):
    scene = roll(pauses, Scene(**scene_args))
    assert scene.names() == expected_names
    assert all(entry == ("Exists", 0) for entry in scene.log if entry[0] == "Exists")
    assert sleeps == [0.1] * expected_names.count("sleep")
    assert capsys.readouterr().out == ""


def test_element_that_never_moves_stops_after_four_scrolls(pauses, sleeps, capsys):
    scene = roll(pauses, Scene(WIN, (10, 500, 50, 520), step=2))
    # Movement is judged from the second scroll on; three still scrolls in a row end it.
    assert scene.names() == SETUP + LOOK + DOWN + (LOOK + DOWN + ["ele.rect"]) * 3
    assert sleeps == [0.1] * 4
    assert capsys.readouterr().out == ""


def test_movement_resets_the_still_count(pauses):
    class Stuttering(Scene):
        moves = iter([30, 1, 1, 30, 1, 1, 1])

        def wheel(self, direction):
            self.step = next(self.moves, 0)
            super().wheel(direction)

    scene = roll(pauses, Stuttering(WIN, (10, 900, 50, 920)))
    assert scene.names().count("WheelDown") == 7


def test_gives_up_after_twenty_scrolls_with_one_warning(pauses, sleeps, capsys):
    scene = roll(pauses, Scene(WIN, (10, 2000, 50, 2020), step=3))
    assert scene.names().count("WheelDown") == 20
    assert sleeps == [0.1] * 20
    assert scene.names()[-1] == "ele.rect"  # no look after the last attempt
    assert capsys.readouterr().out == WARNING


@pytest.mark.parametrize(
    "win, ele, bias, wheel",
    [
        pytest.param(WIN, (10, 5, 50, 25), 10, "WheelUp", id="bias-puts-near-top-edge-above"),
        pytest.param(WIN, (10, -30, 50, -10), 0, "WheelUp", id="above"),
        pytest.param(WIN, (10, 80, 50, 95), 10, "WheelDown", id="bias-puts-near-bottom-edge-below"),
        pytest.param((0, 200, 200, 300), (10, 0, 50, 20), 0, "WheelUp", id="top-zero-alone-is-not-empty"),
        pytest.param((0, -300, 200, -200), (10, -20, 50, 0), 0, "WheelDown", id="bottom-zero-alone-is-not-empty"),
    ],
)
def test_scroll_direction(pauses, win, ele, bias, wheel):
    scene = roll(pauses, Scene(win, ele, step=20), True, bias)
    wheels = [name for name in scene.names() if name.startswith("Wheel")]
    assert wheels and set(wheels) == {wheel}


def test_taller_element_stops_once_its_centre_is_inside(pauses):
    # 300 px tall in a 100 px area: centre at 300, then 200, then 100 (on the bottom edge).
    scene = roll(pauses, Scene(WIN, (10, 150, 50, 450), step=100))
    assert scene.names() == (
        SETUP
        + ["Exists", "ele.rect", "ycenter", "WheelDown", "sleep"]
        + ["Exists", "ele.rect", "ycenter", "WheelDown", "sleep", "ele.rect"]
        + ["Exists", "ele.rect", "ycenter"]
    )
    assert scene.ele_rect[1] < 0  # its top is still outside the area


def test_target_is_chosen_against_the_narrowed_area(pauses):
    # 90 px fits the 100 px window but not the 80 px left by bias 10: centre target.
    scene = roll(pauses, Scene(WIN, (10, 200, 50, 290), step=100), True, 10)
    assert "ycenter" in scene.names()
    assert scene.names().count("WheelDown") == 2


@pytest.mark.parametrize("equal", [False, None, "anything"])
def test_equal_changes_nothing(pauses, equal):
    baseline = roll(pauses, Scene(WIN, (10, 140, 50, 160)))
    positional = roll(pauses, Scene(WIN, (10, 140, 50, 160)), equal)
    keyword = roll(pauses, Scene(WIN, (10, 140, 50, 160)), equal=equal, bias=0)
    assert positional.log == baseline.log
    assert keyword.log == baseline.log


@pytest.mark.parametrize(
    "failing, error",
    [
        pytest.param(("win.rect", 1), Boom(), id="window-rectangle"),
        pytest.param(("ele.rect", 1), Boom(), id="first-element-rectangle"),
        pytest.param(("height", 1), Boom(), id="height"),
        pytest.param(("Exists", 2), Boom(), id="exists"),
        pytest.param(("WheelDown", 1), Boom(), id="wheel"),
        pytest.param(("ele.rect", 4), Boom(), id="movement-check-rectangle"),
        pytest.param(("ele.rect", 2), Interrupt(), id="non-exception-in-protected-step"),
    ],
)
def test_errors_outside_the_protected_step_propagate(pauses, capsys, failing, error):
    scene = Scene(WIN, (10, 140, 50, 160), failures={failing: error})
    with pytest.raises(type(error)) as raised:
        roll(pauses, scene)
    assert raised.value is error
    assert capsys.readouterr().out == ""


def test_ycenter_error_propagates(pauses):
    error = Boom()
    scene = Scene(WIN, (10, 150, 50, 450), failures={("ycenter", 1): error})
    with pytest.raises(Boom) as raised:
        roll(pauses, scene)
    assert raised.value is error


def test_unreadable_coordinate_ends_quietly(pauses, capsys):
    class Opaque:
        def __eq__(self, other):
            raise Boom()

        def __rsub__(self, other):
            return 20

    scene = Scene(WIN, (10, 500, 50, 520))
    scene.ele_rect[1] = Opaque()
    roll(pauses, scene)
    assert scene.names() == SETUP + LOOK
    assert capsys.readouterr().out == ""
