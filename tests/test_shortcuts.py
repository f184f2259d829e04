"""Key combinations (send_keys_shortcut) and the Ctrl+letter shortcut presets."""
import random
import re
import types

import pytest
from hypothesis import given, settings, strategies as st

import deskwand
from helpers import RecordingCodes, down, pause, preset_params, up

WM_KEYDOWN = 0x100


def posted(win, vk):
    return ("PostMessage", win.hwnd, WM_KEYDOWN, vk, 0)


def sent(win, vk):
    return ("SendMessage", win.hwnd, WM_KEYDOWN, vk, 0)


# Each case: combination, then the expected events with P(vk) for a posted key-down.
COMBINATIONS = [
    pytest.param("{CTRL}{V}", [down(17), "P86", pause(0.05), up(86), up(17)], id="ctrl-v"),
    pytest.param("{LCTRL}{V}", ["P162", pause(0.05), "P86", pause(0.05), up(86), up(162)],
                 id="lctrl-is-posted"),
    pytest.param("{ctrl}{shift}{s}", [down(17), down(16), "P83", pause(0.05), up(83), up(16), up(17)],
                 id="lower-case-modifiers"),
    pytest.param("{Alt}{f4}", [down(18), "P115", pause(0.05), up(115), up(18)], id="mixed-case"),
    pytest.param("{SHIFT}{shift}", [down(16), down(16), up(16), up(16)], id="twice-pressed-twice"),
    pytest.param("CTRL+V", [], id="no-braces"),
    pytest.param("", [], id="empty"),
    pytest.param("{}", [], id="empty-name"),
    pytest.param("{MENU}{A}", ["P65", pause(0.05), up(65)], id="unknown-name-skipped"),
    pytest.param("{ }", ["P32", pause(0.05), up(32)], id="space"),
    pytest.param("{1}", ["P49", pause(0.05), up(49)], id="digit"),
    pytest.param("{F1}", ["P112", pause(0.05), up(112)], id="function-key"),
    pytest.param("{esc}", ["P27", pause(0.05), up(27)], id="alias"),
    pytest.param("{CTRL\n}{C}", ["P67", pause(0.05), up(67)], id="line-break-inside-braces"),
    pytest.param("x{{A}}y", [], id="brace-inside-name"),
]


@pytest.mark.parametrize("keys, expected", COMBINATIONS)
def test_combination_sends_exact_sequence(desk, win, timeline, keys, expected):
    assert win.send_keys_shortcut(keys) is None
    expected = [posted(win, int(e[1:])) if isinstance(e, str) else e for e in expected]
    assert timeline.merged() == expected + [pause(0.1)]
    assert desk.keys_down() == []


def test_tables_are_read_at_call_time(desk, win, timeline, monkeypatch):
    monkeypatch.setitem(deskwand.SpecialKeyNames, "HYPER", 200)
    monkeypatch.setattr(deskwand, "GlobalKeyNames", deskwand.GlobalKeyNames + ["LSHIFT"])
    monkeypatch.setitem(deskwand.CharacterCodes, "!", 49)
    win.send_keys_shortcut("{lshift}{hyper}{!}")
    assert timeline.merged() == [
        down(160), posted(win, 200), pause(0.05), posted(win, 49), pause(0.05),
        up(49), up(200), up(160), pause(0.1)]


@pytest.mark.parametrize("keys", [
    pytest.param(b"{A}", id="bytes"),
    pytest.param(None, id="none"),
    pytest.param(["{A}"], id="list"),
])
def test_combination_must_be_text(desk, win, timeline, keys):
    with pytest.raises(TypeError):
        win.send_keys_shortcut(keys)
    assert timeline.merged() == []


class Boom(Exception):
    pass


def test_failure_after_posting_releases_every_pressed_key(desk, win, timeline):
    def fail(seconds):
        raise Boom("sleep failed")
    timeline.on_sleep = fail
    with pytest.raises(Boom):
        win.send_keys_shortcut("{CTRL}{SHIFT}{V}{A}")
    assert timeline.merged() == [down(17), down(16), posted(win, 86), pause(0.05),
                                 up(86), up(16), up(17)]
    assert desk.keys_down() == []


@pytest.mark.parametrize("hwnd, keys, expected", [
    pytest.param("not a handle", "{CTRL}{ALT}{V}", [down(17), down(18), up(18), up(17)], id="bad-handle"),
    pytest.param(0, "{CTRL}{HYPER}", [down(17), up(17)], id="global-name-without-code"),
])
def test_failure_mid_combination_leaves_no_key_down(desk, timeline, monkeypatch, hwnd, keys, expected):
    monkeypatch.setattr(deskwand, "GlobalKeyNames", deskwand.GlobalKeyNames + ["HYPER"])
    with pytest.raises(TypeError):
        deskwand.Win32(hwnd).send_keys_shortcut(keys)
    assert timeline.merged() == expected
    assert desk.keys_down() == []


def test_failed_post_raises_after_releasing_pressed_keys(desk, win, timeline):
    desk.fail_next("PostMessage", error=1400)
    with pytest.raises(deskwand.error) as raised:
        win.send_keys_shortcut("{SHIFT}{A}{B}")
    assert raised.value.winerror == 1400
    assert [c for c in timeline.merged() if c[0] == "keybd_event"] == [down(16), up(16)]
    assert desk.keys_down() == []


def test_missing_hwnd_raises_attribute_error_at_first_ordinary_key(desk, timeline):
    class NoHandle(deskwand.Win32):
        def __init__(self):
            pass
    with pytest.raises(AttributeError):
        NoHandle().send_keys_shortcut("{CTRL}{V}")
    assert timeline.merged() == [down(17), up(17)]


@pytest.mark.parametrize("method, letter", preset_params())
def test_preset_sends_ctrl_letter(desk, win, timeline, monkeypatch, method, letter):
    monkeypatch.delenv("DORAVUDO_CTRL", raising=False)
    assert getattr(win, method)() is None
    assert timeline.merged() == [down(17), pause(0.1), sent(win, letter), up(letter), up(17), pause(0.1)]
    assert desk.keys_down() == []


@pytest.mark.parametrize("setting, ctrl", [
    pytest.param(None, 17, id="unset"),
    pytest.param("", 17, id="empty"),
    pytest.param("lctrl", 162, id="lctrl"),
    pytest.param("RCTRL", 163, id="rctrl"),
    pytest.param("alt", 18, id="alt"),
    pytest.param("menu", 17, id="unknown-name"),
])
def test_preset_control_key_follows_environment(desk, win, timeline, monkeypatch, setting, ctrl):
    if setting is None:
        monkeypatch.delenv("DORAVUDO_CTRL", raising=False)
    else:
        monkeypatch.setenv("DORAVUDO_CTRL", setting)
    win.shortcut_copy()
    assert timeline.merged() == [down(ctrl), pause(0.1), sent(win, 67), up(67), up(ctrl), pause(0.1)]


def test_preset_reads_environment_at_every_call(desk, win, timeline, monkeypatch):
    monkeypatch.setenv("DORAVUDO_CTRL", "alt")
    win.shortcut_select_all()
    monkeypatch.setenv("DORAVUDO_CTRL", "rctrl")
    win.shortcut_select_all()
    presses = [c[1] for c in timeline.merged() if c[0] == "keybd_event" and c[3] == 0]
    assert presses == [18, 163]


@pytest.mark.parametrize("hwnd, interrupt", [
    pytest.param("not a handle", None, id="bad-handle"),
    pytest.param(None, KeyboardInterrupt, id="interrupted-pause"),
])
def test_preset_failure_releases_control_key(desk, timeline, monkeypatch, hwnd, interrupt):
    monkeypatch.delenv("DORAVUDO_CTRL", raising=False)
    if interrupt is not None:
        def fail(seconds):
            raise interrupt()
        timeline.on_sleep = fail
    with pytest.raises(interrupt or TypeError):
        deskwand.Win32(hwnd).shortcut_paste()
    assert [c for c in timeline.merged() if c[0] == "keybd_event"] == [down(17), up(17)]
    assert desk.keys_down() == []


# Name extraction: the names looked up in CharacterCodes, in order, are exactly what the
# lazy regular expression finds.

def extracted_names(text):
    codes = RecordingCodes()
    saved = deskwand.CharacterCodes, deskwand.SpecialKeyNames, deskwand.GlobalKeyNames, deskwand.time
    deskwand.CharacterCodes, deskwand.SpecialKeyNames, deskwand.GlobalKeyNames = codes, {}, []
    deskwand.time = types.SimpleNamespace(sleep=lambda seconds: None)
    try:
        deskwand.Win32(0).send_keys_shortcut(text)
    finally:
        deskwand.CharacterCodes, deskwand.SpecialKeyNames, deskwand.GlobalKeyNames, deskwand.time = saved
    return codes.asked


FIND_NAMES = re.compile(r"\{(.*?)\}")
TRICKY = ["{", "}", "\n", "\r", "a", " ", "\U0001F600", "\ud800", "\udc00", "\x00", "\u2028", "\x85"]


@settings(max_examples=300, deadline=None)
@given(st.lists(st.sampled_from(TRICKY) | st.sampled_from("{}{}\n\r") | st.characters(), max_size=40)
       .map("".join))
def test_extraction_matches_regular_expression(text):
    assert extracted_names(text) == FIND_NAMES.findall(text)


def test_extraction_matches_regular_expression_on_seeded_strings():
    rng = random.Random(20240517)
    weights = [8, 8, 3, 2, 6, 2, 2, 1, 1, 1, 1, 1]
    for _ in range(500):
        text = "".join(rng.choices(TRICKY, weights, k=rng.randrange(0, 60)))
        assert extracted_names(text) == FIND_NAMES.findall(text), repr(text)
