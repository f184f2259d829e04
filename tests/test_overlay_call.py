"""Overlay._call, _to_canvas and _rect_coords: results, errors, order, and waits that always end."""

import queue
import threading

import pytest

import deskwand
from helpers import finish, on_gui, settle

WAIT = 10  # bound on every wait in these tests, in seconds


def test_waiting_call_returns_the_value_and_plain_call_returns_none(ov):
    assert ov._call(lambda: 42) is None
    assert ov._call(lambda: 42, need_result=True) == 42


@pytest.mark.parametrize(
    "flag, waits",
    [
        pytest.param(1, True, id="one"),
        pytest.param("yes", True, id="text"),
        pytest.param(0, False, id="zero"),
        pytest.param("", False, id="empty"),
        pytest.param(None, False, id="none"),
    ],
)
def test_need_result_is_tested_for_truth(ov, flag, waits):
    assert ov._call(lambda: "value", need_result=flag) == ("value" if waits else None)


def test_the_same_exception_object_comes_back_and_the_overlay_goes_on(ov):
    error = ValueError("boom")

    def fail():
        raise error

    with pytest.raises(ValueError) as caught:
        ov._call(fail, need_result=True)
    assert caught.value is error
    assert "fail" in {entry.name for entry in caught.traceback}  # the GUI-thread frame is kept
    assert ov._call(lambda: 1, need_result=True) == 1


def test_base_exception_releases_the_waiter_with_none(ov, capfd):
    def interrupt():
        raise KeyboardInterrupt

    assert ov._call(interrupt, need_result=True) is None
    assert ov._call(lambda: 2, need_result=True) == 2


def test_fifo_across_threads(ov):
    seen = []
    barrier = threading.Barrier(4)

    def producer(tag):
        barrier.wait(WAIT)
        for i in range(200):
            ov._call(lambda i=i: seen.append((tag, i)))

    threads = [threading.Thread(target=producer, args=(t,)) for t in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(WAIT)
    settle(ov)
    assert len(seen) == 800
    for tag in range(4):
        assert [i for t, i in seen if t == tag] == list(range(200))


def test_the_queue_keeps_its_own_bookkeeping(ov):
    q = ov._q
    settle(ov)
    before = q.unfinished_tasks
    for _ in range(5):
        ov._call(lambda: None)
    assert on_gui(ov, lambda: q.qsize()) == 0
    assert q.unfinished_tasks == before + 6  # five plain calls and the waiting one
    for _ in range(q.unfinished_tasks):
        q.task_done()
    q.join()  # returns, as after Queue.put and get


def test_a_queue_of_another_kind_is_used_through_its_methods(ov):
    class CountingQueue(queue.Queue):
        puts = gets = 0

        def _put(self, item):
            CountingQueue.puts += 1
            super()._put(item)

        def _get(self):
            CountingQueue.gets += 1
            return super()._get()

    settle(ov)
    ov._q = CountingQueue()
    ran = []
    ov._call(lambda: ran.append(1))
    assert ov._call(lambda: ran.append(2) or "done", need_result=True) == "done"
    assert ran == [1, 2] and (CountingQueue.puts, CountingQueue.gets) == (2, 2)


@pytest.mark.skipif(not hasattr(queue, "ShutDown"), reason="Queue.shutdown is new in Python 3.13")
def test_a_shut_down_queue_refuses_calls_as_its_put_does(ov):
    settle(ov)
    ov._q.shutdown()
    try:
        with pytest.raises(queue.ShutDown):
            ov._call(lambda: None)
    finally:
        ov._q = queue.Queue()


def test_callables_queued_by_callables_run_in_the_same_order(ov):
    seen = []
    ov._call(lambda: (seen.append("a"), ov._call(lambda: seen.append("c"))))
    ov._call(lambda: seen.append("b"))
    settle(ov)
    settle(ov)
    assert seen == ["a", "b", "c"]


def test_waiting_call_on_the_gui_thread_raises_at_once(ov):
    inner = on_gui(ov, lambda: _capture(lambda: ov._call(lambda: 1, need_result=True)))
    assert isinstance(inner, RuntimeError) and "GUI thread" in str(inner)


def _capture(fn):
    try:
        fn()
    except Exception as error:  # returned for inspection on the caller's side
        return error
    return None


def test_waiter_is_released_when_the_loop_ends_before_its_call_runs(ov):
    # The loop ends (here: mainloop is told to quit) while a waiting call sits in the queue.
    outcome = {}
    ov._call(lambda: ov._root.quit())
    ov._call(lambda: __import__("time").sleep(0.05))

    def waiter():
        try:
            outcome["value"] = ov._call(lambda: "ran", need_result=True)
        except RuntimeError as error:
            outcome["error"] = str(error)

    t = threading.Thread(target=waiter)
    t.start()
    t.join(WAIT)
    assert not t.is_alive(), "waiting call never returned"
    assert outcome in ({"value": "ran"}, {"error": "Overlay closed before the call ran"})


def test_waiter_queued_after_close_raises_or_returns(make_overlay):
    for _ in range(20):
        ov = make_overlay()
        results = []

        def waiter():
            try:
                results.append(ov._call(lambda: "ran", need_result=True))
            except RuntimeError as error:
                results.append(str(error))
            except deskwand.tk.TclError:
                results.append("tcl")

        t = threading.Thread(target=waiter)
        t.start()
        ov.close()
        t.join(WAIT)
        assert not t.is_alive()
        assert results[0] in ("ran", "Overlay closed before the call ran", "Overlay not started. Call start() first.")
        finish(ov)


@pytest.mark.parametrize(
    "screen, point, expected",
    [
        pytest.param((0, 0, 1920, 1080), (10, 20), (10, 20), id="primary"),
        pytest.param((-1920, 0, 3840, 1080), (10, 20), (1930, 20), id="virtual-left"),
        pytest.param((0, -300, 1920, 1380), (1.5, 2.25), (1.5, 302.25), id="floats-stay-floats"),
    ],
)
def test_to_canvas(desk, screen, point, expected):
    ov = deskwand.Overlay()
    ov._screen = screen
    result = ov._to_canvas(*point)
    assert result == expected and [type(v) for v in result] == [type(v) for v in expected]


def test_rect_coords_keeps_corner_order(desk):
    ov = deskwand.Overlay()
    ov._screen = (-100, -50, 2000, 2000)
    assert ov._rect_coords(700, 450, 200, 150) == (800, 500, 300, 200)


@pytest.mark.parametrize(
    "screen, error",
    [
        pytest.param((0, 0, 1), ValueError, id="three-items"),
        pytest.param((0, 0, 1, 1, 1), ValueError, id="five-items"),
    ],
)
def test_to_canvas_needs_four_screen_items(desk, screen, error):
    ov = deskwand.Overlay()
    ov._screen = screen
    with pytest.raises(error):
        ov._to_canvas(1, 2)


def test_to_canvas_raises_the_arithmetic_error(desk):
    with pytest.raises(TypeError):
        deskwand.Overlay()._to_canvas("x", 1)
