"""Key-code tables: Keys, CharacterCodes, SpecialKeyNames and GlobalKeyNames."""

import string

import pytest

import deskwand

# The Keys attributes in definition order, written as the SDK groups them.
_KEY_GROUPS = [
    ("LBUTTON RBUTTON CANCEL MBUTTON XBUTTON1 XBUTTON2", [1, 2, 3, 4, 5, 6]),
    ("BACK TAB", [8, 9]),
    ("CLEAR RETURN ENTER", [12, 13, 13]),
    ("SHIFT CONTROL MENU PAUSE CAPITAL", range(16, 21)),
    ("KANA HANGUEL HANGUL", [21, 21, 21]),
    ("JUNJA FINAL HANJA KANJI", [23, 24, 25, 25]),
    ("ESCAPE CONVERT NONCONVERT ACCEPT MODECHANGE SPACE", range(27, 33)),
    ("PRIOR PAGEUP NEXT PAGEDOWN", [33, 33, 34, 34]),
    ("END HOME LEFT UP RIGHT DOWN SELECT PRINT EXECUTE SNAPSHOT INSERT DELETE HELP", range(35, 48)),
    (" ".join(string.digits), range(48, 58)),
    (" ".join(string.ascii_uppercase), range(65, 91)),
    ("LWIN RWIN APPS", [91, 92, 93]),
    ("SLEEP", [95]),
    (" ".join(f"NUMPAD{i}" for i in range(10)), range(96, 106)),
    ("MULTIPLY ADD SEPARATOR SUBTRACT DECIMAL DIVIDE", range(106, 112)),
    (" ".join(f"F{i}" for i in range(1, 25)), range(112, 136)),
    ("NUMLOCK SCROLL", [144, 145]),
    ("LSHIFT RSHIFT LCONTROL RCONTROL LMENU RMENU", range(160, 166)),
    (
        "BROWSER_BACK BROWSER_FORWARD BROWSER_REFRESH BROWSER_STOP BROWSER_SEARCH BROWSER_FAVORITES BROWSER_HOME",
        range(166, 173),
    ),
    ("VOLUME_MUTE VOLUME_DOWN VOLUME_UP", range(173, 176)),
    ("MEDIA_NEXT_TRACK MEDIA_PREV_TRACK MEDIA_STOP MEDIA_PLAY_PAUSE", range(176, 180)),
    ("LAUNCH_MAIL LAUNCH_MEDIA_SELECT LAUNCH_APP1 LAUNCH_APP2", range(180, 184)),
    ("OEM_1 OEM_PLUS OEM_COMMA OEM_MINUS OEM_PERIOD OEM_2 OEM_3", range(186, 193)),
    ("OEM_4 OEM_5 OEM_6 OEM_7 OEM_8", range(219, 224)),
    ("OEM_102", [226]),
    ("PROCESSKEY", [229]),
    ("PACKET", [231]),
    ("ATTN CRSEL EXSEL EREOF PLAY ZOOM NONAME PA1 OEM_CLEAR", range(246, 255)),
]

EXPECTED_KEYS = [
    ("VK_" + name, code) for names, codes in _KEY_GROUPS for name, code in zip(names.split(), codes, strict=True)
]

EXPECTED_SPECIAL_NAMES = (
    "LBUTTON RBUTTON CANCEL MBUTTON XBUTTON1 XBUTTON2 BACK TAB CLEAR RETURN ENTER SHIFT CTRL "
    "CONTROL ALT PAUSE CAPITAL KANA HANGUEL HANGUL JUNJA FINAL HANJA KANJI ESC ESCAPE CONVERT "
    "NONCONVERT ACCEPT MODECHANGE SPACE PRIOR PAGEUP NEXT PAGEDOWN END HOME LEFT UP RIGHT DOWN "
    "SELECT PRINT EXECUTE SNAPSHOT PRINTSCREEN INSERT INS DELETE DEL HELP WIN LWIN RWIN APPS "
    "SLEEP NUMPAD0 NUMPAD1 NUMPAD2 NUMPAD3 NUMPAD4 NUMPAD5 NUMPAD6 NUMPAD7 NUMPAD8 NUMPAD9 "
    "MULTIPLY ADD SEPARATOR SUBTRACT DECIMAL DIVIDE "
    + " ".join(f"F{i}" for i in range(1, 25))
    + " NUMLOCK SCROLL LSHIFT RSHIFT LCONTROL LCTRL RCONTROL RCTRL LALT RALT BROWSER_BACK "
    "BROWSER_FORWARD BROWSER_REFRESH BROWSER_STOP BROWSER_SEARCH BROWSER_FAVORITES BROWSER_HOME "
    "VOLUME_MUTE VOLUME_DOWN VOLUME_UP MEDIA_NEXT_TRACK MEDIA_PREV_TRACK MEDIA_STOP "
    "MEDIA_PLAY_PAUSE LAUNCH_MAIL LAUNCH_MEDIA_SELECT LAUNCH_APP1 LAUNCH_APP2 OEM_1 OEM_PLUS "
    "OEM_COMMA OEM_MINUS OEM_PERIOD OEM_2 OEM_3 OEM_4 OEM_5 OEM_6 OEM_7 OEM_8 OEM_102 "
    "PROCESSKEY PACKET ATTN CRSEL EXSEL EREOF PLAY ZOOM NONAME PA1 OEM_CLEAR"
).split()

# Special names that are not the bare name of a Keys attribute.
SPECIAL_ALIASES = {
    "ENTER": "VK_RETURN",
    "CTRL": "VK_CONTROL",
    "ALT": "VK_MENU",
    "ESC": "VK_ESCAPE",
    "PAGEUP": "VK_PRIOR",
    "PAGEDOWN": "VK_NEXT",
    "PRINTSCREEN": "VK_SNAPSHOT",
    "INS": "VK_INSERT",
    "DEL": "VK_DELETE",
    "WIN": "VK_LWIN",
    "LCTRL": "VK_LCONTROL",
    "RCTRL": "VK_RCONTROL",
    "LALT": "VK_LMENU",
    "RALT": "VK_RMENU",
}


def test_keys_is_a_plain_class_with_the_key_codes_in_order():
    keys = deskwand.Keys
    attributes = [(name, value) for name, value in vars(keys).items() if name.startswith("VK_")]
    assert attributes == EXPECTED_KEYS
    assert all(type(value) is int for _, value in attributes)
    assert not [name for name, value in vars(keys).items() if callable(value)]


def test_keys_leaves_the_undefined_codes_out():
    defined = {v for k, v in vars(deskwand.Keys).items() if k.startswith("VK_")}
    missing = (
        {7, 10, 11, 14, 15, 22, 26, 94, 184, 185, 224, 225, 227, 228, 230, 255}
        | set(range(136, 144))
        | set(range(146, 160))
        | set(range(193, 219))
        | set(range(232, 246))
        | set(range(58, 65))
    )
    assert defined == set(range(1, 256)) - missing


def test_character_codes_map_typed_characters_in_order():
    letters = [c for upper in string.ascii_uppercase for c in (upper.lower(), upper)]
    punctuation = {
        " ": 32,
        "`": 192,
        "-": 189,
        "=": 187,
        "[": 219,
        "]": 221,
        "\\": 220,
        ";": 186,
        "'": 222,
        ",": 188,
        ".": 190,
        "/": 191,
    }
    expected = [(d, ord(d)) for d in string.digits] + [(c, ord(c.upper())) for c in letters] + list(punctuation.items())
    assert list(deskwand.CharacterCodes.items()) == expected
    assert "!" not in deskwand.CharacterCodes and "{" not in deskwand.CharacterCodes


def test_special_key_names_map_names_to_their_keys_in_order():
    names = deskwand.SpecialKeyNames
    assert list(names) == EXPECTED_SPECIAL_NAMES
    for name, value in names.items():
        assert value == getattr(deskwand.Keys, SPECIAL_ALIASES.get(name, "VK_" + name)), name
        assert type(value) is int
    for absent in ("MENU", "LMENU", "RMENU", "A", "1"):
        assert absent not in names


@pytest.mark.parametrize(
    "expression, expected",
    [
        pytest.param("Keys.VK_ENTER == Keys.VK_RETURN", 13, id="enter-is-return"),
        pytest.param("Keys.VK_PAGEUP", 33, id="pageup"),
        pytest.param("Keys.VK_HANGUEL == Keys.VK_KANA", 21, id="hanguel-is-kana"),
        pytest.param("Keys.VK_KANJI", 25, id="kanji"),
        pytest.param("SpecialKeyNames['WIN'] == SpecialKeyNames['LWIN']", 91, id="win-is-lwin"),
        pytest.param("SpecialKeyNames['LALT']", 164, id="lalt"),
        pytest.param("SpecialKeyNames['ESC']", 27, id="esc"),
        pytest.param("CharacterCodes['z'] == CharacterCodes['Z']", 90, id="z"),
        pytest.param("CharacterCodes['/']", 191, id="solidus"),
    ],
)
def test_table_examples(expression, expected):
    left, _, right = expression.partition(" == ")
    values = {eval(part, vars(deskwand)) for part in (left, right or left)}
    assert values == {expected}


def test_global_key_names_is_a_fresh_list_of_the_modifiers():
    assert deskwand.GlobalKeyNames == ["CONTROL", "ALT", "SHIFT", "WIN", "CTRL", "LWIN", "RWIN"]
    assert type(deskwand.GlobalKeyNames) is list


def test_dictionaries_hold_values_not_references_to_keys(monkeypatch):
    monkeypatch.setattr(deskwand.Keys, "VK_F5", 999)
    monkeypatch.setattr(deskwand.Keys, "VK_A", 999)
    assert deskwand.SpecialKeyNames["F5"] == 116
    assert deskwand.CharacterCodes["a"] == 65
