"""The spy's element commands: `elements HWND` and `at X Y --element`, on the simulated desktop."""

import json

import pytest

import deskwand


@pytest.fixture
def editor(desk):
    win = desk.create_window((100, 100, 900, 700), text="Editor", class_name="EditorFrame", process_id=4242)
    tools = desk.add_element(win, control_type="ToolBar", name="Tools", rect=(100, 130, 900, 160))
    desk.add_element(tools, control_type="Button", name="Save\n", automation_id="save", rect=(100, 130, 140, 160))
    desk.add_element(win, control_type="Button", name="Print", enabled=False, offscreen=True, rect=(0, 0, 1, 1))
    return win


def run(capsys, *args):
    code = deskwand.main(list(args))
    captured = capsys.readouterr()
    return code, captured.out, captured.err


def test_elements_prints_the_tree_in_one_request(editor, desk, capsys):
    before = desk.element_requests()
    code, out, _ = run(capsys, "elements", hex(editor))
    assert code == 0 and desk.element_requests() - before == 2  # the window's element, then its tree
    assert out.splitlines() == [
        'Window "Editor"  class "EditorFrame"  rect (100, 100, 900, 700)  hwnd 0x00010010 (65552)',
        '  ToolBar "Tools"  rect (100, 130, 900, 160)',
        '    Button "Save\\n"  automation_id "save"  rect (100, 130, 140, 160)',
        '  Button "Print"  rect (0, 0, 1, 1)  (offscreen)  (disabled)',
    ]


def test_elements_json_and_depth(editor, capsys):
    code, out, _ = run(capsys, "elements", str(editor), "--depth", "1", "--json")
    tree = json.loads(out)
    assert code == 0 and [c["name"] for c in tree["children"]] == ["Tools", "Print"]
    assert tree["children"][0]["children"] == [] and tree["rect"] == [100, 100, 900, 700]


@pytest.mark.parametrize(
    "args, code, message",
    [
        pytest.param(["elements", "0x999"], 1, "deskwand elements: no window 0x00000999 (2457)", id="gone"),
        pytest.param(
            ["elements", "0x10", "--depth", "-1"],
            2,
            "deskwand elements: --depth needs a number of levels",
            id="bad-depth",
        ),
    ],
)
def test_elements_errors(desk, capsys, args, code, message):
    got, _, err = run(capsys, *args)
    assert got == code and err.startswith(message)


def test_at_names_the_element_and_its_chain(editor, capsys):
    code, out, _ = run(capsys, "at", "120", "140", "--element")
    assert code == 0 and out.splitlines()[1:] == [
        "element under the point:",
        '  Window "Editor"  class "EditorFrame"  rect (100, 100, 900, 700)  hwnd 0x00010010 (65552)',
        '    ToolBar "Tools"  rect (100, 130, 900, 160)',
        '      Button "Save\\n"  automation_id "save"  rect (100, 130, 140, 160)',
    ]
    code, out, _ = run(capsys, "at", "120", "140", "--element", "--json")
    document = json.loads(out)
    assert [e["name"] for e in document["elements"]] == ["Editor", "Tools", "Save\n"]
    assert document["top_level"]["handle"] == editor


@pytest.mark.parametrize(
    "point, line",
    [
        pytest.param((120, 140), 'element = window.element().find(automation_id="save")', id="automation-id"),
        pytest.param(
            (200, 140), 'element = window.element().find("Tools", control_type="ToolBar")', id="name-and-type"
        ),
        pytest.param((310, 310), 'element = window.element().find(control_type="Edit")', id="type-alone"),
        pytest.param(
            (525, 310),
            'element = window.element().find_all("dup", control_type="Text")[1]  # not unique: 2 '
            "elements match and nothing tells them apart; the index picks this one in tree order",
            id="indexed",
        ),
        pytest.param((820, 650), "element = window.element()", id="the-window-itself"),
    ],
)
def test_snippet_at_finds_exactly_the_element_under_the_point(editor, desk, capsys, point, line):
    desk.add_element(editor, control_type="Edit", name="", rect=(300, 300, 400, 320))
    desk.add_element(editor, control_type="Text", name="dup", rect=(500, 300, 510, 320))
    desk.add_element(editor, control_type="Text", name="dup", rect=(520, 300, 530, 320))
    code, out, _ = run(capsys, "snippet", "--at", *map(str, point))
    assert code == 0 and out.splitlines() == ['window = deskwand.find_window("Editor")', line]
    namespace = {"deskwand": deskwand}
    exec(out, namespace)
    assert namespace["element"] == deskwand.element_from_point(*point)


ELEMENT_COMMANDS = {
    "elements": lambda editor: ["elements", hex(editor)],
    "at-element": lambda editor: ["at", "120", "140", "--element"],
    "at-element-json": lambda editor: ["at", "120", "140", "--element", "--json"],
    "snippet-at": lambda editor: ["snippet", "--at", "120", "140"],
}
UIA_CALLS = [
    "ElementFromHandle",
    "ElementFromPoint",
    "BuildUpdatedCache",
    "BuildUpdatedCacheEach",
    "GetParentElement",
    "GetCurrentPropertyValue",
]


@pytest.mark.parametrize(
    "error",
    [
        pytest.param(0x80040154, id="no-uia-core"),
        pytest.param(0x80004001, id="not-implemented"),
        pytest.param(0x80004005, id="unspecified"),
        pytest.param(0x80131505, id="timeout"),
        pytest.param(0x80040201, id="element-not-available"),
        pytest.param(0x800706BA, id="rpc-server-unavailable"),
        pytest.param(5, id="access-denied"),
    ],
)
def test_no_element_command_prints_a_traceback_whatever_the_core_answers(editor, desk, capsys, error):
    for command, args in ELEMENT_COMMANDS.items():
        for call in UIA_CALLS:
            desk.fail_next(call, error=error, count=1000)
            try:
                code, _, err = run(capsys, *args(editor))
            finally:
                desk.fail_next(call, error=error, count=0)
            where = f"{command} with {call} failing {error:#x}"
            assert code in (0, 1), where
            assert "Traceback" not in err and err.count("\n") <= 1, where
            if code == 1:
                assert err.startswith("deskwand "), where
                if error in (0x80040154, 0x80004005):  # errors of the core, not an application's
                    assert f"{error:#010X}".replace("0X", "0x") in err, where


def test_a_missing_core_is_one_line_with_its_hresult(editor, desk, capsys):
    desk.fail_next("ElementFromHandle", error=0x80040154, count=1000)
    desk.fail_next("ElementFromPoint", error=0x80040154, count=1000)
    for args in (["elements", hex(editor)], ["at", "120", "140", "--element"]):
        code, out, err = run(capsys, *args)
        assert code == 1 and out == ""
        assert err.startswith(f"deskwand {args[0]}: UI Automation: ")
        assert err.endswith("(REGDB_E_CLASSNOTREG, 0x80040154)\n")
