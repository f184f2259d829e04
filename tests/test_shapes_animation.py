"""Blinking and flashing on the GUI thread's timers: toggles, end states, intervals, interactions."""

import threading

import pytest

from helpers import item_option, on_gui, settle, wait_until


@pytest.fixture
def states(ov):
    """Records every state the canvas is given, in order (the canvas call made on the GUI thread)."""
    seen = []
    real = ov._canvas.itemconfigure

    def recording(item, **kw):
        if "state" in kw:
            seen.append(kw["state"])
        return real(item, **kw)

    ov._canvas.itemconfigure = recording
    return seen


@pytest.fixture
def timers(ov):
    """Records the delay of every timer the shape steps set on the root."""
    delays = []
    real = ov._root.after
    ov._root.after = lambda ms, fn: delays.append(ms) or real(ms, fn)
    return delays


def exists(ov, item):
    return on_gui(ov, lambda: item in ov._canvas.find_all())


@pytest.mark.parametrize(
    "kwargs, toggles, end",
    [
        pytest.param({}, ["hidden", "normal", "hidden"], None, id="defaults-remove"),
        pytest.param({"keep": True}, ["hidden", "normal", "hidden", "normal"], "normal", id="keep"),
        pytest.param(
            {"keep": True, "end_visible": False}, ["hidden", "normal", "hidden", "hidden"], "hidden", id="keep-hidden"
        ),
        pytest.param(
            {"times": 2.9, "keep": True, "end_visible": False},
            ["hidden", "normal", "hidden"],
            "hidden",
            id="float-times-truncate",
        ),
        pytest.param({"times": True, "keep": True}, ["hidden", "normal"], "normal", id="bool-times"),
        pytest.param({"times": 0, "keep": True}, ["hidden", "normal"], "normal", id="zero-times-toggles-once"),
        pytest.param({"times": -3}, ["hidden"], None, id="negative-times-then-remove"),
    ],
)
def test_flash_toggles_and_ends(ov, states, kwargs, toggles, end):
    rect = ov.add_rect(10, 10, 60, 60)
    assert rect.flash(interval_sec=0.005, **kwargs) is None
    if end is None:
        assert wait_until(lambda: not exists(ov, rect._id))
    else:
        assert wait_until(lambda: len(states) >= len(toggles))
        settle(ov)
        assert item_option(ov, rect._id, "state") == end
    assert states == toggles


@pytest.mark.parametrize(
    "interval_sec, ms",
    [
        pytest.param(0.5, 500, id="half-second"),
        pytest.param(0, 1, id="zero"),
        pytest.param(0.0004, 1, id="below-a-millisecond"),
        pytest.param(-1, 1, id="negative"),
        pytest.param(0.0125, 12, id="truncated"),
    ],
)
def test_flash_interval_conversion(ov, timers, interval_sec, ms):
    rect = ov.add_rect(10, 10, 60, 60)
    rect.flash(times=1, interval_sec=interval_sec, keep=True)
    settle(ov)
    assert timers[0] == ms


def test_flash_with_a_bad_interval_raises_before_posting(ov):
    rect = ov.add_rect(10, 10, 60, 60)
    with pytest.raises(TypeError):
        rect.flash(interval_sec=None)
    ov.close()
    with pytest.raises(TypeError):
        rect.flash(interval_sec=None)  # the interval comes first, then the running check


def test_blink_toggles_until_stopped_and_ends_visible(ov, states):
    rect = ov.add_rect(10, 10, 60, 60)
    rect.start_blink(5)
    assert wait_until(lambda: len(states) >= 4)
    rect.stop_blink()
    settle(ov)
    assert rect._blink_job is None and item_option(ov, rect._id, "state") == "normal"
    assert states[:4] == ["hidden", "normal", "hidden", "normal"]
    # A timer 40 ms out fires after any tick a running blink (every 5 ms) would still have had.
    count = len(states)
    later = threading.Event()
    ov._call(lambda: ov._root.after(40, later.set), need_result=True)
    assert wait_until(later.is_set) and len(states) == count


def test_stop_before_the_first_tick_cancels_it(ov, states):
    rect = ov.add_rect(10, 10, 60, 60)
    rect.hide()
    rect.start_blink(200)
    rect.stop_blink()
    settle(ov)
    assert rect._blink_job is None and item_option(ov, rect._id, "state") == "normal"
    assert states == ["hidden", "normal"]


def test_hidden_shape_blinks_visible_first(ov, states):
    rect = ov.add_rect(10, 10, 60, 60)
    rect.hide()
    rect.start_blink(5)
    assert wait_until(lambda: len(states) >= 2)
    assert states[:2] == ["hidden", "normal"] and rect._visible is False


def test_stop_without_a_blink_leaves_the_state(ov):
    rect = ov.add_rect(10, 10, 60, 60)
    rect.hide()
    rect.stop_blink()
    assert item_option(ov, rect._id, "state") == "hidden"


def test_flash_stops_a_running_blink_first(ov, states):
    rect = ov.add_rect(10, 10, 60, 60)
    rect.start_blink(100000)
    settle(ov)
    rect.flash(times=1, interval_sec=0.005, keep=True, end_visible=False)
    assert wait_until(lambda: len(states) >= 3)
    assert rect._blink_job is None and states[:3] == ["normal", "hidden", "hidden"]


def test_remove_during_blink_stops_it_and_deletes(ov):
    rect = ov.add_rect(10, 10, 60, 60)
    rect.start_blink(5)
    rect.remove()
    settle(ov)
    assert rect._blink_job is None and not exists(ov, rect._id)


def test_ticks_stop_once_the_overlay_is_closed(ov, states):
    rect = ov.add_rect(10, 10, 60, 60)
    rect.start_blink(5)
    rect.flash(times=1000, interval_sec=0.005)
    assert wait_until(lambda: len(states) >= 2)
    ov._running = False  # what close() does first; the loop keeps running for this check
    count = len(states)
    assert not wait_until(lambda: len(states) > count + 1, timeout=0.1)
    ov._running = True


@pytest.mark.parametrize(
    "operation",
    [
        pytest.param(lambda s: s.start_blink(), id="start_blink"),
        pytest.param(lambda s: s.stop_blink(), id="stop_blink"),
        pytest.param(lambda s: s.flash(), id="flash"),
    ],
)
def test_animation_on_a_closed_overlay_raises(ov, operation):
    rect = ov.add_rect(10, 10, 60, 60)
    ov.close()
    with pytest.raises(RuntimeError, match="Overlay not started"):
        operation(rect)
