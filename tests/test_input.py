"""Win32.input: characters as WM_CHAR messages, line feeds as Enter, pauses between characters."""

import types

import pytest

import deskwand
from helpers import pause

WM_KEYDOWN, WM_KEYUP, WM_CHAR = 0x100, 0x101, 0x102


@pytest.fixture
def uniform(monkeypatch):
    """deskwand.random with a uniform that records its bounds and returns 0.03."""
    drawn = []

    def fake_uniform(low, high):
        drawn.append((low, high))
        return 0.03

    monkeypatch.setattr(deskwand, "random", types.SimpleNamespace(uniform=fake_uniform))
    return drawn


SMTO_ABORTIFHUNG = 2


def char(win, unit, lparam=0, msg=WM_CHAR):
    return ("SendMessageTimeout", win.hwnd, msg, unit, lparam, SMTO_ABORTIFHUNG, 5000)


def enter(win):
    """The Enter key a line feed is typed as: key-down, carriage return, key-up (scan code 0x1C)."""
    return [char(win, 13, 0x1C0001, WM_KEYDOWN), char(win, 13, 0x1C0001), char(win, 13, 0xC01C0001, WM_KEYUP)]


# Each case: text, then the expected events with integers standing for WM_CHAR code units and
# "enter" for the Enter key a line feed is typed as.
TYPED = [
    pytest.param("ab", [97, pause(0.2), 98, pause(0.2)], id="ascii"),
    pytest.param("\u00e9", [233, pause(0.2)], id="latin-1"),
    pytest.param("\U0001f600", [0xD83D, 0xDE00, pause(0.2)], id="surrogate-pair-one-pause"),
    pytest.param("\r\n", [13, pause(0.2), "enter"], id="line-feed-is-enter-no-pause"),
    pytest.param("x\n", [120, pause(0.2), "enter"], id="ends-with-enter-no-pause"),
    pytest.param("", [], id="empty"),
]


@pytest.mark.parametrize("text, expected", TYPED)
def test_input_sends_exact_sequence(desk, win, timeline, monkeypatch, text, expected):
    monkeypatch.delenv("DESKWAND_SEND_TIMEOUT", raising=False)
    assert win.input(text, delay=0.2) is None
    events = []
    for e in expected:
        events.extend(enter(win) if e == "enter" else [char(win, e) if isinstance(e, int) else e])
    assert timeline.merged() == events
    assert desk.keys_down() == []


def test_window_receives_the_text_and_the_clipboard_is_untouched(desk, win, timeline):
    desk.set_clipboard_text("before")
    win.input("h\u00e9\U0001f600\nz", delay=0.01)
    assert desk.window_text(win.hwnd) == "h\u00e9\U0001f600\r\nz"
    assert desk.clipboard_text() == "before"
    assert desk.calls("OpenClipboard") == []


def test_line_break_needs_no_foreground_and_no_clipboard(desk, timeline):
    behind = deskwand.Win32(desk.create_window())
    desk.create_window()  # in front
    desk.hold_clipboard(True)  # another program holds the clipboard
    behind.input("one\ntwo", delay=0.01)
    assert desk.window_text(behind.hwnd) == "one\r\ntwo"


@pytest.mark.parametrize(
    "setting, timeout_ms",
    [
        pytest.param("0.25", 250, id="fraction"),
        pytest.param("30", 30000, id="whole"),
    ],
)
def test_send_bound_follows_environment(desk, win, timeline, monkeypatch, setting, timeout_ms):
    monkeypatch.setenv("DESKWAND_SEND_TIMEOUT", setting)
    win.input("a", delay=0.2)
    assert desk.calls("SendMessageTimeout")[0][-1] == timeout_ms


@pytest.mark.parametrize("setting", ["soon", "0", "-1", "nan"])
def test_bad_send_bound_is_a_clear_error(desk, win, timeline, monkeypatch, setting):
    monkeypatch.setenv("DESKWAND_SEND_TIMEOUT", setting)
    with pytest.raises(ValueError, match="DESKWAND_SEND_TIMEOUT"):
        win.input("a", delay=0.2)
    assert desk.calls("SendMessageTimeout") == []


@pytest.mark.parametrize(
    "delay",
    [
        pytest.param(-1, id="default"),
        pytest.param(0, id="zero"),
        pytest.param(-0.5, id="negative"),
    ],
)
def test_non_positive_delay_pauses_randomly(desk, win, timeline, uniform, delay):
    win.input("ab", delay)
    assert timeline.pauses() == [0.03, 0.03]
    assert uniform == [(0.01, 0.05), (0.01, 0.05)]


def test_failing_character_is_reported_and_typing_goes_on(desk, win, timeline, capsys):
    win.input(["ab", "c"], delay=0.2)
    assert capsys.readouterr().out == (
        "Error processing character 'ab': ord() expected a character, but string of length 2 found\n"
    )
    assert timeline.merged() == [pause(0.2), char(win, 99), pause(0.2)]


def test_bad_handle_is_reported_per_character(desk, timeline, capsys):
    deskwand.Win32("nope").input("ab", delay=0.2)
    lines = capsys.readouterr().out.splitlines()
    assert [line.split(":")[0] for line in lines] == [
        "Error processing character 'a'",
        "Error processing character 'b'",
    ]
    assert timeline.merged() == [pause(0.2), pause(0.2)]


def test_window_gone_after_taking_characters_ends_typing_as_done(desk, timeline, capsys):
    # A dialog that the typed Enter closes: the text was delivered, so the call returns.
    hwnd = desk.create_window()
    win = deskwand.Win32(hwnd)
    sent = []

    def close_after_two(seconds):
        sent.append(seconds)
        if len(sent) == 2:
            desk.destroy_window(hwnd)

    timeline.on_sleep = close_after_two
    assert win.input("abcdef" * 1000, delay=0.2) is None
    assert len(desk.calls("SendMessageTimeout")) == 3  # two typed, the third found the window gone
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("code", [1400, 5], ids=["gone", "gone-answering-5-as-wine-does"])
def test_window_gone_before_any_character_is_error_1400(desk, timeline, capsys, code):
    hwnd = desk.create_window()
    desk.destroy_window(hwnd)
    if code == 5:
        # Wine answers 5 for a window whose thread ended: the window is checked, and it is gone.
        desk.fail_next("SendMessageTimeout", error=5)
    with pytest.raises(deskwand.error) as raised:
        deskwand.Win32(hwnd).input("abc", delay=0.2)
    assert raised.value.winerror == 1400
    assert f"window 0x{hwnd:X}, WM_CHAR" in str(raised.value)
    assert capsys.readouterr().out == ""


def test_window_that_refuses_input_is_error_5_saying_so(desk, win, timeline, capsys):
    desk.fail_next("SendMessageTimeout", error=5)  # the window is there: it refuses us
    with pytest.raises(deskwand.error) as raised:
        win.input("abc", delay=0.2)
    assert raised.value.winerror == 5
    assert "refuses input from this process" in str(raised.value)
    assert desk.window_text(win.hwnd) == ""  # typing ended at the first refusal
    assert capsys.readouterr().out == ""


def test_typing_stops_at_a_hung_window(desk, win, timeline):
    desk.set_message_delay(win.hwnd, 6.0)  # counted as hung: SMTO_ABORTIFHUNG answers at once
    with pytest.raises(deskwand.error) as raised:
        win.input("a\nb", delay=0.2)
    assert raised.value.winerror == 1460
    assert timeline.merged() == [char(win, 97)]


def test_interrupt_is_not_swallowed(desk, win, timeline):
    def interrupted(seconds):
        raise KeyboardInterrupt

    timeline.on_sleep = interrupted
    with pytest.raises(KeyboardInterrupt):
        win.input("ab", delay=0.2)
    assert timeline.merged() == [char(win, 97), pause(0.2)]


@pytest.mark.parametrize(
    "content, delay, expected_sent",
    [
        pytest.param(5, 0.2, [], id="not-iterable"),
        pytest.param("ab", "slow", [97], id="delay-not-comparable"),
    ],
)
def test_errors_outside_the_character_step_propagate(desk, win, timeline, content, delay, expected_sent):
    with pytest.raises(TypeError):
        win.input(content, delay)
    assert timeline.merged() == [char(win, unit) for unit in expected_sent]


@pytest.mark.parametrize("block", ["\n" * 100 + "a", "a"], ids=["line-breaks", "letters"])
def test_ctrl_c_stops_typing_at_any_character(desk, win, block):
    # Ctrl+C arrives during the pause after the first block's letter (line breaks are typed with
    # no pause between them). The pause is signal.raise_signal, a C function, given SIGINT's
    # number as its delay: no Python code runs between the signal and the next character, so
    # only input's own check can stop the typing there, whether that character is a line break
    # or a letter.
    # Python's own Ctrl+C handler, as in an interactive script: a process started in the
    # background by a shell inherits SIGINT ignored, and Python then installs none.
    import signal

    deskwand_time = deskwand.time
    deskwand.time = types.SimpleNamespace(sleep=signal.raise_signal)
    handler = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        with pytest.raises(KeyboardInterrupt):
            win.input(block * 2000, delay=int(signal.SIGINT))
    finally:
        signal.signal(signal.SIGINT, handler)
        deskwand.time = deskwand_time
    assert desk.window_text(win.hwnd).replace("\r\n", "\n") == block
