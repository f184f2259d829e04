"""Menus by path (menu_items, menu_select) and a control's text (text) on the simulated desktop."""

import pytest

import deskwand

OTHER_PID = 4242
WM_COMMAND = 0x111
WM_INITMENUPOPUP = 0x117
WM_SYSCOMMAND = 0x112
SC_KEYMENU = 0xF100

# A menu bar with nesting, a separator, a disabled command and a disabled submenu, accelerators.
MENU = [
    (
        "&File",
        [
            ("&New\tCtrl+N", 101),
            ("&Open...\tCtrl+O", 102),
            ("&Save\tCtrl+S", 103),
            ("Save &As...", 104),
            None,
            ("&Recent", [("&1 a.txt", 111), ("&2 b.txt", 112, "disabled")]),
            ("E&xport", [("&PDF", 121)], "disabled"),
            ("E&xit", 105),
        ],
    ),
    ("F&ormat", [("&Word Wrap", 201, "checked"), ("&Font...", 202)]),
]


@pytest.fixture
def editor(desk):
    hwnd = desk.create_window(text="Untitled - Editor", class_name="Editor", process_id=OTHER_PID)
    desk.set_menu(hwnd, MENU)
    return hwnd


@pytest.mark.parametrize(
    "path, command",
    [
        pytest.param("File->Save As...", 104, id="name-without-marks"),
        pytest.param("file -> save as", 104, id="case-spaces-and-dots-ignored"),
        pytest.param("&File->Save &As...", 104, id="marks-as-written"),
        pytest.param("File->Open", 102, id="accelerator-text-ignored"),
        pytest.param("File->Recent->1 a.txt", 111, id="nested"),
        pytest.param("#1->#1", 202, id="by-position"),
        pytest.param("#0->#5->#0", 111, id="positions-count-separators"),
    ],
)
def test_menu_select_posts_the_items_command(desk, editor, path, command):
    deskwand.Win32(editor).menu_select(path)
    assert desk.menu_commands(editor) == [command]
    assert desk.calls("PostMessage") == [("PostMessage", editor, WM_COMMAND, command, 0)]


def test_menu_select_tells_each_submenu_it_opens(desk, editor):
    deskwand.Win32(editor).menu_select("File->Recent->1 a.txt")
    opened = [c[2] for c in desk.calls("SendMessageTimeout")]
    assert opened == [WM_INITMENUPOPUP, WM_INITMENUPOPUP]


@pytest.mark.parametrize(
    "path, message",
    [
        pytest.param("File->Save All", "no menu item 'File->Save All'", id="missing"),
        pytest.param("Edit->Undo", "no menu item 'Edit'", id="missing-top"),
        pytest.param("File->Recent->2 b.txt", "'File->Recent->2 b.txt' is disabled", id="disabled"),
        pytest.param("File->Export->PDF", "'File->Export' is disabled", id="disabled-submenu"),
        pytest.param("File->Recent", "opens a submenu", id="submenu-is-no-command"),
        pytest.param("File->New->x", "'File->New' has no submenu", id="command-is-no-submenu"),
        pytest.param("File->#4", "no menu item 'File->#4'", id="separator"),
        pytest.param("#9", "no menu item '#9'", id="position-beyond"),
    ],
)
def test_menu_select_refuses_what_the_menu_cannot_do(desk, editor, path, message):
    with pytest.raises(LookupError, match=message):
        deskwand.Win32(editor).menu_select(path)
    assert desk.menu_commands(editor) == []
    assert desk.calls("PostMessage") == []


@pytest.mark.parametrize("path", ["", "File->", "->Save", "File-> ->Save"])
def test_menu_select_rejects_a_malformed_path_before_any_call(desk, editor, path):
    desk.clear_events()
    with pytest.raises(ValueError, match="empty step"):
        deskwand.Win32(editor).menu_select(path)
    assert desk.calls() == []


def test_menu_select_errors_for_no_menu_and_no_window(desk):
    plain = desk.create_window()
    with pytest.raises(LookupError, match="has no menu"):
        deskwand.Win32(plain).menu_select("File->Open")
    desk.destroy_window(plain)
    with pytest.raises(deskwand.error) as raised:
        deskwand.Win32(plain).menu_select("File->Open")
    assert raised.value.winerror == 1400


def test_menu_items_lists_the_tree(desk, editor):
    items = deskwand.Win32(editor).menu_items()
    file_menu, format_menu = items
    assert (file_menu["name"], file_menu["text"], file_menu["id"]) == ("File", "&File", None)
    save_as = file_menu["items"][3]
    assert save_as == {
        "name": "Save As...",
        "text": "Save &As...",
        "id": 104,
        "enabled": True,
        "checked": False,
        "separator": False,
        "items": None,
    }
    assert file_menu["items"][1]["name"] == "Open..."  # accelerator text left out
    assert file_menu["items"][4]["separator"] is True
    assert file_menu["items"][5]["items"][1]["enabled"] is False
    assert file_menu["items"][6]["enabled"] is False
    assert format_menu["items"][0]["checked"] is True
    assert deskwand.Win32(desk.create_window()).menu_items() == []


def test_an_unreadable_menu_of_this_process_raises(desk):
    hwnd = desk.create_window()
    desk.set_menu(hwnd, MENU, readable=False)
    with pytest.raises(deskwand.error) as raised:
        deskwand.Win32(hwnd).menu_items()
    assert raised.value.winerror == 1401
    with pytest.raises(deskwand.error):
        deskwand.Win32(hwnd).menu_select("File->Exit")
    assert desk.menu_commands(hwnd) == []


@pytest.fixture
def foreign_editor(desk):
    """Another process's window whose menu this process cannot read, as under Wine."""
    hwnd = desk.create_window(text="Untitled - Editor", class_name="Editor", process_id=OTHER_PID)
    desk.set_menu(hwnd, MENU, readable=False)
    return hwnd


@pytest.mark.parametrize(
    "path, command",
    [
        pytest.param("&File->Save &As...", 104, id="marks-give-the-keys"),
        pytest.param("F&ormat->Font...", 202, id="first-letter-without-mark"),
        pytest.param("File->Recent->1 a.txt", 111, id="nested"),
    ],
)
def test_an_unreadable_menu_is_walked_by_its_keys(desk, foreign_editor, path, command):
    deskwand.Win32(foreign_editor).menu_select(path)
    assert desk.menu_commands(foreign_editor) == [command]
    assert not desk.menu_open(foreign_editor)
    posted = desk.calls("PostMessage")
    assert posted[0][1:4] == (foreign_editor, WM_SYSCOMMAND, SC_KEYMENU)


@pytest.mark.parametrize(
    "path, message",
    [
        pytest.param("File->&Quit", "'File->&Quit' answered", id="no-such-key"),
        pytest.param("File->E&xport->&PDF", "'File->E&xport' answered", id="disabled-submenu"),
        pytest.param("Edit->Undo", "'Edit' answered", id="no-such-menu"),
    ],
)
def test_a_key_walk_that_goes_nowhere_closes_the_menu_and_raises(desk, foreign_editor, path, message, monkeypatch):
    monkeypatch.setenv("DESKWAND_SEND_TIMEOUT", "0.2")
    with pytest.raises(LookupError, match=message):
        deskwand.Win32(foreign_editor).menu_select(path)
    assert not desk.menu_open(foreign_editor)
    assert desk.menu_commands(foreign_editor) == []


def test_a_key_walk_to_a_disabled_command_closes_the_menu_without_it(desk, foreign_editor):
    # As the menu itself does: it ends, and nothing tells the walk that no command ran.
    deskwand.Win32(foreign_editor).menu_select("File->Recent->&2 b.txt")
    assert not desk.menu_open(foreign_editor)
    assert desk.menu_commands(foreign_editor) == []


def test_a_key_walk_cannot_go_by_position(desk, foreign_editor):
    with pytest.raises(ValueError, match="position"):
        deskwand.Win32(foreign_editor).menu_select("#0->#2")
    assert desk.calls("PostMessage") == []


# ---------------------------------------------------------------- text


@pytest.mark.parametrize("process_id", [None, OTHER_PID], ids=["this-process", "other-process"])
def test_text_reads_what_an_edit_holds_where_the_title_cannot(desk, process_id):
    top = desk.create_window(process_id=process_id)
    edit = desk.create_window((10, 40, 300, 80), parent=top, class_name="Edit", process_id=process_id)
    deskwand.Win32(edit).input("héllo 𝄞", delay=0)
    assert deskwand.Win32(edit).text() == "héllo 𝄞"
    if process_id is not None:
        # the stored caption of another process's edit control lacks what was typed
        assert deskwand.Win32(edit).title() == ""


def test_text_of_a_long_text_and_an_empty_one(desk):
    long_text = "x" * 70000
    hwnd = desk.create_window(text=long_text, process_id=OTHER_PID)
    assert deskwand.Win32(hwnd).text() == long_text
    assert deskwand.Win32(desk.create_window()).text() == ""


def test_text_of_a_hung_window_raises_within_the_bound(desk, monkeypatch):
    monkeypatch.setenv("DESKWAND_SEND_TIMEOUT", "0.1")
    hwnd = desk.create_window(text="abc", process_id=OTHER_PID)
    desk.set_message_delay(hwnd, 0.5)
    with pytest.raises(deskwand.error) as raised:
        deskwand.Win32(hwnd).text()
    assert raised.value.winerror == 1460
    assert "WM_GETTEXTLENGTH" in str(raised.value)


def test_text_of_a_window_that_does_not_exist(desk):
    hwnd = desk.create_window()
    desk.destroy_window(hwnd)
    with pytest.raises(deskwand.error) as raised:
        deskwand.Win32(hwnd).text()
    assert raised.value.winerror == 1400
