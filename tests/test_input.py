"""Win32.input: characters as WM_CHAR messages, line feeds pasted, pauses between characters."""
import types

import pytest

import deskwand
from helpers import down, pause, up

WM_CHAR = 0x102
WM_KEYDOWN = 0x100


@pytest.fixture
def uniform(monkeypatch):
    """deskwand.random with a uniform that records its bounds and returns 0.03."""
    drawn = []

    def fake_uniform(low, high):
        drawn.append((low, high))
        return 0.03
    monkeypatch.setattr(deskwand, "random", types.SimpleNamespace(uniform=fake_uniform))
    return drawn


def char(win, unit):
    return ("SendMessage", win.hwnd, WM_CHAR, unit, 0)


def pasted_line_feed(win):
    return [("OpenClipboard", 0), ("EmptyClipboard",), ("SetClipboardData", 13, "\n"), ("CloseClipboard",),
            down(17), pause(0.1), ("SendMessage", win.hwnd, WM_KEYDOWN, 86, 0), up(86), up(17), pause(0.1)]


# Each case: text, then the expected events with integers standing for WM_CHAR code units and
# "paste" for the line feed's clipboard-and-paste sequence.
TYPED = [
    pytest.param("ab", [97, pause(0.2), 98, pause(0.2)], id="ascii"),
    pytest.param("\u00e9", [233, pause(0.2)], id="latin-1"),
    pytest.param("\U0001F600", [0xD83D, 0xDE00, pause(0.2)], id="surrogate-pair-one-pause"),
    pytest.param("\r\n", [13, pause(0.2), "paste"], id="carriage-return-then-paste"),
    pytest.param("x\n", [120, pause(0.2), "paste"], id="ends-with-paste-no-pause"),
    pytest.param("", [], id="empty"),
]


@pytest.mark.parametrize("text, expected", TYPED)
def test_input_sends_exact_sequence(desk, win, timeline, monkeypatch, text, expected):
    monkeypatch.delenv("DORAVUDO_CTRL", raising=False)
    assert win.input(text, delay=0.2) is None
    events = []
    for e in expected:
        events.extend(pasted_line_feed(win) if e == "paste" else [char(win, e) if isinstance(e, int) else e])
    assert timeline.merged() == events
    assert desk.keys_down() == []


def test_window_receives_the_text(desk, win, timeline, monkeypatch):
    monkeypatch.delenv("DORAVUDO_CTRL", raising=False)
    desk.set_clipboard_text("before")
    win.input("h\u00e9\U0001F600\nz", delay=0.01)
    assert desk.window_text(win.hwnd) == "h\u00e9\U0001F600\nz"
    assert desk.clipboard_text() == "\n"


@pytest.mark.parametrize("delay", [
    pytest.param(-1, id="default"),
    pytest.param(0, id="zero"),
    pytest.param(-0.5, id="negative"),
])
def test_non_positive_delay_pauses_randomly(desk, win, timeline, uniform, delay):
    win.input("ab", delay)
    assert timeline.pauses() == [0.03, 0.03]
    assert uniform == [(0.01, 0.05), (0.01, 0.05)]


def test_failing_character_is_reported_and_typing_goes_on(desk, win, timeline, capsys):
    win.input(["ab", "c"], delay=0.2)
    assert capsys.readouterr().out == (
        "Error processing character 'ab': ord() expected a character, but string of length 2 found\n")
    assert timeline.merged() == [pause(0.2), char(win, 99), pause(0.2)]


def test_bad_handle_is_reported_per_character(desk, timeline, capsys):
    deskwand.Win32("nope").input("ab", delay=0.2)
    lines = capsys.readouterr().out.splitlines()
    assert [line.split(":")[0] for line in lines] == [
        "Error processing character 'a'", "Error processing character 'b'"]
    assert timeline.merged() == [pause(0.2), pause(0.2)]


def test_failing_line_feed_is_reported_then_paused(desk, win, timeline, monkeypatch, capsys):
    def broken(text):
        raise ValueError("clipboard broke")
    monkeypatch.setattr(deskwand, "SetClipboardText", broken)
    win.input("\n", delay=0.2)
    assert capsys.readouterr().out == "Error processing character '\n': clipboard broke\n"
    assert timeline.merged() == [pause(0.2)]


def test_interrupt_is_not_swallowed(desk, win, timeline, monkeypatch):
    def interrupted(text):
        raise KeyboardInterrupt
    monkeypatch.setattr(deskwand, "SetClipboardText", interrupted)
    with pytest.raises(KeyboardInterrupt):
        win.input("\na", delay=0.2)
    assert timeline.merged() == []


def test_line_feed_uses_the_objects_own_paste(desk, timeline):
    pastes = []

    class Recording(deskwand.Win32):
        def shortcut_paste(self):
            pastes.append(self.hwnd)
    hwnd = desk.create_window()
    Recording(hwnd).input("\n\n", delay=0.2)
    assert pastes == [hwnd, hwnd]
    assert desk.clipboard_text() == "\n"


@pytest.mark.parametrize("content, delay, expected_sent", [
    pytest.param(5, 0.2, [], id="not-iterable"),
    pytest.param("ab", "slow", [97], id="delay-not-comparable"),
])
def test_errors_outside_the_character_step_propagate(desk, win, timeline, content, delay, expected_sent):
    with pytest.raises(TypeError):
        win.input(content, delay)
    assert timeline.merged() == [char(win, unit) for unit in expected_sent]
