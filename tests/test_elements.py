"""UI Automation elements on the simulated desktop: searches, one request each, patterns, errors, geometry."""

import re
import types

import pytest

import deskwand
from helpers import sent

WM_MOUSEWHEEL = 0x20A


@pytest.fixture
def app(desk):
    """An editor window of another process: a child Button window, then a provider tree with a
    toolbar, an edit, a check box, a disabled button, a hidden pane and a 100-pixel list view
    scrolling 30 items of 20 pixels."""
    win = desk.create_window((100, 100, 900, 700), text="Editor", class_name="EditorFrame", process_id=4242)
    ids = types.SimpleNamespace(win=win)
    ids.ok = desk.create_window((700, 650, 780, 680), parent=win, text="OK", class_name="Button", client_offset=(0, 0))
    ids.toolbar = desk.add_element(win, control_type="ToolBar", name="Tools", rect=(100, 130, 900, 160))
    ids.save = desk.add_element(
        ids.toolbar,
        control_type="Button",
        name="Save",
        automation_id="save",
        class_name="ToolButton",
        rect=(100, 130, 140, 160),
    )
    ids.open = desk.add_element(
        ids.toolbar,
        control_type="Button",
        name="Open",
        automation_id="open",
        class_name="ToolButton",
        rect=(140, 130, 180, 160),
    )
    ids.edit = desk.add_element(
        win, control_type="Edit", name="Body", automation_id="body", value="hello", rect=(100, 160, 600, 400)
    )
    ids.wrap = desk.add_element(win, control_type="CheckBox", name="Wrap", rect=(620, 160, 700, 180))
    ids.print = desk.add_element(win, control_type="Button", name="Print", enabled=False, rect=(620, 200, 700, 220))
    ids.hidden = desk.add_element(win, control_type="Pane", name="Secret", offscreen=True, rect=(0, 0, 10, 10))
    ids.under_hidden = desk.add_element(ids.hidden, control_type="Button", name="Deep", rect=(0, 0, 5, 5))
    ids.list = desk.add_element(win, control_type="List", name="Files", rect=(620, 400, 880, 500))
    ids.items = [
        desk.add_element(
            ids.list, control_type="ListItem", name=f"file{i}.txt", rect=(620, 400 + 20 * i, 880, 420 + 20 * i)
        )
        for i in range(30)
    ]
    desk.clear_events()
    return ids


def element(app):
    return deskwand.Win32(app.win).element()


def requests(desk, since):
    return desk.element_requests() - since


# ---------------------------------------------------------------- properties and navigation


def test_window_element_and_provider_element_properties(app, desk):
    win = element(app)
    assert (
        win.name,
        win.control_type,
        win.class_name,
        win.automation_id,
        win.rect,
        win.process_id,
        win.hwnd,
        win.is_enabled,
        win.is_offscreen,
    ) == ("Editor", "Window", "EditorFrame", "", (100, 100, 900, 700), 4242, app.win, True, False)
    save = win.find(automation_id="save")
    assert (save.name, save.control_type, save.class_name, save.rect, save.process_id, save.hwnd) == (
        "Save",
        "Button",
        "ToolButton",
        (100, 130, 140, 160),
        4242,
        0,
    )
    assert repr(save) == "<deskwand.Element Button 'Save' automation_id='save' rect=(100, 130, 140, 160)>"


def test_children_parent_and_the_desktop_root(app, desk):
    win = element(app)
    assert [(c.control_type, c.name) for c in win.children()] == [
        ("Button", "OK"),
        ("ToolBar", "Tools"),
        ("Edit", "Body"),
        ("CheckBox", "Wrap"),
        ("Button", "Print"),
        ("Pane", "Secret"),
        ("List", "Files"),
    ]
    save = win.find(name="Save")
    chain = [save.parent(), save.parent().parent(), save.parent().parent().parent()]
    assert [(e.control_type, e.name) for e in chain] == [
        ("ToolBar", "Tools"),
        ("Window", "Editor"),
        ("Pane", "Desktop"),
    ]
    assert chain[2].parent() is None
    assert chain[1] == win and hash(chain[1]) == hash(win) and save != win


def test_elements_are_not_made_directly():
    with pytest.raises(TypeError, match="not made directly"):
        deskwand.Element()


def test_properties_are_those_of_the_request_until_refresh(app, desk):
    wrap = element(app).find(name="Wrap")
    desk.set_element(app.wrap, enabled=False, name="Wrap lines")
    assert (wrap.is_enabled, wrap.name) == (True, "Wrap")
    assert wrap.current("is_enabled") is False and wrap.current("name") == "Wrap lines"
    assert wrap.refresh() is wrap and (wrap.is_enabled, wrap.name) == (False, "Wrap lines")
    with pytest.raises(ValueError, match="no element property 'colour'"):
        wrap.current("colour")


def test_tree_is_plain_data_in_one_request(app, desk):
    before = desk.element_requests()
    tree = element(app).tree(depth=2)
    assert requests(desk, before) == 2  # the window's element, then the tree
    assert [c["name"] for c in tree["children"]] == ["OK", "Tools", "Body", "Wrap", "Print", "Secret", "Files"]
    tools = tree["children"][1]
    assert [c["name"] for c in tools["children"]] == ["Save", "Open"]
    assert tools["children"][0] == {
        "name": "Save",
        "control_type": "Button",
        "class_name": "ToolButton",
        "automation_id": "save",
        "rect": (100, 130, 140, 160),
        "process_id": 4242,
        "hwnd": 0,
        "is_enabled": True,
        "is_offscreen": False,
        "children": [],
    }
    assert [c["name"] for c in tree["children"][5]["children"]] == ["Deep"]  # hidden ones too: plain data
    assert element(app).tree(depth=1)["children"][1]["children"] == []
    assert element(app).tree(depth=0)["children"] == []


@pytest.mark.parametrize(
    "depth, error, match",
    [
        pytest.param(-1, ValueError, r"depth must be 0 or more \(or None for no bound\), not -1$", id="negative"),
        # Too large for a C long long: still a negative depth, not "no bound".
        pytest.param(-(2**70), ValueError, "depth must be 0 or more", id="below-long-long"),
        pytest.param(True, TypeError, "depth must be an int or None, not 'bool'", id="bool"),
    ],
)
def test_tree_refuses_a_depth_that_is_no_number_of_levels(app, depth, error, match):
    with pytest.raises(error, match=match):
        element(app).tree(depth=depth)


def test_a_depth_beyond_any_tree_is_no_bound(app):
    win = element(app)
    assert win.tree(depth=2**70) == win.tree()
    assert [e.name for e in win.find_all(depth=2**40)] == [e.name for e in win.find_all()]


# ---------------------------------------------------------------- searches


@pytest.mark.parametrize(
    "criteria, names",
    [
        pytest.param({"name": "Save"}, ["Save"], id="name"),
        pytest.param(
            {"name_re": r"file2\d?\.txt", "visible_only": False},
            ["file2.txt"] + [f"file2{i}.txt" for i in range(10)],
            id="name_re",
        ),
        pytest.param({"name_re": re.compile("O.*", re.I)}, ["OK", "Open"], id="compiled-name_re"),
        pytest.param({"name_re": "Sav"}, [], id="name_re-is-whole"),
        pytest.param({"control_type": "Button"}, ["OK", "Save", "Open", "Print"], id="control_type"),
        pytest.param(
            {"control_type": "Button", "visible_only": False}, ["OK", "Save", "Open", "Print", "Deep"], id="hidden-too"
        ),
        pytest.param({"class_name": "ToolButton"}, ["Save", "Open"], id="class_name"),
        pytest.param({"class_name": "toolbutton"}, [], id="class_name-exact"),
        pytest.param({"automation_id": "open"}, ["Open"], id="automation_id"),
        pytest.param({"control_type": "Button", "depth": 1}, ["OK", "Print"], id="depth"),
        pytest.param({"name": "Save", "control_type": "Edit"}, [], id="all-must-hold"),
    ],
)
def test_find_all_criteria(app, criteria, names):
    assert [e.name for e in element(app).find_all(**criteria)] == names


def test_list_items_scrolled_out_of_view_are_offscreen(app):
    files = element(app).find(name="Files")
    assert [e.name for e in files.find_all()] == [f"file{i}.txt" for i in range(5)]
    assert len(files.find_all(visible_only=False)) == 30


def test_a_search_fetches_criteria_for_the_subtree_and_the_rest_for_the_matches(desk):
    win = desk.create_window((0, 0, 1000, 1000), text="Big", process_id=77)
    parent = win
    for level in range(10):  # ten levels of 100 elements, each level under the previous one's first
        kids = [
            desk.add_element(
                parent,
                control_type="Button" if i % 10 == 0 else "Text",
                name=f"e{level}-{i}",
                rect=(i, level, i + 10, level + 10),
            )
            for i in range(100)
        ]
        parent = kids[0]
    root = deskwand.Win32(win).element()
    desk.clear_events()
    before, served = desk.element_requests(), desk.element_provider_calls()
    found = root.find_all(control_type="Button")
    assert len(found) == 100 and requests(desk, before) == 2
    assert [c[0] for c in desk.calls()] == ["BuildUpdatedCache", "BuildUpdatedCacheEach"]
    # 1,001 elements reached with control type and visibility; then the 100 buttons with the full set.
    assert desk.element_provider_calls() - served == 1001 * 3 + 100 * (1 + 17)
    assert found[0].name == "e0-0" and found[1].name == "e1-0"  # tree order: each element before its descendants
    assert found[0].process_id == 77 and found[0].is_enabled and found[0].automation_id == ""
    before = desk.element_requests()
    assert root.find(name="e9-99").rect == (99, 9, 109, 19) and requests(desk, before) == 2
    before = desk.element_requests()
    with pytest.raises(deskwand.ElementNotFoundError):
        root.find(name="nothing")
    assert requests(desk, before) == 1  # no match: nothing to fetch a second time


CARRIED = ("name", "control_type", "class_name", "automation_id", "rect", "process_id", "hwnd", "is_enabled")


def walk(desk, root, criteria, reads):
    """A client without cached requests: every element reached one by one (children() with no
    property), `reads(element)` read with a request each, the criteria tested in order (stopping
    at the first that fails), the properties of the result read for each match. Returns the
    names found and the provider calls served."""
    served = desk.element_provider_calls()
    found, pending = [], [root]
    while pending:
        element = pending.pop()
        pending.extend(reversed(element.children(properties=())))
        if element is root:
            continue
        read = {p: element.current(p) for p in reads}
        if all((read[k] if k in read else element.current(k)) == v for k, v in criteria.items()):
            found.append({p: read[p] if p in read else element.current(p) for p in CARRIED})
    return [f["name"] for f in found], desk.element_provider_calls() - served


@pytest.mark.parametrize(
    "criteria",
    [
        pytest.param({"control_type": "ListItem"}, id="type-of-a-long-list"),
        pytest.param({"name": "file7.txt", "control_type": "ListItem"}, id="name-and-type"),
        pytest.param({"automation_id": "save"}, id="automation-id"),
        pytest.param({"automation_id": "nothing"}, id="no-match"),
    ],
)
def test_a_search_costs_the_provider_less_than_a_walk(app, desk, criteria):
    root = element(app)
    visible = {**criteria, "is_offscreen": False}
    by_criteria, criteria_walk = walk(desk, root, visible, reads=())
    by_peer, peer_walk = walk(desk, root, visible, reads=CARRIED + ("is_offscreen",))
    served = desk.element_provider_calls()
    found = [e.name for e in root.find_all(**criteria)]
    search = desk.element_provider_calls() - served
    assert found == by_criteria == by_peer
    assert search < criteria_walk, (search, criteria_walk)
    assert search <= 0.5 * peer_walk, (search, peer_walk)


def test_find_errors_name_the_criteria_and_the_matches(app):
    win = element(app)
    with pytest.raises(deskwand.ElementNotFoundError) as missing:
        win.find(name="Quit", control_type="Button")
    assert str(missing.value) == (
        "no element matches name='Quit', control_type='Button', visible_only=True under "
        f"Window 'Editor' hwnd={app.win:#X}".replace("0X", "0x")
    )
    with pytest.raises(deskwand.AmbiguousElementError) as several:
        win.find(class_name="ToolButton")
    assert str(several.value).splitlines()[1:] == [
        "  Button 'Save' automation_id='save' rect=(100, 130, 140, 160)",
        "  Button 'Open' automation_id='open' rect=(140, 130, 180, 160)",
    ]
    assert issubclass(deskwand.ElementNotFoundError, LookupError)
    assert issubclass(deskwand.AmbiguousElementError, LookupError)


@pytest.mark.parametrize(
    "criteria, error, match",
    [
        pytest.param({"name": 5}, TypeError, "name must be a str or None, not 'int'", id="name-type"),
        pytest.param({"control_type": "Buton"}, ValueError, "'Buton' is not a UI Automation control type", id="type"),
        pytest.param({"name_re": "("}, re.error, "missing", id="bad-pattern"),
        pytest.param({"name_re": re.compile(b"x")}, TypeError, "str pattern", id="bytes-pattern"),
        pytest.param({"depth": 0}, ValueError, "depth must be 1 or more", id="depth-zero"),
        pytest.param({"depth": 1.5}, TypeError, "depth must be an int or None", id="depth-float"),
        pytest.param({"depth": -(2**70)}, ValueError, "depth must be 1 or more", id="depth-below-long-long"),
    ],
)
def test_bad_criteria_fail_before_any_request(app, desk, criteria, error, match):
    win = element(app)
    before = desk.element_requests()
    with pytest.raises(error, match=match):
        win.find_all(**criteria)
    assert requests(desk, before) == 0


def test_wait_searches_until_the_element_appears(app, desk, monkeypatch):
    pauses = []

    def sleep(seconds):
        pauses.append(seconds)
        if len(pauses) == 2:
            desk.add_element(app.win, control_type="Button", name="Done", rect=(0, 0, 10, 10))

    monkeypatch.setattr(deskwand, "time", types.SimpleNamespace(sleep=sleep))
    before = desk.element_requests()
    done = element(app).wait(name="Done", timeout=5)
    # the window's element, three searches, the match's properties
    assert done.name == "Done" and pauses == [0.1, 0.1] and requests(desk, before) == 5


def test_wait_gives_up_with_what_it_saw(app, sleeps):
    with pytest.raises(
        TimeoutError,
        match=r"no single element matched name='Nope', control_type='CheckBox', "
        r"visible_only=True under Window 'Editor' .* within 0.3 s; "
        r"last seen: no element",
    ):
        element(app).wait(control_type="CheckBox", name="Nope", timeout=0.3)
    assert sum(sleeps) == pytest.approx(0.3)
    with pytest.raises(ValueError, match="timeout must be a finite number"):
        element(app).wait(name="Save", timeout=float("inf"))


# ---------------------------------------------------------------- patterns


@pytest.mark.parametrize(
    "act, call, state",
    [
        pytest.param(lambda w: w.find(name="Save").invoke(), ("Invoke", "save"), {}, id="invoke"),
        pytest.param(
            lambda w: w.find(name="Body").set_value("bye"),
            ("SetValue", "body", "bye"),
            {"value": "bye"},
            id="set_value",
        ),
        pytest.param(lambda w: w.find(name="Wrap").toggle(), ("Toggle", "wrap"), {"toggle_state": 1}, id="toggle"),
        pytest.param(lambda w: w.find(name="file3.txt").select(), ("Select", "item3"), {"selected": True}, id="select"),
        pytest.param(
            lambda w: w.find(name="file0.txt", visible_only=False).scroll_into_view(),
            ("ScrollIntoView", "item0"),
            {},
            id="scroll_into_view",
        ),
    ],
)
def test_pattern_actions_reach_the_provider(app, desk, act, call, state):
    ids = {"save": app.save, "body": app.edit, "wrap": app.wrap, "item3": app.items[3], "item0": app.items[0]}
    act(element(app))
    name, who, *rest = call
    assert desk.calls(name) == [(name, ids[who], *rest)]
    info = desk.element_info(ids[who])
    assert {k: info[k] for k in state} == state


def test_value_reads_now_and_select_keeps_one_selected(app, desk):
    win = element(app)
    body = win.find(name="Body")
    assert body.value == "hello"
    desk.set_element(app.edit, value="typed elsewhere")
    assert body.value == "typed elsewhere"
    win.find(name="file1.txt").select()
    win.find(name="file2.txt").select()
    assert [desk.element_info(i)["selected"] for i in app.items[:3]] == [False, False, True]


def test_expand_and_collapse(desk):
    win = desk.create_window(text="Tree", process_id=5)
    node = desk.add_element(win, control_type="TreeItem", name="Root", rect=(0, 0, 10, 10))
    item = deskwand.Win32(win).element().find(name="Root")
    item.expand()
    assert desk.element_info(node)["expanded"] is True
    item.collapse()
    assert desk.element_info(node)["expanded"] is False
    assert [c[0] for c in desk.calls("Expand", "Collapse")] == ["Expand", "Collapse"]


def test_a_lacking_pattern_names_element_and_pattern_and_asks_nothing(app, desk):
    body = element(app).find(name="Body")
    desk.clear_events()
    with pytest.raises(deskwand.PatternNotSupportedError) as error:
        body.toggle()
    assert str(error.value) == "Edit 'Body' automation_id='body' has no Toggle pattern, which toggle() needs"
    assert desk.calls() == []
    with pytest.raises(deskwand.PatternNotSupportedError, match="has no Value pattern"):
        _ = element(app).find(name="Save").value


def test_a_disabled_element_refuses_with_the_provider_error(app):
    with pytest.raises(deskwand.error) as error:
        element(app).find(name="Print").invoke()
    assert error.value.winerror == 0x80040200 and error.value.funcname == "Invoke"
    assert "not enabled" in str(error.value) and "Button 'Print'" in str(error.value)


# ---------------------------------------------------------------- failures


def test_a_gone_element_is_a_clear_error(app, desk):
    save = element(app).find(name="Save")
    desk.remove_element(app.toolbar)
    assert save.Exists(0) is False
    with pytest.raises(deskwand.ElementGoneError, match="Button 'Save' automation_id='save' is gone"):
        save.invoke()
    with pytest.raises(deskwand.ElementGoneError):
        save.find_all()
    win = element(app)
    desk.destroy_window(app.win)
    with pytest.raises(deskwand.ElementGoneError):
        win.children()
    with pytest.raises(deskwand.error) as closed:
        deskwand.Win32(app.win).element()
    assert closed.value.winerror == 1400


@pytest.mark.parametrize(
    "error, raised, match",
    [
        pytest.param(0x80131505, TimeoutError, "did not answer BuildUpdatedCache", id="timeout"),
        pytest.param(0x80040201, deskwand.ElementGoneError, "is gone", id="not-available"),
        pytest.param(0x800706BA, deskwand.ElementGoneError, "is gone.*RPC server is unavailable", id="rpc-unavailable"),
        pytest.param(0x80010108, deskwand.ElementGoneError, "is gone.*disconnected", id="rpc-disconnected"),
        pytest.param(
            5, deskwand.error, r"BuildUpdatedCache failed for Window 'Editor' .*Access is denied", id="windows-error"
        ),
    ],
)
def test_injected_failures(app, desk, error, raised, match):
    win = element(app)
    desk.fail_next("BuildUpdatedCache", error=error)
    with pytest.raises(raised, match=match):
        win.find_all()
    assert [e.name for e in win.find_all(depth=1)][0] == "OK"  # the next request succeeds


def test_a_hung_provider_ends_the_wait_at_its_timeout(app, desk):
    win = element(app)
    desk.set_element_delay(app.win, 60)
    cut_short = r"no single element matched name='Save'.* within 0\.2 s.*did not answer"
    with pytest.raises(TimeoutError, match=cut_short) as cut:
        win.wait(name="Save", timeout=0.2)
    assert "BuildUpdatedCache" in str(cut.value)
    desk.set_element_delay(app.win, 0.01)  # slow but answering
    assert win.find(name="Save").name == "Save"


@pytest.fixture
def killed(app, desk):
    """The editor's elements taken before its application is killed: they answer as a real
    core answers for a dead provider (RPC server unavailable, no parent, empty values)."""
    win = element(app)
    save = win.find(name="Save")
    desk.kill_element_provider(app.win)
    return types.SimpleNamespace(win=win, save=save)


@pytest.mark.parametrize(
    "use",
    [
        pytest.param(lambda e: e.refresh(), id="refresh"),
        pytest.param(lambda e: e.find_all(), id="find_all"),
        pytest.param(lambda e: e.BoundingRectangle, id="BoundingRectangle"),
        pytest.param(lambda e: e.parent(), id="parent"),
        pytest.param(lambda e: e.children(), id="children"),
        pytest.param(lambda e: e.invoke(), id="invoke"),
        pytest.param(lambda e: e.current("name"), id="current"),
    ],
)
def test_every_way_to_a_killed_provider_is_element_gone(killed, use):
    with pytest.raises(deskwand.ElementGoneError, match=r"Button 'Save' automation_id='save' is gone"):
        use(killed.save)
    assert killed.save.Exists(0) is False and killed.win.Exists(0) is False


def test_a_closed_window_makes_any_failure_element_gone(app, desk):
    save = element(app).find(name="Save")
    desk.destroy_window(app.win)
    desk.fail_next("BuildUpdatedCache", error=0x80004005)  # whatever the core answers: E_FAIL
    with pytest.raises(deskwand.ElementGoneError, match="Button 'Save'"):
        save.refresh()


def test_parent_is_none_only_for_the_root(app):
    root = element(app).parent()
    assert root.control_type == "Pane" and root.class_name == "#32769"
    assert root.parent() is None


@pytest.fixture
def element_timeout(monkeypatch):
    def set_to(value):
        monkeypatch.setenv("DESKWAND_ELEMENT_TIMEOUT", value)

    return set_to


def test_the_request_limit_is_settable_and_names_window_or_element(app, desk, element_timeout):
    win = element(app)
    element_timeout("0.2")
    desk.set_element_delay(app.win, 60)
    element_named = r"Window 'Editor' hwnd=0x[0-9A-F]+ did not answer BuildUpdatedCache within 0\.2 s"
    with pytest.raises(TimeoutError, match=element_named):
        win.find_all()
    window_named = r"window 0x[0-9A-F]+ 'Editor' did not answer ElementFromHandle within 0\.2 s"
    with pytest.raises(TimeoutError, match=window_named):
        deskwand.Win32(app.win).element()


@pytest.mark.parametrize("value", ["0", "-1", "soon", "nan", "inf"])
def test_a_bad_request_limit_fails_before_any_request(app, desk, element_timeout, value):
    win = element(app)
    element_timeout(value)
    before = desk.element_requests()
    with pytest.raises(ValueError, match="DESKWAND_ELEMENT_TIMEOUT must be a number of seconds above 0"):
        win.find_all()
    assert requests(desk, before) == 0


def test_a_request_inside_wait_may_use_what_is_left_of_the_wait(app, desk, element_timeout):
    win = element(app)
    element_timeout("0.05")  # a plain search of this slow application fails...
    desk.set_element_delay(app.win, 0.2)
    with pytest.raises(TimeoutError):
        win.find(name="Save")
    assert win.wait(name="Save", timeout=30).name == "Save"  # ...one inside a long wait does not


# ---------------------------------------------------------------- what a request fetches


def test_children_and_tree_fetch_only_the_properties_asked_for(app, desk):
    win = element(app)
    served = desk.element_provider_calls()
    kids = win.children(properties=("name",))
    few = desk.element_provider_calls() - served
    served = desk.element_provider_calls()
    assert [k.name for k in win.children()] == [k.name for k in kids]
    assert few * 3 < desk.element_provider_calls() - served
    with pytest.raises(AttributeError, match="rect was not fetched .*refresh"):
        _ = kids[0].rect
    assert kids[1].refresh().rect == (100, 130, 900, 160) and kids[1] == win.find(name="Tools")
    assert win.tree(depth=1, properties=["name", "rect"])["children"][1] == {
        "name": "Tools",
        "rect": (100, 130, 900, 160),
        "children": [],
    }


@pytest.mark.parametrize(
    "properties, error, match",
    [
        pytest.param("name", TypeError, "not a str", id="str"),
        pytest.param(["name", 3], TypeError, "property names are str", id="not-str"),
        pytest.param(["colour"], ValueError, "no element property 'colour'", id="unknown"),
    ],
)
def test_bad_property_choices(app, properties, error, match):
    with pytest.raises(error, match=match):
        element(app).tree(properties=properties)
    with pytest.raises(error, match=match):
        element(app).children(properties=properties)


# ---------------------------------------------------------------- point and focus


def test_element_from_point_looks_through_click_through_windows(app, desk):
    assert deskwand.element_from_point(120, 140).name == "Save"
    assert deskwand.element_from_point(710, 660).hwnd == app.ok
    desk.create_window((0, 0, 1920, 1080), text="overlay", exstyle=0x80000 | 0x20)
    assert deskwand.element_from_point(150, 140).name == "Open"
    assert deskwand.element_from_point(1500, 1000).name == "Desktop"
    with pytest.raises(TypeError, match="x must be an int"):
        deskwand.element_from_point(1.5, 0)


@pytest.mark.parametrize(
    "point",
    [
        pytest.param((120, 140), id="toolbar-button"),
        pytest.param((630, 465), id="list-item-in-view"),
        pytest.param((800, 300), id="the-window-itself"),
        pytest.param((710, 660), id="child-window"),
    ],
)
def test_element_from_point_without_the_core_s_own(app, desk, point):
    direct = deskwand.element_from_point(*point)
    desk.create_window((0, 0, 2000, 2000), text="overlay", exstyle=0x80020)  # layered, transparent: looked through
    desk.clear_events()
    desk.fail_next("ElementFromPoint", error=0x80004001)  # E_NOTIMPL, as Wine's core answers
    found = deskwand.element_from_point(*point)
    assert found == direct and found.name == direct.name and found.rect == direct.rect
    assert [c[0] for c in desk.calls()] == ["ElementFromPoint", "ElementFromHandle", "BuildUpdatedCacheEach"]


def test_focused_element(app, desk):
    assert deskwand.focused_element().hwnd == app.win
    desk.set_focus(app.edit)
    assert deskwand.focused_element().automation_id == "body"


# ---------------------------------------------------------------- the element-geometry functions


def test_geometry_functions_take_deskwand_elements(app):
    win = element(app)
    files = win.find(name="Files")
    rect = files.BoundingRectangle
    assert (rect.left, rect.top, rect.right, rect.bottom, rect.height(), rect.ycenter()) == (
        620,
        400,
        880,
        500,
        100,
        450,
    )
    assert type(rect).__name__ == "Rect" and tuple(rect) == (620, 400, 880, 500)
    assert deskwand.GetElementPositionDescription(win, files) == "元素完全在窗口内部"
    item = files.find(name="file20.txt", visible_only=False)
    assert deskwand.CheckElementPosition(files, item)["ele_completely_below_win"] is True


def test_roll_into_view_scrolls_through_the_scroll_pattern(app, desk, sleeps):
    files = element(app).find(name="Files")
    item = files.find(name="file12.txt", visible_only=False)
    deskwand.RollIntoView(files, item)
    assert deskwand.IsElementInWindow(files, item)
    assert desk.calls("Scroll") == [("Scroll", app.list, "down")] * 4 and sleeps == [0.1] * 4
    assert item.current("is_offscreen") is False


def test_wheel_without_a_scroll_pattern_turns_the_wheel_at_the_window(app, desk):
    body = element(app).find(name="Body")
    desk.clear_events()
    body.WheelDown()
    ((hwnd, msg, wparam, _),) = sent(desk)
    assert (hwnd, msg, wparam >> 16 & 0xFFFF) == (app.win, WM_MOUSEWHEEL, 0x10000 - 120)


def test_bounding_rectangle_serves_as_a_bbox(app, desk):
    save = element(app).find(name="Save")
    deskwand.Win32(app.win).click_by_bbox(save.BoundingRectangle)
    assert [c[1] for c in sent(desk)] == [0x201, 0x202]


def test_searches_from_threads_while_the_application_changes_its_tree(app, desk):
    import threading

    win = element(app)
    errors, counts = [], []

    def search():
        try:
            for _ in range(200):
                counts.append(len(win.find_all(control_type="Button", visible_only=False)))
        except Exception as error:  # noqa: BLE001  (any error is the finding)
            errors.append(error)

    threads = [threading.Thread(target=search) for _ in range(4)]
    for t in threads:
        t.start()
    for i in range(200):
        extra = desk.add_element(app.toolbar, control_type="Button", name=f"extra{i}", rect=(0, 0, 1, 1))
        desk.remove_element(extra)
    for t in threads:
        t.join(timeout=60)
    assert not any(t.is_alive() for t in threads) and errors == []
    assert len(counts) == 800 and set(counts) <= {5, 6}  # Save, Open, Print, Deep, OK (+ one extra)
