"""Finding windows and controls: find_windows, find_window, wait_window and the Win32 accessors."""

import os
import re
import threading
import time
import types

import pytest

import deskwand
from helpers import sent

OTHER_PID = 4242
WM_GETTEXT = 0x000D
SMTO_ABORTIFHUNG = 2


@pytest.fixture
def windows(desk):
    """Four top-level windows, created back to front: the last created is in front."""
    made = {}
    made["calc_hidden"] = desk.create_window(
        (0, 0, 300, 400), text="Calculator", class_name="CalcFrame", process_id=OTHER_PID, show="hidden"
    )
    made["calc_min"] = desk.create_window(
        (10, 10, 310, 410), text="Calculator", class_name="CalcFrame", show="minimized"
    )
    made["notes"] = desk.create_window(
        (20, 20, 820, 620), text="notes.txt - Notepad", class_name="Notepad", process_id=OTHER_PID
    )
    made["untitled"] = desk.create_window((30, 30, 830, 630), text="Untitled - Notepad", class_name="Notepad")
    return made


def names(found, windows):
    by_handle = {hwnd: name for name, hwnd in windows.items()}
    return [by_handle[w.hwnd] for w in found]


@pytest.mark.parametrize(
    "criteria, expected",
    [
        pytest.param({}, ["untitled", "notes", "calc_min"], id="all-visible-front-to-back"),
        pytest.param({"visible_only": False}, ["untitled", "notes", "calc_min", "calc_hidden"], id="hidden-too"),
        pytest.param({"title": "Untitled - Notepad"}, ["untitled"], id="title-exact"),
        pytest.param({"title": "Notepad"}, [], id="title-is-the-whole-title"),
        pytest.param({"title": "untitled - notepad"}, [], id="title-case-matters"),
        pytest.param({"title_re": r".* - Notepad"}, ["untitled", "notes"], id="title-re"),
        pytest.param({"title_re": r"Notepad"}, [], id="title-re-fullmatch-not-search"),
        pytest.param({"title_re": re.compile(r"calc\w+", re.I)}, ["calc_min"], id="title-re-compiled"),
        pytest.param({"class_name": "notepad"}, ["untitled", "notes"], id="class-ignores-ascii-case"),
        pytest.param({"class_name": "Note"}, [], id="class-is-the-whole-name"),
        pytest.param({"process_id": OTHER_PID}, ["notes"], id="process"),
        pytest.param(
            {"process_id": OTHER_PID, "visible_only": False}, ["notes", "calc_hidden"], id="process-hidden-too"
        ),
        pytest.param(
            {"class_name": "CalcFrame", "title": "Calculator", "visible_only": False},
            ["calc_min", "calc_hidden"],
            id="every-criterion-must-match",
        ),
    ],
)
def test_find_windows_matches_every_criterion_front_to_back(windows, criteria, expected):
    criteria = dict(criteria)
    title = criteria.pop("title", None)
    found = deskwand.find_windows(title, **criteria)
    assert all(type(w) is deskwand.Win32 for w in found)
    assert names(found, windows) == expected


def test_enumeration_follows_the_z_order(windows, desk):
    deskwand.win32gui.SetWindowPos(windows["untitled"], deskwand.win32con.HWND_TOPMOST, 0, 0, 0, 0, 3)
    deskwand.win32gui.SetWindowPos(windows["notes"], 1, 0, 0, 0, 0, 3)  # HWND_BOTTOM
    assert [w.hwnd for w in deskwand.find_windows(visible_only=False)] == desk.z_order()
    assert names(deskwand.find_windows(), windows) == ["untitled", "calc_min", "notes"]


def test_a_new_window_subclass_is_what_the_module_calls_win32(windows, monkeypatch):
    class Mine(deskwand.Win32):
        pass

    monkeypatch.setattr(deskwand, "Win32", Mine)
    assert type(deskwand.find_window(title="Untitled - Notepad")) is Mine


@pytest.mark.parametrize(
    "criteria, error, text",
    [
        pytest.param({"title": 5}, TypeError, "title must be a str or None, not 'int'", id="title-int"),
        pytest.param({"title_re": 5}, TypeError, "title_re must be a str, a compiled pattern or None", id="re-int"),
        pytest.param({"title_re": re.compile(b"x")}, TypeError, "titles are str, not bytes", id="re-bytes"),
        pytest.param(
            {"class_name": b"Notepad"}, TypeError, "class_name must be a str or None, not 'bytes'", id="class"
        ),
        pytest.param({"process_id": "42"}, TypeError, "process_id must be an int or None, not 'str'", id="pid-str"),
        pytest.param({"process_id": True}, TypeError, "not 'bool'", id="pid-bool"),
        pytest.param(
            {"process_id": -1}, ValueError, "process_id must be from 0 to 4294967295, not -1", id="pid-negative"
        ),
        pytest.param({"process_id": 2**32}, ValueError, "not 4294967296", id="pid-too-large"),
        pytest.param({"title_re": "(unclosed"}, re.error, "missing ), unterminated subpattern", id="bad-pattern"),
    ],
)
@pytest.mark.parametrize("function", ["find_windows", "find_window", "wait_window"])
def test_bad_criteria_fail_before_any_windows_call(windows, desk, function, criteria, error, text):
    desk.fail_next("EnumWindows", 5)
    criteria = dict(criteria)
    title = criteria.pop("title", None)
    with pytest.raises(error, match=re.escape(text)):
        getattr(deskwand, function)(title, **criteria)
    # The enumeration was never asked for: its injected failure is still waiting.
    with pytest.raises(deskwand.error) as failed:
        deskwand.find_windows()
    assert (failed.value.winerror, failed.value.funcname) == (5, "EnumWindows")


def test_criteria_after_the_title_are_keyword_only():
    with pytest.raises(TypeError):
        deskwand.find_windows("a", "b")


# ---------------------------------------------------------------- find_window


def test_find_window_returns_the_one_match(windows):
    found = deskwand.find_window(class_name="Notepad", process_id=OTHER_PID)
    assert found.hwnd == windows["notes"]
    assert found.title() == "notes.txt - Notepad"


def test_no_match_raises_window_not_found_naming_the_criteria(windows):
    with pytest.raises(deskwand.WindowNotFoundError) as raised:
        deskwand.find_window("Paint", class_name="MSPaintApp", visible_only=False)
    assert isinstance(raised.value, LookupError)
    assert str(raised.value) == "no window matches title='Paint', class_name='MSPaintApp', visible_only=False"


def test_several_matches_raise_ambiguous_listing_each(windows):
    with pytest.raises(deskwand.AmbiguousWindowError) as raised:
        deskwand.find_window(title_re=".*Notepad")
    assert isinstance(raised.value, LookupError)
    assert str(raised.value) == (
        "2 windows match title_re='.*Notepad', visible_only=True:\n"
        f"  hwnd={windows['untitled']:#X} title='Untitled - Notepad' class_name='Notepad' "
        f"process_id={os.getpid()}\n"
        f"  hwnd={windows['notes']:#X} title='notes.txt - Notepad' class_name='Notepad' process_id={OTHER_PID}"
    ).replace("0X", "0x")


# ---------------------------------------------------------------- wait_window


@pytest.fixture
def on_sleep(monkeypatch):
    """Replaces the module's time.sleep with a recorder that runs the given steps, one per pause."""
    pauses, steps = [], []
    fake = types.SimpleNamespace(**{k: getattr(time, k) for k in dir(time) if not k.startswith("__")})

    def sleep(seconds):
        pauses.append(seconds)
        if steps:
            steps.pop(0)()

    fake.sleep = sleep
    monkeypatch.setattr(deskwand, "time", fake)
    return pauses, steps


def test_wait_window_returns_once_the_window_appears(desk, on_sleep):
    pauses, steps = on_sleep
    made = []
    steps += [lambda: None, lambda: made.append(desk.create_window(text="Setup", class_name="Wizard"))]
    found = deskwand.wait_window("Setup", timeout=5)
    assert found.hwnd == made[0]
    assert pauses == [0.1, 0.1]


def test_wait_window_waits_until_only_one_is_left(windows, desk, on_sleep):
    pauses, steps = on_sleep
    steps.append(lambda: desk.destroy_window(windows["untitled"]))
    assert deskwand.wait_window(class_name="Notepad").hwnd == windows["notes"]
    assert pauses == [0.1]


def test_wait_window_times_out_within_one_poll_and_says_what_it_saw(windows, on_sleep):
    pauses, _ = on_sleep
    with pytest.raises(TimeoutError) as raised:
        deskwand.wait_window(class_name="Notepad", timeout=0.35)
    assert sum(pauses) == pytest.approx(0.35)
    assert all(p <= 0.1 for p in pauses)
    message = str(raised.value)
    assert message.startswith(
        "no single window matched class_name='Notepad', visible_only=True within 0.35 s; last seen: 2 windows:\n"
    )
    assert "title='Untitled - Notepad'" in message and "title='notes.txt - Notepad'" in message


def test_wait_window_with_nothing_there(desk, on_sleep):
    pauses, _ = on_sleep
    with pytest.raises(TimeoutError, match="last seen: no window$"):
        deskwand.wait_window(title="x", timeout=0)
    assert pauses == []


@pytest.mark.parametrize(
    "timeout, error",
    [
        pytest.param(-1, ValueError, id="negative"),
        pytest.param(float("nan"), ValueError, id="nan"),
        pytest.param(float("inf"), ValueError, id="forever"),
        pytest.param("1", TypeError, id="str"),
        pytest.param(None, TypeError, id="none"),
    ],
)
def test_wait_window_rejects_timeouts_that_are_not_a_finite_wait(desk, timeout, error):
    with pytest.raises(error):
        deskwand.wait_window("x", timeout=timeout)


def test_wait_window_sleeps_with_the_real_clock(desk):
    started = time.monotonic()
    with pytest.raises(TimeoutError):
        deskwand.wait_window("never", timeout=0.25)
    assert time.monotonic() - started >= 0.25


# ---------------------------------------------------------------- no search hangs, closed windows skipped


@pytest.mark.parametrize(
    "delay, process_id, sent",
    [
        pytest.param(3.0, None, 1, id="slow-window-of-this-process"),
        pytest.param(60.0, None, 1, id="hung-window-of-this-process"),
        pytest.param(60.0, OTHER_PID, 0, id="hung-window-of-another-process"),
    ],
)
def test_a_slow_or_hung_window_never_holds_up_a_title_search(desk, delay, process_id, sent):
    hwnd = desk.create_window(text="Busy", process_id=process_id)
    desk.set_message_delay(hwnd, delay)
    started = time.monotonic()
    found = deskwand.find_windows(title="Busy")
    assert time.monotonic() - started < 2.0  # a send that waited for the window would take `delay`
    assert [w.hwnd for w in found] == [hwnd]  # its stored caption stands in for the answer
    assert deskwand.Win32(hwnd).title() == "Busy"
    asked = desk.calls("SendMessageTimeout", "SendMessage")
    assert len(asked) == 2 * sent
    assert all(call[0] == "SendMessageTimeout" and call[5] == SMTO_ABORTIFHUNG and call[6] == 100 for call in asked)


def test_one_hung_window_of_this_process_cannot_spend_the_bound_of_lent_title_buffers(desk):
    # Every search asks the windows of this process for their titles by message. A hung one
    # never answers, and a buffer lent to it is kept for good, within a bound shared by all
    # windows (1 MiB: 2,048 first reads). Asked again by every search, it would spend that
    # bound, and from then on every window of the process would be read from its stored caption.
    hung = desk.create_window(text="Hung")
    desk.set_message_delay(hung, 60.0)
    healthy = desk.create_window(text="Healthy")
    for _ in range(2100):
        assert [w.hwnd for w in deskwand.find_windows(title="Hung")] == [hung]
    title_reads = [c for c in desk.calls("SendMessageTimeout") if c[2] == WM_GETTEXT]
    assert len([c for c in title_reads if c[1] == hung]) <= 1  # it still owes the answer to the first
    desk.clear_events()
    assert [w.hwnd for w in deskwand.find_windows(title="Healthy")] == [healthy]
    assert [c[1] for c in desk.calls("SendMessageTimeout") if c[2] == WM_GETTEXT] == [healthy]


def test_a_late_answer_lands_in_memory_the_search_still_keeps(desk):
    # The window takes the title message and answers only after the search stopped waiting,
    # into the buffer the search lent it. That buffer must still be valid memory: a freed one
    # takes the late write (a sanitized run reports it; a plain run usually aborts in malloc).
    hwnd = desk.create_window(text="Late")
    desk.set_message_delay(hwnd, 0.3)
    for _ in range(3):
        assert [w.hwnd for w in deskwand.find_windows(title="Late")] == [hwnd]
    desk.set_message_delay(hwnd, 0)
    deskwand.win32api.SendMessage(hwnd, 0, 0, 0)  # WM_NULL, handled once the window is done with the others
    assert deskwand.Win32(hwnd).title() == "Late"
    assert deskwand.find_windows(title="Late")[0].hwnd == hwnd


def test_the_gil_is_released_while_a_slow_window_is_asked(desk):
    hwnd = desk.create_window(text="Slow")
    desk.set_message_delay(hwnd, 3.0)
    ticks = []
    stop = threading.Event()
    worker = threading.Thread(target=lambda: [ticks.append(1) or time.sleep(0.001) for _ in iter(stop.is_set, True)])
    worker.start()
    try:
        before = len(ticks)
        deskwand.find_windows(title="Slow")
        assert len(ticks) > before
    finally:
        stop.set()
        worker.join(10)


@pytest.mark.parametrize(
    "call, criteria, expected",
    [
        pytest.param("GetClassNameW", {"class_name": "Notepad"}, ["notes"], id="while-reading-the-class"),
        pytest.param(
            "GetWindowThreadProcessId", {"title_re": ".*"}, ["notes", "calc_min"], id="while-reading-the-title"
        ),
    ],
)
def test_a_window_that_closes_during_the_search_is_skipped(windows, desk, call, criteria, expected):
    # The front window vanishes between the enumeration and the read: Windows answers 1400.
    desk.fail_next(call, 1400)
    assert names(deskwand.find_windows(**criteria), windows) == expected


def test_windows_closing_while_searches_run(desk):
    handles = [desk.create_window(text=f"w{i}", class_name="Churn") for i in range(300)]
    done = threading.Event()

    def close_them():
        for hwnd in handles:
            desk.destroy_window(hwnd)
        done.set()

    closer = threading.Thread(target=close_them)
    closer.start()
    seen = set()
    while not done.is_set():
        for w in deskwand.find_windows(title_re=r"w\d+", class_name="Churn"):
            seen.add(w.hwnd)
    closer.join(10)
    assert seen <= set(handles)
    assert deskwand.find_windows(class_name="Churn") == []


# ---------------------------------------------------------------- Win32 accessors, children, child_at


@pytest.fixture
def dialog(desk):
    """A dialog with a group of two buttons (one hidden), an edit box and a hidden panel with a label."""
    made = {"top": desk.create_window((100, 100, 600, 500), text="Options", class_name="#32770")}
    # Client area from (108, 131); children take screen rectangles.
    made["group"] = desk.create_window(
        (120, 140, 400, 300), parent=made["top"], text="Mode", class_name="Button", client_offset=(0, 0)
    )
    made["ok"] = desk.create_window(
        (130, 150, 230, 180), parent=made["group"], text="OK", class_name="Button", client_offset=(0, 0)
    )
    made["cancel"] = desk.create_window(
        (240, 150, 340, 180),
        parent=made["group"],
        text="Cancel",
        class_name="Button",
        show="hidden",
        client_offset=(0, 0),
    )
    made["edit"] = desk.create_window(
        (120, 320, 400, 350), parent=made["top"], text="abc", class_name="Edit", client_offset=(0, 0)
    )
    made["panel"] = desk.create_window(
        (420, 140, 580, 300), parent=made["top"], class_name="Static", show="hidden", client_offset=(0, 0)
    )
    made["label"] = desk.create_window(
        (430, 150, 570, 170), parent=made["panel"], text="Hint", class_name="Static", client_offset=(0, 0)
    )
    return made


def test_accessors_report_the_window(dialog):
    top = deskwand.Win32(dialog["top"])
    assert (top.title(), top.class_name(), top.process_id(), top.rect()) == (
        "Options",
        "#32770",
        os.getpid(),
        (100, 100, 600, 500),
    )


@pytest.mark.parametrize(
    "criteria, expected",
    [
        pytest.param({}, ["group", "ok", "edit"], id="visible-depth-first"),
        pytest.param({"visible_only": False}, ["group", "ok", "cancel", "edit", "panel", "label"], id="all"),
        pytest.param({"class_name": "button"}, ["group", "ok"], id="class"),
        pytest.param({"title": "Cancel", "visible_only": False}, ["cancel"], id="hidden-by-title"),
        pytest.param({"title": "Hint"}, [], id="inside-a-hidden-parent"),
        pytest.param({"title_re": "[A-Z][a-z]+"}, ["group"], id="title-re"),
    ],
)
def test_children_lists_descendants_in_enumeration_order(dialog, criteria, expected):
    criteria = dict(criteria)
    title = criteria.pop("title", None)
    assert names(deskwand.Win32(dialog["top"]).children(title, **criteria), dialog) == expected


def test_children_of_a_control(dialog):
    assert names(deskwand.Win32(dialog["group"]).children(visible_only=False), dialog) == ["ok", "cancel"]
    assert deskwand.Win32(dialog["ok"]).children() == []


@pytest.mark.parametrize(
    "point, expected",
    [
        pytest.param((150, 160), "ok", id="grandchild"),
        pytest.param((250, 160), "group", id="hidden-button-skipped"),
        pytest.param((200, 330), "edit", id="child"),
        pytest.param((450, 160), "top", id="inside-a-hidden-panel"),
        pytest.param((500, 450), "top", id="empty-client-area"),
        pytest.param((300, 110), "top", id="title-bar"),
        pytest.param((100, 100), "top", id="top-left-corner"),
    ],
)
def test_child_at_finds_the_deepest_visible_child(dialog, point, expected):
    assert names([deskwand.Win32(dialog["top"]).child_at(*point)], dialog) == [expected]


@pytest.mark.parametrize("point", [(99, 200), (600, 200), (300, 500), (-5, -5)], ids=str)
def test_child_at_outside_the_window_raises_value_error(dialog, point):
    with pytest.raises(
        ValueError, match=re.escape(f"the point {point} is outside the window's rectangle (100, 100, 600, 500)")
    ):
        deskwand.Win32(dialog["top"]).child_at(*point)


def test_a_message_click_reaches_the_child_control(dialog, desk):
    button = deskwand.Win32(dialog["top"]).child_at(180, 165)
    desk.clear_events()
    button.click(180, 165)
    # The click goes to the button, in the button's own client coordinates.
    point = deskwand.win32api.MAKELONG(50, 15)
    assert sent(desk) == [(dialog["ok"], 0x201, 1, point), (dialog["ok"], 0x202, 0, point)]


@pytest.mark.parametrize(
    "member, args, funcname",
    [
        pytest.param("title", (), "GetWindowTextW", id="title"),
        pytest.param("class_name", (), "GetClassNameW", id="class_name"),
        pytest.param("process_id", (), "GetWindowThreadProcessId", id="process_id"),
        pytest.param("rect", (), "GetWindowRect", id="rect"),
        pytest.param("children", (), "EnumChildWindows", id="children"),
        pytest.param("child_at", (150, 160), "GetWindowRect", id="child_at"),
    ],
)
def test_accessors_of_a_closed_window_raise_the_windows_error(dialog, desk, member, args, funcname):
    window = deskwand.Win32(dialog["top"])
    desk.destroy_window(dialog["top"])
    with pytest.raises(deskwand.error) as raised:
        getattr(window, member)(*args)
    assert (raised.value.winerror, raised.value.funcname) == (1400, funcname)


@pytest.mark.parametrize(
    "gone, winerror",
    [
        pytest.param(False, 5, id="window-still-there"),
        pytest.param(True, 1400, id="window-gone"),
    ],
)
def test_a_failing_read_asks_whether_the_window_is_gone(dialog, desk, gone, winerror):
    # IsWindow goes through the call table like every call, so it can be made to fail too.
    desk.fail_next("GetClassNameW", error=5)
    if gone:
        desk.fail_next("IsWindow")
    with pytest.raises(deskwand.error) as raised:
        deskwand.Win32(dialog["top"]).class_name()
    assert (raised.value.winerror, raised.value.funcname) == (winerror, "GetClassNameW")


def test_a_failing_visibility_query_leaves_the_window_out(windows, desk):
    desk.fail_next("IsWindowVisible")
    assert names(deskwand.find_windows(class_name="Notepad"), windows) == ["notes"]
    assert names(deskwand.find_windows(class_name="Notepad"), windows) == ["untitled", "notes"]


def test_accessors_read_the_handle_at_call_time(dialog):
    window = deskwand.Win32(dialog["top"])
    window.hwnd = dialog["edit"]
    assert (window.title(), window.class_name()) == ("abc", "Edit")


# ---------------------------------------------------------------- the simulated desktop's part


def test_created_windows_carry_class_and_process(desk):
    hwnd = desk.create_window(class_name="Chrome_WidgetWin_1", process_id=77)
    info = desk.window_info(hwnd)
    assert (info["class_name"], info["process_id"]) == ("Chrome_WidgetWin_1", 77)
    default = desk.window_info(desk.create_window())
    assert (default["class_name"], default["process_id"]) == ("SimulatedWindow", os.getpid())


@pytest.mark.parametrize(
    "options",
    [
        pytest.param({"class_name": ""}, id="empty-class"),
        pytest.param({"class_name": "x" * 256}, id="long-class"),
        pytest.param({"process_id": 0}, id="pid-zero"),
        pytest.param({"process_id": 2**32}, id="pid-too-large"),
    ],
)
def test_create_window_refuses_impossible_class_or_process(desk, options):
    with pytest.raises(ValueError):
        desk.create_window(**options)
    assert desk.z_order() == []
