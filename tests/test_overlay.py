"""The overlay window and its GUI thread: construction, start, close, Escape, click-through, pump."""

import subprocess
import sys
import threading
import time

import pytest

import deskwand
from helpers import child_env, on_gui, overlay_threads, settle, wait_until

NOT_STARTED = "Overlay not started. Call start() first."


@pytest.mark.parametrize(
    "options, expected",
    [
        pytest.param(
            {},
            {
                "tx": "white",
                "bg": "white",
                "topmost": True,
                "click_through": True,
                "use_virtual_screen": True,
                "_queue_poll_ms": 10,
            },
            id="defaults",
        ),
        pytest.param({"bg_color": ""}, {"bg": "white"}, id="empty-bg-falls-back"),
        pytest.param({"bg_color": "black", "transparent_color": "magenta"}, {"tx": "magenta", "bg": "black"}, id="bg"),
        pytest.param(
            {"topmost": 0, "click_through": [], "queue_poll_ms": 0},
            {"topmost": 0, "click_through": [], "_queue_poll_ms": 0},
            id="unchanged-arguments",
        ),
    ],
)
def test_construction_fields(desk, options, expected):
    ov = deskwand.Overlay(**options)
    fields = vars(ov)
    assert list(fields) == [
        "tx",
        "bg",
        "topmost",
        "click_through",
        "use_virtual_screen",
        "_screen",
        "_root",
        "_canvas",
        "_hwnd",
        "_thread",
        "_q",
        "_running",
        "_queue_poll_ms",
    ]
    assert {k: fields[k] for k in expected} == expected
    assert (ov._root, ov._canvas, ov._hwnd, ov._thread, ov._running) == (None, None, None, None, False)
    assert ov._q.empty() and ov._screen == (0, 0, 1920, 1080)


def test_construction_takes_the_virtual_screen_and_creates_nothing(desk):
    desk.set_monitors([(0, 0, 1920, 1080), (-1920, 0, 1920, 1080)])
    before = threading.active_count()
    assert deskwand.Overlay()._screen == (-1920, 0, 3840, 1080)
    assert deskwand.Overlay(use_virtual_screen=False)._screen == (0, 0, 1920, 1080)
    assert threading.active_count() == before and desk.z_order() == []


def test_positional_option_is_a_type_error(desk):
    with pytest.raises(TypeError):
        deskwand.Overlay(True)


def test_start_builds_the_window_and_returns_self(make_overlay, desk):
    ov = make_overlay(start=False)
    assert ov.start() is ov
    assert ov._running is True and ov._canvas is not None and ov._root is not None
    assert ov._thread.name == "OverlayTk" and ov._thread.daemon and ov._thread.is_alive()
    info = desk.window_info(ov._hwnd)
    assert info["rect"] == (0, 0, 1920, 1080)
    assert info["exstyle"] & (deskwand.WS_EX_LAYERED | deskwand.WS_EX_TRANSPARENT) == 0x80020
    # Tk on Windows learns the canvas's size from the window messages of the mapping, which
    # only a full update handles.
    sync = ov._root.update if sys.platform == "win32" else ov._root.update_idletasks
    assert on_gui(
        ov,
        lambda: (
            sync(),
            ov._root.geometry(),
            ov._root.overrideredirect(),
            ov._canvas.winfo_width(),
            ov._canvas["highlightthickness"],
        ),
    ) == (None, "1920x1080+0+0", True, 1920, "0")
    assert ov.start() is ov and len(overlay_threads()) == 1


def test_styles_go_to_the_frame_tk_made_when_it_mapped_the_window(ov, desk):
    # Tk makes the frame only when it maps the window: read before that, it would be 0.
    client, mapped = on_gui(ov, lambda: (ov._root.winfo_id(), ov._root.winfo_ismapped()))
    assert mapped == 1
    assert ov._hwnd != 0 and deskwand.win32gui.GetParent(client) == ov._hwnd
    assert desk.window_info(ov._hwnd)["parent"] == 0


def test_geometry_covers_a_virtual_screen_left_of_the_primary(make_overlay, desk):
    desk.set_monitors([(0, 0, 800, 600), (-800, 0, 800, 600)])
    ov = make_overlay()
    assert on_gui(ov, lambda: (ov._root.update_idletasks(), ov._root.wm_geometry())) == (None, "1600x600+-800+0")
    assert desk.window_info(ov._hwnd)["rect"] == (-800, 0, 800, 600)


def test_without_click_through_the_window_is_layered_only(make_overlay, desk):
    ov = make_overlay(click_through=False)
    assert desk.window_info(ov._hwnd)["exstyle"] & 0x800A0 == 0x80000


def test_set_click_through_toggles_the_transparent_style(ov, desk):
    ov.set_click_through(False)
    settle(ov)
    assert desk.window_info(ov._hwnd)["exstyle"] & 0x80020 == 0x80000
    ov.set_click_through(True)
    settle(ov)
    assert desk.window_info(ov._hwnd)["exstyle"] & 0x80020 == 0x80020
    assert ov.click_through is True


def test_close_clears_running_at_once_and_fields_when_the_loop_ends(ov, desk):
    thread, hwnd = ov._thread, ov._hwnd
    assert ov.close() is None
    assert ov._running is False
    thread.join(10)
    assert not thread.is_alive()
    assert (ov._root, ov._canvas, ov._hwnd, ov._thread) == (None, None, None, thread)
    assert ov.close() is None
    # The destroyed window is gone from the desktop, as on Windows.
    assert hwnd not in desk.z_order()
    with pytest.raises(ValueError, match="no simulated window"):
        desk.window_info(hwnd)


@pytest.mark.parametrize(
    "action",
    [
        pytest.param(lambda ov: ov.set_click_through(True), id="set_click_through"),
        pytest.param(lambda ov: ov._call(lambda: None), id="call"),
        pytest.param(lambda ov: ov._call(lambda: None, need_result=True), id="call-waiting"),
    ],
)
def test_not_started_raises(desk, action):
    ov = deskwand.Overlay()
    assert ov.close() is None
    with pytest.raises(RuntimeError, match="^Overlay not started. Call start\\(\\) first.$"):
        action(ov)
    assert ov._q.empty()


def test_escape_closes_the_overlay(ov):
    thread = ov._thread
    on_gui(ov, lambda: (ov._root.focus_force(), ov._root.update(), ov._root.event_generate("<Escape>", when="now")))
    assert wait_until(lambda: ov._running is False)
    thread.join(10)
    assert not thread.is_alive() and ov._canvas is None


def test_restart_after_close_runs_a_new_loop(ov):
    first = ov._thread
    ov.close()
    assert ov.start() is ov
    assert ov._thread is not first and not first.is_alive()
    assert ov._running and ov._canvas is not None
    assert ov._call(lambda: ov._canvas.winfo_exists(), need_result=True) == 1


def test_queue_poll_ms_zero_keeps_pumping(make_overlay):
    ov = make_overlay(queue_poll_ms=0)
    assert ov._call(lambda: 7, need_result=True) == 7


def test_failing_callable_is_reported_and_the_pump_goes_on(ov, capfd):
    ran = []
    ov._call(lambda: 1 / 0)
    ov._call(lambda: ran.append(1))
    settle(ov)
    assert ran == [1]
    assert "Exception in Tkinter callback" in capfd.readouterr().err


@pytest.mark.skipif(sys.platform == "win32", reason="X11 only: Tk on Windows always has its desktop")
def test_start_without_a_display_raises_promptly(desk, monkeypatch):
    monkeypatch.delenv("DISPLAY", raising=False)
    ov = deskwand.Overlay()
    started = time.monotonic()
    with pytest.raises(deskwand.tk.TclError):
        ov.start()
    assert time.monotonic() - started < 10
    assert ov._running is False and ov._canvas is None
    ov._thread.join(10)
    assert not ov._thread.is_alive()


@pytest.mark.skipif(sys.platform == "win32", reason='X11 only: Tk on Windows has "-transparentcolor"')
def test_x11_shows_the_background_instead_of_skipping_silently(ov):
    # X11's Tk has no "-transparentcolor"; the overlay skips it and keeps running.
    assert on_gui(ov, lambda: ov._root.tk.call("tk", "windowingsystem")) == "x11"
    assert on_gui(ov, lambda: str(ov._canvas["bg"])) == "white"


WAKE_UP_ONLY = """
import os, sys, threading
import deskwand
display = os.environ.pop("DISPLAY")
try:
    deskwand.Overlay().start()  # Tk fails; Tcl has set up this GUI thread all the same
except deskwand.tk.TclError:
    pass
os.environ["DISPLAY"] = display
for round_ in range(3):
    ov = deskwand.Overlay(queue_poll_ms=10 ** 7).start()
    outcome = []
    waiter = threading.Thread(target=lambda: outcome.append(ov._call(lambda: round_, need_result=True)), daemon=True)
    waiter.start()
    waiter.join(10)
    if outcome != [round_]:
        sys.exit(f"round {round_}: the queued call was never served")
    ov.close()
    ov._thread.join(10)
"""


def test_queued_work_runs_without_the_poll_for_overlay_after_overlay(display):
    # With a poll period of hours only the wake-up can serve the queue. GUI threads come and go
    # (the first one failing to start Tk), so Tcl's per-thread state must not outlive them:
    # a later thread with the same id would never receive its wake-ups.
    done = subprocess.run(
        [sys.executable, "-c", WAKE_UP_ONLY],
        capture_output=True,
        text=True,
        env=child_env(DISPLAY=display),
        timeout=120,
    )
    assert (done.returncode, done.stderr) == (0, "")


@pytest.mark.parametrize(
    "setting, woken",
    [
        pytest.param(None, True, id="unset"),
        pytest.param("", True, id="empty"),
        pytest.param("1", False, id="poll-only"),
    ],
)
def test_poll_only_setting_made_in_the_process_decides_the_wake_up(make_overlay, monkeypatch, setting, woken):
    # Set through os.environ after start-up: on Windows the C library's own environment copy
    # never sees such a change, so the module must read the host's.
    if setting is None:
        monkeypatch.delenv("DESKWAND_OVERLAY_POLL_ONLY", raising=False)
    else:
        monkeypatch.setenv("DESKWAND_OVERLAY_POLL_ONLY", setting)
    ov = make_overlay()
    commands = on_gui(ov, lambda: ov._root.tk.call("info", "commands", "deskwand_overlay_drain"))
    assert bool(commands) is woken


SWP_NOSIZE, SWP_NOMOVE, SWP_NOACTIVATE = 0x1, 0x2, 0x10


def raises_of(desk, hwnd):
    """The SetWindowPos calls made on `hwnd`: (insert_after, flags)."""
    return [(call[2], call[7]) for call in desk.calls("SetWindowPos") if call[1] == hwnd]


def test_shapes_bring_the_window_back_above_a_later_topmost_window(make_overlay, desk):
    ov = make_overlay()
    ov.add_rect(10, 10, 50, 50)
    # Raised (made topmost in the desktop's own z-order) once its shapes changed.
    assert wait_until(lambda: desk.window_info(ov._hwnd)["topmost"])
    later = desk.create_window(topmost=True)  # goes in front of every window, the overlay's too
    # Back on top while its shapes show, by its own timer: nothing was drawn since.
    assert wait_until(lambda: desk.z_order()[:2] == [ov._hwnd, later])
    raises = raises_of(desk, ov._hwnd)
    # Never activated: each raise leaves the topmost band and re-enters it without activation.
    assert raises and all(flags == SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE for _, flags in raises)
    assert {after for after, _ in raises} == {-1, -2} and raises[-1][0] == -1
    assert desk.window_info(ov._hwnd)["topmost"]


def test_an_overlay_made_not_topmost_is_never_raised(make_overlay, desk):
    low = make_overlay(topmost=False)
    high = make_overlay()
    low.add_rect(10, 10, 50, 50).flash(times=4, interval_sec=0.01)
    high.add_rect(10, 10, 50, 50)
    later = desk.create_window(topmost=True)
    assert wait_until(lambda: desk.z_order()[0] == high._hwnd)
    settle(low)
    assert raises_of(desk, low._hwnd) == []
    assert not desk.window_info(low._hwnd)["topmost"] and desk.z_order().index(later) < desk.z_order().index(low._hwnd)
