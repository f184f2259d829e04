"""The process-wide overlay: one running overlay behind a lock, rebuilt once it was closed."""

import threading

import pytest

import deskwand
from helpers import finish, overlay_threads


@pytest.fixture
def singleton(make_overlay):
    """The singleton, emptied before and after the test (make_overlay brings display and desk)."""
    deskwand._OverlaySingleton.close()
    deskwand._OverlaySingleton._instance_ref = None
    yield deskwand._OverlaySingleton
    current = deskwand._OverlaySingleton._instance_ref
    deskwand._OverlaySingleton.close()
    if current is not None and current() is not None:
        finish(current())


def test_get_returns_the_same_running_overlay_and_ignores_later_options(singleton):
    first = deskwand.get_overlay(click_through=False)
    assert first._running and first.click_through is False
    assert deskwand.get_overlay(click_through=True) is first and first.click_through is False
    assert singleton._instance_ref() is first


def test_a_closed_overlay_is_replaced_not_restarted(singleton):
    first = deskwand.get_overlay()
    first.close()
    second = deskwand.get_overlay()
    assert second is not first and second._running and not first._running
    finish(first)


def test_singleton_close_empties_and_next_get_builds_anew(singleton):
    first = deskwand.get_overlay()
    assert singleton.close() is None
    assert singleton._instance_ref is None and first._running is False
    second = deskwand.get_overlay()
    assert second is not first
    finish(first)


def test_close_on_empty_singleton_creates_nothing(singleton):
    before = len(overlay_threads())
    assert singleton.close() is None
    assert singleton._instance_ref is None and len(overlay_threads()) == before


def test_bad_option_leaves_the_singleton_unchanged(singleton):
    first = deskwand.get_overlay()
    first.close()
    stale = singleton._instance_ref
    with pytest.raises(TypeError):
        deskwand.get_overlay(no_such_option=1)
    with pytest.raises(TypeError):
        singleton.get(1)
    assert singleton._instance_ref is stale
    assert singleton._lock.acquire(blocking=False)
    singleton._lock.release()
    finish(first)


def test_concurrent_get_yields_one_overlay_and_one_gui_thread(singleton):
    got = []
    barrier = threading.Barrier(8)

    def getter():
        barrier.wait(10)
        got.append(deskwand.get_overlay())

    threads = [threading.Thread(target=getter) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(20)
    assert len(got) == 8 and all(ov is got[0] for ov in got)
    assert len(overlay_threads()) == 1
