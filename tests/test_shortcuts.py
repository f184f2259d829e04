"""Key combinations (send_keys_shortcut) and the Ctrl+letter shortcut presets."""

import random
import re
import types

import pytest
from hypothesis import given, settings, strategies as st

import deskwand
from helpers import RecordingCodes, key_messages, preset_params


def pressed_then_released(*codes):
    return [("down", vk) for vk in codes] + [("up", vk) for vk in reversed(codes)]


# Each case: combination, then the codes pressed in order (released in reverse).
COMBINATIONS = [
    pytest.param("{CTRL}{V}", [17, 86], id="ctrl-v"),
    pytest.param("{LCTRL}{V}", [162, 86], id="left-ctrl"),
    pytest.param("{ctrl}{shift}{s}", [17, 16, 83], id="lower-case-modifiers"),
    pytest.param("{Shift}{f4}", [16, 115], id="mixed-case"),
    pytest.param("{SHIFT}{shift}", [16, 16], id="twice-pressed-twice"),
    pytest.param("CTRL+V", [], id="no-braces"),
    pytest.param("", [], id="empty"),
    pytest.param("{}", [], id="empty-name"),
    pytest.param("{MENU}{A}", [65], id="unknown-name-skipped"),
    pytest.param("{ }", [32], id="space"),
    pytest.param("{1}", [49], id="digit"),
    pytest.param("{F1}", [112], id="function-key"),
    pytest.param("{esc}", [27], id="alias"),
    pytest.param("{CTRL\n}{C}", [67], id="line-break-inside-braces"),
    pytest.param("x{{A}}y", [], id="brace-inside-name"),
]


@pytest.mark.parametrize("keys, codes", COMBINATIONS)
def test_combination_posts_each_key_and_holds_nothing(desk, win, timeline, keys, codes):
    assert win.send_keys_shortcut(keys) is None
    assert key_messages(desk, win.hwnd) == pressed_then_released(*codes)
    assert desk.calls("keybd_event") == []  # nothing is pressed for the rest of the system
    assert desk.thread_keys_down(win.hwnd) == []
    assert timeline.pauses() == [0.1]


# Alt without Ctrl, and F10, go as system keys, as Windows delivers them: each message's lParam
# has the context bit (29) while Alt is down.
SYSTEM_KEYS = [
    pytest.param(
        "{Alt}{f4}",
        [("sysdown", 18, True), ("sysdown", 115, True), ("sysup", 115, True), ("sysup", 18, True)],
        id="alt-f4",
    ),
    pytest.param(
        "{LALT}{F}",
        [("sysdown", 164, True), ("sysdown", 70, True), ("sysup", 70, True), ("sysup", 164, True)],
        id="left-alt",
    ),
    pytest.param("{F10}", [("sysdown", 121, False), ("sysup", 121, False)], id="f10"),
    pytest.param(
        "{SHIFT}{F10}",
        [("down", 16, False), ("sysdown", 121, False), ("sysup", 121, False), ("up", 16, False)],
        id="shift-f10",
    ),
    pytest.param(
        "{CTRL}{ALT}{DEL}",
        [
            ("down", 17, False),
            ("down", 18, True),
            ("down", 46, True),
            ("up", 46, True),
            ("up", 18, True),
            ("up", 17, False),
        ],
        id="ctrl-alt",
    ),
]


@pytest.mark.parametrize("keys, expected", SYSTEM_KEYS)
def test_alt_combinations_go_as_system_keys(desk, win, timeline, keys, expected):
    win.send_keys_shortcut(keys)
    kinds = {0x100: "down", 0x101: "up", 0x104: "sysdown", 0x105: "sysup"}
    posted = [(kinds[c[2]], c[3], bool(c[4] & (1 << 29))) for c in desk.calls("PostMessage") if c[2] in kinds]
    assert posted == expected
    assert desk.thread_keys_down(win.hwnd) == [] and desk.calls("keybd_event") == []


@pytest.mark.parametrize(
    "keys, opens",
    [
        pytest.param("{ALT}{F}", True, id="alt-letter"),
        pytest.param("{ALT}", True, id="alt-alone"),
        pytest.param("{F10}", True, id="f10"),
        pytest.param("{ALT}{SHIFT}", False, id="alt-then-another-key"),
        pytest.param("{CTRL}{F}", False, id="ctrl-letter"),
    ],
)
def test_system_keys_open_the_menu_of_a_background_window(desk, timeline, keys, opens):
    win, _ = background_pair(desk, "text")
    desk.set_menu(win.hwnd, [("&File", [("&Open", 1)])])
    win.send_keys_shortcut(keys)
    assert desk.menu_open(win.hwnd) == opens
    assert desk.window_text(win.hwnd) == "text"  # no letter typed
    assert desk.thread_keys_down(win.hwnd) == [] and desk.keys_down() == []
    win.send_keys_shortcut("{ESC}")
    assert not desk.menu_open(win.hwnd)


def background_pair(desk, text):
    """Two windows of other threads; the first, holding `text`, lies behind the second."""
    behind = desk.create_window(text=text)
    front = desk.create_window()
    assert desk.foreground() == front
    return deskwand.Win32(behind), front


@pytest.mark.parametrize(
    "select, copy",
    [
        pytest.param("{CTRL}{A}", "{CTRL}{C}", id="combinations"),
        pytest.param("{LCTRL}{a}", "{RCTRL}{c}", id="left-and-right-ctrl"),
        pytest.param(lambda w: w.shortcut_select_all(), lambda w: w.shortcut_copy(), id="presets"),
    ],
)
def test_background_window_sees_the_modifier(desk, timeline, select, copy):
    win, _ = background_pair(desk, "secret text")
    for step in (select, copy):
        step(win) if callable(step) else win.send_keys_shortcut(step)
    assert desk.clipboard_text() == "secret text"
    assert desk.window_text(win.hwnd) == "secret text"  # no stray "a" or "c" typed


def test_paste_between_windows_in_the_background(desk, timeline):
    source, _ = background_pair(desk, "one\r\ntwo")
    target = deskwand.Win32(desk.create_window(text="old"))
    source.shortcut_select_all()
    source.shortcut_copy()
    target.shortcut_select_all()
    target.shortcut_paste()
    assert desk.window_text(target.hwnd) == "one\r\ntwo"


def test_keys_are_marked_down_in_the_target_thread_only_while_posted(desk, win, timeline):
    win.send_keys_shortcut("{CTRL}{SHIFT}{S}")
    states = [c[1:] for c in desk.calls("SetKeyboardState")]
    assert states[:3] == [(17,), (16, 17), (16, 17, 83)]
    assert states[-1] == ()
    attach = desk.calls("AttachThreadInput")
    assert [a[3] for a in attach] == [1, 0]  # attached for the delivery, detached afterwards
    assert desk.thread_keys_down(win.hwnd) == []


def test_tables_are_read_at_call_time(desk, win, timeline, monkeypatch):
    monkeypatch.setitem(deskwand.SpecialKeyNames, "HYPER", 200)
    monkeypatch.setitem(deskwand.CharacterCodes, "!", 49)
    win.send_keys_shortcut("{lshift}{hyper}{!}")
    assert key_messages(desk, win.hwnd) == pressed_then_released(160, 200, 49)


@pytest.mark.parametrize(
    "keys",
    [
        pytest.param(b"{A}", id="bytes"),
        pytest.param(None, id="none"),
        pytest.param(["{A}"], id="list"),
    ],
)
def test_combination_must_be_text(desk, win, timeline, keys):
    with pytest.raises(TypeError):
        win.send_keys_shortcut(keys)
    assert timeline.merged() == []


def test_failed_post_releases_what_was_pressed(desk, win, timeline):
    desk.fail_next("PostMessage", error=1400, count=3)
    with pytest.raises(deskwand.error) as raised:
        win.send_keys_shortcut("{SHIFT}{A}{B}")
    assert raised.value.winerror == 1400
    assert "WM_KEYDOWN" in str(raised.value)
    assert desk.thread_keys_down(win.hwnd) == []
    assert [a[3] for a in desk.calls("AttachThreadInput")] == [1, 0]


@pytest.mark.parametrize(
    "make_target, code",
    [
        pytest.param(lambda desk: desk.create_window(), 1460, id="hung"),
        pytest.param(lambda desk: 0xBAD0, 1400, id="gone"),
    ],
)
def test_unanswering_window_gets_no_key(desk, timeline, make_target, code):
    hwnd = make_target(desk)
    if code == 1460:
        desk.set_message_delay(hwnd, 6.0)  # counted as hung: SMTO_ABORTIFHUNG answers at once
    with pytest.raises(deskwand.error) as raised:
        deskwand.Win32(hwnd).shortcut_paste()
    assert raised.value.winerror == code
    assert f"window 0x{hwnd:X}" in str(raised.value)
    assert desk.calls("PostMessage") == []


def test_missing_hwnd_raises_attribute_error_before_anything(desk, timeline):
    class NoHandle(deskwand.Win32):
        def __init__(self):
            pass

    with pytest.raises(AttributeError):
        NoHandle().send_keys_shortcut("{CTRL}{V}")
    assert timeline.merged() == []


@pytest.mark.parametrize("method, letter", preset_params())
def test_preset_posts_ctrl_letter(desk, win, timeline, monkeypatch, method, letter):
    monkeypatch.delenv("DORAVUDO_CTRL", raising=False)
    assert getattr(win, method)() is None
    assert key_messages(desk, win.hwnd) == pressed_then_released(17, letter)
    assert timeline.pauses() == [0.1]
    assert desk.thread_keys_down(win.hwnd) == [] and desk.keys_down() == []


@pytest.mark.parametrize(
    "setting, ctrl",
    [
        pytest.param(None, 17, id="unset"),
        pytest.param("", 17, id="empty"),
        pytest.param("lctrl", 162, id="lctrl"),
        pytest.param("RCTRL", 163, id="rctrl"),
        pytest.param("alt", 18, id="alt"),
        pytest.param("menu", 17, id="unknown-name"),
    ],
)
def test_preset_control_key_follows_environment(desk, win, timeline, monkeypatch, setting, ctrl):
    if setting is None:
        monkeypatch.delenv("DORAVUDO_CTRL", raising=False)
    else:
        monkeypatch.setenv("DORAVUDO_CTRL", setting)
    win.shortcut_copy()
    # Alt goes as a system key (test_alt_combinations_go_as_system_keys); the order is the same.
    assert [vk for _, vk in key_messages(desk, win.hwnd)] == [ctrl, 67, 67, ctrl]


def test_preset_reads_environment_at_every_call(desk, win, timeline, monkeypatch):
    monkeypatch.setenv("DORAVUDO_CTRL", "alt")
    win.shortcut_select_all()
    monkeypatch.setenv("DORAVUDO_CTRL", "rctrl")
    win.shortcut_select_all()
    presses = [vk for kind, vk in key_messages(desk, win.hwnd) if kind in ("down", "sysdown") and vk != 65]
    assert presses == [18, 163]


def test_interrupted_pause_leaves_nothing_held(desk, win, timeline):
    def interrupted(seconds):
        raise KeyboardInterrupt

    timeline.on_sleep = interrupted
    with pytest.raises(KeyboardInterrupt):
        win.shortcut_paste()
    assert key_messages(desk, win.hwnd) == pressed_then_released(17, 86)
    assert desk.thread_keys_down(win.hwnd) == [] and desk.keys_down() == []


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
TRICKY = ["{", "}", "\n", "\r", "a", " ", "\U0001f600", "\ud800", "\udc00", "\x00", "\u2028", "\x85"]


@settings(max_examples=300, deadline=None)
@given(st.lists(st.sampled_from(TRICKY) | st.sampled_from("{}{}\n\r") | st.characters(), max_size=40).map("".join))
def test_extraction_matches_regular_expression(text):
    assert extracted_names(text) == FIND_NAMES.findall(text)


def test_extraction_matches_regular_expression_on_seeded_strings():
    rng = random.Random(20240517)
    weights = [8, 8, 3, 2, 6, 2, 2, 1, 1, 1, 1, 1]
    for _ in range(500):
        text = "".join(rng.choices(TRICKY, weights, k=rng.randrange(0, 60)))
        assert extracted_names(text) == FIND_NAMES.findall(text), repr(text)


# ---- a window that goes away, one code per cause


@pytest.mark.parametrize(
    "keys, closing_key",
    [
        pytest.param("{ENTER}", 13, id="enter-closes-dialog"),
        pytest.param("{ESC}", 27, id="escape-closes-dialog"),
        pytest.param("{SHIFT}{ENTER}", 13, id="with-a-modifier"),
    ],
)
def test_window_closed_by_its_keys_is_a_delivered_combination(desk, timeline, keys, closing_key):
    owner = desk.create_window()
    dialog = desk.create_window(parent=owner)  # a child shares its owner's thread, which outlives it
    desk.set_closing_key(dialog, closing_key)
    assert deskwand.Win32(dialog).send_keys_shortcut(keys) is None
    assert dialog not in simulated_windows(desk)
    assert desk.thread_keys_down(owner) == []  # the thread's state given back all the same


def simulated_windows(desk):
    return set(desk.z_order()) | {h for top in desk.z_order() for h in deskwand.Win32(top).children(visible_only=False)}


@pytest.mark.parametrize(
    "call, code, refuses",
    [
        pytest.param("SendMessageTimeout", 5, True, id="send-refused"),
        pytest.param("PostMessage", 5, True, id="post-refused"),
        pytest.param("SendMessageTimeout", 1460, False, id="bound"),
    ],
)
def test_window_that_is_there_keeps_its_code(desk, win, timeline, call, code, refuses):
    desk.fail_next(call, error=code)
    with pytest.raises(deskwand.error) as raised:
        win.send_keys_shortcut("{CTRL}{A}")
    assert raised.value.winerror == code
    assert ("refuses input from this process" in str(raised.value)) == refuses
    assert desk.thread_keys_down(win.hwnd) == []


def test_window_gone_answering_5_is_error_1400(desk, timeline):
    # Wine answers 5 for a window whose thread ended; the window is checked, and it is gone.
    hwnd = desk.create_window()
    win = deskwand.Win32(hwnd)
    desk.fail_next("SendMessageTimeout", error=5)
    desk.fail_next("IsWindow", error=1400)
    with pytest.raises(deskwand.error) as raised:
        win.send_keys_shortcut("{CTRL}{A}")
    assert raised.value.winerror == 1400
    assert desk.calls("PostMessage") == []


# ---- deliveries to one window thread take turns


def test_threads_delivering_to_one_window_never_interleave(desk, timeline):
    import threading

    hwnd = desk.create_window(text="keep")
    win = deskwand.Win32(hwnd)
    errors = []

    def select_all_many():
        try:
            for _ in range(50):
                win.send_keys_shortcut("{CTRL}{A}")
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=select_all_many) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert errors == []
    # A plain "a" would have replaced the selected text: 400 combinations, 0 plain letters.
    assert desk.window_text(hwnd) == "keep"
    kinds = [kind for kind, _ in key_messages(desk, hwnd)]
    assert kinds == ["down", "down", "up", "up"] * 400  # each delivery whole, none inside another
    assert desk.thread_keys_down(hwnd) == []
    assert not desk.mutex_owned(f"deskwand-keys-{desk.window_thread(hwnd)}")


def test_turn_held_past_the_bound_is_error_1460_and_posts_nothing(desk, win, timeline, monkeypatch):
    monkeypatch.setenv("DESKWAND_SEND_TIMEOUT", "0.05")
    desk.fail_next("WaitForSingleObject", error=1460)
    with pytest.raises(deskwand.error) as raised:
        win.send_keys_shortcut("{CTRL}{A}")
    assert raised.value.winerror == 1460
    assert "WaitForSingleObject" in str(raised.value)
    assert desk.calls("PostMessage") == []


# ---- keys a killed caller left


def test_next_combination_gives_back_what_a_killed_caller_left(desk, win, timeline):
    mutex = f"deskwand-keys-{desk.window_thread(win.hwnd)}"
    desk.leave_killed_delivery(win.hwnd, [17, 162], mutex)
    win.send_keys_shortcut("{B}")
    assert desk.window_text(win.hwnd) == "b"  # a plain b: Ctrl was given back before it
    assert desk.thread_keys_down(win.hwnd) == []


def test_release_keys_gives_back_stale_keys_and_leaves_real_ones(desk, win, timeline):
    desk.leave_killed_delivery(win.hwnd, [16, 17, 65], "unrelated")
    deskwand.win32api.keybd_event(16, 0, 0, 0)  # Shift really held on the keyboard
    try:
        released = deskwand.release_keys(win)
    finally:
        deskwand.win32api.keybd_event(16, 0, 2, 0)
    assert released == [17, 65]
    assert desk.thread_keys_down(win.hwnd) == []  # the Shift's key-up reached the foreground thread
    assert deskwand.release_keys(win.hwnd) == []


def test_release_keys_of_a_gone_window_is_error_1400(desk, timeline):
    with pytest.raises(deskwand.error) as raised:
        deskwand.release_keys(0xBAD0)
    assert raised.value.winerror == 1400


@pytest.mark.parametrize(
    "send", [lambda w: w.send_keys_shortcut("{CTRL}{A}"), lambda w: w.shortcut_paste()], ids=["combination", "preset"]
)
def test_window_of_the_calling_thread_is_a_clear_error_and_gets_nothing(desk, win, timeline, send):
    # Its thread is the caller, which cannot take posted keys while it waits for them: they
    # would be read after the state was given back, as plain letters.
    desk.move_to_calling_thread(win.hwnd)
    with pytest.raises(RuntimeError, match="belongs to the calling thread"):
        send(win)
    assert desk.calls("PostMessage") == [] and desk.calls("SetKeyboardState") == []
    assert desk.window_text(win.hwnd) == ""
