"""The `deskwand` command (deskwand.main) on the simulated desktop: listing, locating, snippets, highlighting."""

import ast
import io
import json
import os
import random
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest
from PIL import ImageGrab

import deskwand
from helpers import JOIN_SECONDS, overlay_threads, settle, wait_until

LAYERED_TRANSPARENT = 0x80000 | 0x20
RED, WHITE = (255, 0, 0), (255, 255, 255)


def run(capsys, *argv):
    """main(argv) -> (exit code, stdout, stderr)."""
    code = deskwand.main([str(a) for a in argv])
    captured = capsys.readouterr()
    return code, captured.out, captured.err


def handle_text(hwnd):
    return f"0x{hwnd:08X} ({hwnd})"


def line_of(desk, hwnd, depth=0):
    info = desk.window_info(hwnd)
    win = deskwand.Win32(hwnd)
    return (
        " " * (2 * depth) + f"{handle_text(hwnd)}  {json.dumps(info['text'], ensure_ascii=False)}  "
        f"class {json.dumps(win.class_name())}  pid {win.process_id()}  rect {info['rect']}"
    )


@pytest.fixture
def office(desk):
    """Two editors with the same title (one with a dialog-like child tree), a calculator, a hidden tool window."""
    w = {}
    w["calc"] = desk.create_window((1200, 100, 1500, 400), text="Calculator", class_name="CalcFrame", process_id=30)
    w["editor1"] = desk.create_window(
        (0, 0, 900, 700), text="Untitled - Editor", class_name="EditorFrame", process_id=10
    )
    w["edit"] = desk.create_window((8, 40, 892, 650), parent=w["editor1"], class_name="Edit", process_id=10)
    w["ok"] = desk.create_window((20, 60, 120, 90), parent=w["edit"], text="OK", class_name="Button", process_id=10)
    w["status"] = desk.create_window(
        (8, 650, 892, 692), parent=w["editor1"], text="Ready", class_name="Static", process_id=10
    )
    w["editor2"] = desk.create_window(
        (200, 150, 1100, 850), text="Untitled - Editor", class_name="EditorFrame", process_id=20
    )
    w["tool"] = desk.create_window(
        (50, 50, 150, 150), text="Tool", class_name="ToolFrame", process_id=30, show="hidden"
    )
    return w


# ---------------------------------------------------------------- help, usage errors, argv


@pytest.mark.parametrize(
    "argv, first_line",
    [
        pytest.param(["--help"], "usage: deskwand COMMAND [OPTIONS]", id="general"),
        pytest.param(["-h"], "usage: deskwand COMMAND [OPTIONS]", id="general-short"),
        pytest.param(["windows", "--help"], "usage: deskwand windows [--all]", id="windows"),
        pytest.param(["at", "-h"], "usage: deskwand at X Y [--json] [--follow]", id="at"),
        pytest.param(["snippet", "--help"], "usage: deskwand snippet HWND", id="snippet"),
        pytest.param(["highlight", "5", "--help"], "usage: deskwand highlight HWND [--seconds S]", id="highlight"),
        pytest.param(["release-keys", "--help"], "usage: deskwand release-keys HWND", id="release-keys"),
    ],
)
def test_help_has_usage_and_examples(desk, capsys, argv, first_line):
    code, out, err = run(capsys, *argv)
    assert (code, err) == (0, "")
    assert out.splitlines()[0].startswith(first_line)
    examples = out.split("examples:\n")[1]
    topic = argv[0] if argv[0] not in ("--help", "-h") else None
    for sub in [topic] if topic else ["windows", "at", "snippet", "highlight"]:
        assert f"  deskwand {sub} " in examples or f"  deskwand {sub}\n" in examples


@pytest.mark.parametrize(
    "argv, message",
    [
        pytest.param([], "deskwand: missing command: windows, at, snippet or highlight", id="no-command"),
        pytest.param(["list"], 'deskwand: unknown command "list"', id="unknown-command"),
        pytest.param(["windows", "--bogus"], 'deskwand windows: unknown option "--bogus"', id="unknown-option"),
        pytest.param(["windows", "--title"], "deskwand windows: --title needs a value", id="missing-value"),
        pytest.param(["windows", "--all=yes"], "deskwand windows: --all takes no value", id="flag-with-value"),
        pytest.param(["windows", "--tree", "--tree"], "deskwand windows: --tree is given twice", id="twice"),
        pytest.param(
            ["windows", "--pid", "12x"],
            'deskwand windows: --pid needs a process id (a whole number from 0), not "12x"',
            id="bad-pid",
        ),
        pytest.param(["windows", "extra"], 'deskwand windows: unexpected argument "extra"', id="windows-positional"),
        pytest.param(
            ["windows", "--title-re", "(x"],
            'deskwand windows: bad --title-re pattern "(x": missing ), unterminated subpattern at position 0',
            id="bad-regex",
        ),
        pytest.param(["at", "10"], "deskwand at: missing X Y", id="at-one-coordinate"),
        pytest.param(
            ["at", "10", "1.5"], 'deskwand at: Y must be a whole number of screen pixels, not "1.5"', id="at-fraction"
        ),
        pytest.param(["at", "1", "2", "3"], 'deskwand at: unexpected argument "3"', id="at-three"),
        pytest.param(["snippet"], "deskwand snippet: missing HWND", id="snippet-no-handle"),
        pytest.param(
            ["snippet", "0xZZ"],
            'deskwand snippet: HWND must be a window handle in decimal or 0x hexadecimal, not "0xZZ"',
            id="snippet-bad-handle",
        ),
        pytest.param(["snippet", "0"], "deskwand snippet: HWND must be", id="snippet-zero"),
        pytest.param(["snippet", "-5"], "deskwand snippet: HWND must be", id="snippet-negative"),
        pytest.param(
            ["highlight", "5", "--seconds", "0"],
            'deskwand highlight: --seconds needs a number of seconds above 0 and at most 3600, not "0"',
            id="seconds-zero",
        ),
        pytest.param(["highlight", "5", "--seconds=nan"], "deskwand highlight: --seconds needs", id="seconds-nan"),
        pytest.param(["highlight", "5", "--seconds", "7200"], "deskwand highlight: --seconds needs", id="seconds-long"),
        pytest.param(["windows", "--class", "a\nb", "--bogus\x1b"], 'unknown option "--bogus\\x1b"', id="escaped"),
    ],
)
def test_usage_errors_are_one_line_with_exit_code_2(desk, capsys, argv, message):
    code, out, err = run(capsys, *argv)
    assert (code, out) == (2, "")
    assert err.count("\n") == 1 and message in err and "Traceback" not in err


@pytest.mark.parametrize(
    "argv, error",
    [
        pytest.param("windows", "argv must be a list of strings", id="plain-string"),
        pytest.param(["windows", 3], "argv items must be str, not int", id="non-str-item"),
    ],
)
def test_argv_of_the_wrong_type_is_a_type_error(desk, argv, error):
    with pytest.raises(TypeError, match=error):
        deskwand.main(argv)


def test_argv_none_reads_sys_argv(desk, capsys, monkeypatch):
    monkeypatch.setattr(sys, "argv", ["deskwand", "snippet", "--help"])
    assert deskwand.main() == 0
    assert capsys.readouterr().out.startswith("usage: deskwand snippet HWND")


# ---------------------------------------------------------------- windows


def test_windows_lists_visible_top_level_windows_front_to_back(office, desk, capsys):
    code, out, err = run(capsys, "windows")
    assert (code, err) == (0, "")
    assert out.splitlines() == [line_of(desk, office[k]) for k in ("editor2", "editor1", "calc")]
    assert out.splitlines()[0] == (
        f'{handle_text(office["editor2"])}  "Untitled - Editor"  class "EditorFrame"  '
        "pid 20  rect (200, 150, 1100, 850)"
    )


@pytest.mark.parametrize(
    "options, expected",
    [
        pytest.param(["--all"], ["tool", "editor2", "editor1", "calc"], id="all"),
        pytest.param(["--title", "Untitled - Editor"], ["editor2", "editor1"], id="title"),
        pytest.param(["--title", "Untitled"], [], id="title-is-whole"),
        pytest.param(["--title-re", "Untitled.*|Calc.*"], ["editor2", "editor1", "calc"], id="title-re"),
        pytest.param(["--title-re", "Calc"], [], id="title-re-is-full-match"),
        pytest.param(["--class", "EditorFrame", "--pid", "10"], ["editor1"], id="class-and-pid"),
        pytest.param(["--pid", "30"], ["calc"], id="pid-visible-only"),
        pytest.param(["--pid=30", "--all"], ["tool", "calc"], id="pid-all"),
    ],
)
def test_windows_filters(office, desk, capsys, options, expected):
    code, out, err = run(capsys, "windows", *options)
    assert out.splitlines() == [line_of(desk, office[k]) for k in expected]
    if expected:
        assert (code, err) == (0, "")
    else:
        assert code == 1 and err.count("\n") == 1 and err.startswith("deskwand windows: no visible window matches")


def test_nothing_matched_names_the_criteria(office, capsys):
    code, out, err = run(capsys, "windows", "--title", "Mail", "--class", "Outlook", "--all")
    assert (code, out) == (1, "")
    assert err == 'deskwand windows: no window matches --title "Mail" --class "Outlook"\n'


def test_empty_desktop(desk, capsys):
    assert run(capsys, "windows") == (1, "", "deskwand windows: no visible window on this desktop\n")


def test_tree_indents_descendants_under_their_parents(office, desk, capsys):
    code, out, _ = run(capsys, "windows", "--tree", "--title", "Untitled - Editor", "--pid", "10")
    assert code == 0
    assert out.splitlines() == [
        line_of(desk, office["editor1"]),
        line_of(desk, office["edit"], 1),
        line_of(desk, office["ok"], 2),
        line_of(desk, office["status"], 1),
    ]


def test_tree_leaves_out_hidden_children_unless_all(office, desk, capsys):
    hidden = desk.create_window(
        (30, 60, 60, 90), parent=office["edit"], text="Secret", class_name="Button", process_id=10, show="hidden"
    )
    _, out, _ = run(capsys, "windows", "--tree", "--pid", "10")
    assert handle_text(hidden) not in out
    _, out, _ = run(capsys, "windows", "--tree", "--pid", "10", "--all")
    assert line_of(desk, hidden, 2) in out.splitlines()


def test_json_has_the_same_fields_and_nests_children(office, desk, capsys):
    code, out, _ = run(capsys, "windows", "--json", "--tree", "--class", "EditorFrame", "--pid", "10")
    assert code == 0
    [editor] = json.loads(out)
    assert {k: v for k, v in editor.items() if k != "children"} == {
        "handle": office["editor1"],
        "handle_hex": f"0x{office['editor1']:08X}",
        "title": "Untitled - Editor",
        "class_name": "EditorFrame",
        "process_id": 10,
        "rect": [0, 0, 900, 700],
    }
    assert [c["handle"] for c in editor["children"]] == [office["edit"], office["status"]]
    assert [c["title"] for c in editor["children"][0]["children"]] == ["OK"]
    _, flat, _ = run(capsys, "windows", "--json")
    assert [w["handle"] for w in json.loads(flat)] == [office[k] for k in ("editor2", "editor1", "calc")]
    assert all("children" not in w for w in json.loads(flat))


AWKWARD_TITLES = [
    pytest.param("two\nlines\r\n", id="line-breaks"),
    pytest.param("tab\there\x00nul\x1b[31mred\x7f", id="controls"),
    pytest.param('quote " and back\\slash', id="quote-backslash"),
    pytest.param("next\x85line\u2028sep\u202egnp.exe", id="c1-separator-bidi"),
    pytest.param("lone \ud800 surrogate", id="lone-surrogate"),
    pytest.param("héllo 🙂 中文", id="non-ascii-kept"),
]


@pytest.mark.parametrize("title", AWKWARD_TITLES)
def test_titles_are_shown_escaped_on_one_line(desk, capsys, title):
    hwnd = desk.create_window((10, 10, 300, 300), text=title, class_name="Frame")
    _, out, _ = run(capsys, "windows")
    [line] = out.splitlines()
    shown = re.match(r'0x[0-9A-F]+ \(\d+\)  (".*")  class "Frame"', line).group(1)
    assert ast.literal_eval(shown) == title
    assert all(c.isprintable() for c in line)
    assert ("🙂" in line) == ("🙂" in title)  # printable text is not escaped
    _, out, _ = run(capsys, "windows", "--json")
    assert json.loads(out)[0]["title"] == title and handle_text(hwnd).split()[0] in out


def test_output_is_utf8_whatever_the_stream_encoding(desk, monkeypatch):
    desk.create_window((10, 10, 300, 300), text="héllo 🙂", class_name="Frame")
    raw = io.BytesIO()
    monkeypatch.setattr(sys, "stdout", io.TextIOWrapper(raw, encoding="ascii"))
    assert deskwand.main(["windows"]) == 0
    assert "héllo 🙂" in raw.getvalue().decode("utf-8")


def test_output_to_a_stream_without_a_buffer(desk, monkeypatch):
    desk.create_window((10, 10, 300, 300), text="héllo", class_name="Frame")
    text = io.StringIO()
    monkeypatch.setattr(sys, "stdout", text)
    assert deskwand.main(["windows"]) == 0
    assert '"héllo"  class "Frame"' in text.getvalue()


def test_a_reader_that_left_ends_the_command_quietly(desk, capsys, monkeypatch):
    class ClosedPipe(io.BytesIO):
        def write(self, data):
            raise BrokenPipeError(32, "Broken pipe")

    desk.create_window(text="Editor")
    monkeypatch.setattr(sys, "stdout", io.TextIOWrapper(ClosedPipe(), encoding="utf-8"))
    assert deskwand.main(["windows"]) == 1
    assert capsys.readouterr().err == ""


def test_installed_command_runs_main():
    command = shutil.which("deskwand", path=str(Path(sys.executable).parent))
    if command is None:
        pytest.skip("no deskwand command beside this Python: a development build, or installed without pip's launchers")
    env = dict(os.environ, PYTHONIOENCODING="latin-1")
    done = subprocess.run([command, "windows", "--title", "🙂"], capture_output=True, timeout=60, env=env)
    assert done.returncode == 1 and done.stdout == b""
    assert done.stderr.decode("utf-8") == 'deskwand windows: no visible window matches --title "🙂"\n'
    done = subprocess.run([command, "at", "x", "1"], capture_output=True, timeout=60)
    assert done.returncode == 2 and b"Traceback" not in done.stderr


# ---------------------------------------------------------------- at


def test_at_shows_the_chain_from_top_level_to_deepest_child(office, desk, capsys):
    code, out, err = run(capsys, "at", 50, 80)
    assert (code, err) == (0, "")
    assert out.splitlines() == [
        line_of(desk, office["editor1"]),
        line_of(desk, office["edit"], 1),
        line_of(desk, office["ok"], 2),
    ]
    _, out, _ = run(capsys, "at", 50, 80, "--json")
    found = json.loads(out)
    assert (found["x"], found["y"]) == (50, 80)
    assert found["top_level"]["handle"] == office["editor1"]
    assert [p["handle"] for p in found["parents"]] == [office["edit"]]
    assert found["deepest"]["title"] == "OK" and found["deepest"]["rect"] == [20, 60, 120, 90]


@pytest.mark.parametrize(
    "point, expected",
    [
        pytest.param((300, 300), ["editor2"], id="front-window-wins"),
        pytest.param((100, 675), ["editor1", "status"], id="child-of-the-back-window"),
        pytest.param((1300, 120), ["calc"], id="no-child"),
        pytest.param((1100, 850), None, id="right-bottom-edge-is-outside"),
        pytest.param((1500, 1000), None, id="nothing"),
        pytest.param((-10, 5), None, id="off-screen"),
    ],
)
def test_at_points(office, desk, capsys, point, expected):
    code, out, err = run(capsys, "at", *point)
    if expected is None:
        assert (code, out, err) == (1, "", f"deskwand at: no window at ({point[0]}, {point[1]})\n")
    else:
        assert code == 0 and [line.split()[0] for line in out.splitlines()] == [f"0x{office[k]:08X}" for k in expected]


def test_at_looks_through_click_through_windows(office, desk, capsys):
    desk.create_window(
        (0, 0, 1920, 1080), text="overlay", class_name="TkTopLevel", topmost=True, exstyle=LAYERED_TRANSPARENT
    )
    layered_only = desk.create_window((840, 110, 900, 130), text="layered", class_name="Tip", exstyle=0x80000)
    assert run(capsys, "at", 100, 675)[1].split()[0] == f"0x{office['editor1']:08X}"
    assert run(capsys, "at", 850, 120)[1].split()[0] == f"0x{layered_only:08X}"  # clicks land on it


# ---------------------------------------------------------------- snippet


def snippet(capsys, hwnd):
    code, out, err = run(capsys, "snippet", hwnd)
    assert (code, err) == (0, "") and out.count("\n") == 1
    return out.rstrip("\n")


def found_by(line):
    namespace = {"deskwand": deskwand}
    exec(line, namespace)
    return namespace["window"].hwnd


@pytest.mark.parametrize(
    "name, line",
    [
        pytest.param("calc", 'window = deskwand.find_window("Calculator")', id="title"),
        pytest.param("editor1", "window = deskwand.find_window(process_id=10)", id="process-before-title-and-class"),
        pytest.param("tool", 'window = deskwand.find_window("Tool", visible_only=False)', id="hidden"),
        pytest.param(
            "edit",
            'window = deskwand.find_window(process_id=10).children(class_name="Edit")[0]',
            id="child-by-class-not-empty-title",
        ),
        pytest.param("ok", 'window = deskwand.find_window(process_id=10).children("OK")[0]', id="grandchild"),
    ],
)
def test_snippet_uses_the_fewest_criteria(office, capsys, name, line):
    assert snippet(capsys, office[name]) == line
    assert found_by(line) == office[name]


def test_snippet_combines_criteria_when_one_is_not_enough(desk, capsys):
    a = desk.create_window(text="Report", class_name="Viewer", process_id=1)
    desk.create_window(text="Report", class_name="Editor", process_id=2)
    desk.create_window(text="Notes", class_name="Viewer", process_id=2)
    desk.create_window(text="Notes", class_name="Viewer", process_id=1)
    assert snippet(capsys, a) == 'window = deskwand.find_window("Report", class_name="Viewer")'


def test_snippet_of_a_child_uses_a_unique_inner_parent(desk, capsys):
    top = desk.create_window(text="Settings", class_name="Dialog")
    pages = [desk.create_window(parent=top, text=t, class_name="Page") for t in ("General", "Advanced")]
    buttons = [desk.create_window(parent=p, text="Apply", class_name="Button") for p in pages]
    line = snippet(capsys, buttons[1])
    assert line == ('window = deskwand.find_window("Settings").children("Advanced")[0].children("Apply")[0]')
    assert found_by(line) == buttons[1]


def test_snippet_says_when_nothing_makes_it_unique(desk, capsys):
    twins = [desk.create_window(text="Twin", class_name="Frame", process_id=5) for _ in range(3)]
    form = desk.create_window(text="Form", class_name="Dialog", process_id=6)
    fields = [desk.create_window(parent=form, text="Field", class_name="Static") for _ in range(2)]
    lines = [snippet(capsys, hwnd) for hwnd in twins + fields]
    assert all(
        re.fullmatch(
            r'window = deskwand\.find_windows\("Twin"\)\[\d\]  '
            r"# not unique: 3 top-level windows match .*",
            line,
        )
        for line in lines[:3]
    )
    assert lines[3:] == [
        f'window = deskwand.find_window("Form").children("Field")[{i}]  # not unique: 2 child windows '
        "match and nothing tells them apart; the index picks this one in today's order"
        for i in range(2)
    ]
    assert [found_by(line) for line in lines] == twins + fields


@pytest.mark.parametrize(
    "class_name, texts",
    [
        pytest.param("Edit", ["Ann"], id="one-edit"),
        pytest.param("Edit", ["Ann", "Bob"], id="two-edits"),
        pytest.param("RICHEDIT50W", ["Ann", "Bob"], id="rich-edit"),
        pytest.param("combobox", ["Ann", "Bob"], id="combo-box-any-case"),
    ],
)
def test_snippet_of_a_control_whose_text_changes_keys_on_class_and_place(desk, capsys, class_name, texts):
    form = desk.create_window(text="Form", class_name="Dialog")
    desk.create_window(parent=form, text="Name:", class_name="Static")
    fields = [desk.create_window(parent=form, text=text, class_name=class_name) for text in texts]
    lines = [snippet(capsys, hwnd) for hwnd in fields]
    lookup = f'window = deskwand.find_window("Form").children(class_name="{class_name}")'
    if len(fields) == 1:
        assert lines == [lookup + "[0]"]
    else:
        assert lines == [
            f"{lookup}[{i}]  # by place among the 2 child windows of its class: its text changes, so "
            "the text is no criterion"
            for i in range(2)
        ]
    for hwnd in fields:  # what the user types replaces the text the snippet saw
        deskwand.win32api.SendMessage(hwnd, deskwand.win32con.WM_SETTEXT, 0, "typed over")
    assert [found_by(line) for line in lines] == fields


def build_desktop(desk, seed):
    """A random desktop: duplicate titles, classes and processes, hidden windows, children three levels deep."""
    rng = random.Random(seed)
    titles = ["Main", "Main", "Untitled", "", "Dialog", "two\nlines"]
    classes = ["Frame", "Frame", "Dialog", "Button", "Edit"]
    made = []

    def children(parent, depth):
        for _ in range(rng.randint(0, 3) if depth < 3 else 0):
            child = desk.create_window(
                (10, 10, 50, 50),
                parent=parent,
                text=rng.choice(titles),
                class_name=rng.choice(classes),
                process_id=rng.choice([1, 2]),
                show="hidden" if rng.random() < 0.15 else "normal",
            )
            made.append(child)
            children(child, depth + 1)

    for _ in range(10):
        top = desk.create_window(
            (0, 0, 400, 300),
            text=rng.choice(titles),
            class_name=rng.choice(classes),
            process_id=rng.choice([1, 2, 3]),
            show="hidden" if rng.random() < 0.2 else "normal",
        )
        made.append(top)
        children(top, 1)
    return made


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_snippet_round_trip_for_every_window_of_a_generated_desktop(desk, capsys, seed):
    made = build_desktop(desk, seed)
    assert len(made) > 20
    lines = {hwnd: snippet(capsys, hwnd) for hwnd in made}
    assert {hwnd: found_by(line) for hwnd, line in lines.items()} == {hwnd: hwnd for hwnd in made}
    assert any("# not unique" in line for line in lines.values())
    assert any("# not unique" not in line and ".children(" in line for line in lines.values())


def test_snippet_of_a_closed_window(desk, capsys):
    hwnd = desk.create_window(text="Gone")
    desk.destroy_window(hwnd)
    assert run(capsys, "snippet", hex(hwnd)) == (
        1,
        "",
        f"deskwand snippet: no window {handle_text(hwnd)}: it does not exist or has closed\n",
    )


# ---------------------------------------------------------------- highlight and follow


def screen():
    if sys.platform == "win32":  # Windows CPython (under Wine in CI): the desktop through GDI
        return ImageGrab.grab().convert("RGB")
    return ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB")


def running_overlay():
    ref = deskwand._OverlaySingleton._instance_ref
    ov = ref() if ref is not None else None
    return ov if ov is not None and ov._running else None


def outlined(rect):
    """Whether the overlay shows a red outline along the rect's edges and nothing inside it (white on X11,
    where the overlay's background is opaque; what lies beneath on Windows)."""
    ov = running_overlay()
    if ov is None:
        return False
    settle(ov)
    ov._call(lambda: ov._root.update(), need_result=True)
    shot = screen()
    left, top, right, bottom = rect
    mid_x, mid_y = (left + right) // 2, (top + bottom) // 2
    inside = shot.getpixel((mid_x, mid_y))
    return (
        shot.getpixel((left + 1, mid_y)) == RED
        and shot.getpixel((mid_x, top + 1)) == RED
        and shot.getpixel((right - 2, mid_y)) == RED
        and (inside != RED if sys.platform == "win32" else inside == WHITE)
    )


@pytest.fixture
def no_overlay(display):
    deskwand._OverlaySingleton.close()
    yield
    deskwand._OverlaySingleton.close()
    for thread in overlay_threads():
        thread.join(JOIN_SECONDS)


@pytest.mark.tk
def test_highlight_outlines_the_window_then_removes_it_and_its_overlay(office, desk, capsys, sleeps, no_overlay):
    # The pauses between the outline's flashes look at the screen instead of waiting, so the
    # outline is looked for while it shows, however slowly the machine runs.
    seen = []

    def record(seconds):
        sleeps.append(seconds)
        seen.append(outlined((1200, 100, 1500, 400)))

    deskwand.time.sleep = record
    assert deskwand.main(["highlight", hex(office["calc"]), "--seconds", "1.5"]) == 0
    assert sleeps == [0.25] * 6
    assert seen == [True, False] * 3
    assert capsys.readouterr() == ("", "")
    assert wait_until(lambda: not overlay_threads(), timeout=JOIN_SECONDS)  # it started the overlay, so it closed it


@pytest.mark.tk
def test_highlight_flashes_on_a_running_overlay_and_leaves_it_running(office, desk, sleeps, no_overlay):
    ov = deskwand.get_overlay()
    seen = []

    def record(seconds):
        sleeps.append(seconds)
        seen.append(outlined((0, 0, 900, 700)))

    deskwand.time.sleep = record
    assert deskwand.main(["highlight", str(office["editor1"]), "--seconds", "1"]) == 0
    assert sleeps == [0.25] * 4
    assert seen == [True, False, True, False]
    assert running_overlay() is ov
    settle(ov)
    assert ov._canvas is not None and on_canvas(ov) == ()


def on_canvas(ov):
    return ov._call(lambda: ov._canvas.find_all(), need_result=True)


def test_release_keys_prints_and_gives_back_what_a_killed_script_left(desk, capsys):
    hwnd = desk.create_window()
    desk.leave_killed_delivery(hwnd, [17, 65], "unrelated")
    assert run(capsys, "release-keys", hex(hwnd)) == (0, "17\n65\n", "")
    assert desk.thread_keys_down(hwnd) == []
    desk.destroy_window(hwnd)
    code, out, err = run(capsys, "release-keys", hwnd)
    assert (code, out) == (1, "")
    assert err == f"deskwand release-keys: no window 0x{hwnd:08X} ({hwnd}): it does not exist or has closed\n"


def test_highlight_of_a_closed_window_starts_no_overlay(desk, capsys):
    hwnd = desk.create_window()
    desk.destroy_window(hwnd)
    assert run(capsys, "highlight", hwnd)[0:2] == (1, "")
    assert not overlay_threads()


@pytest.mark.skipif(sys.platform == "win32", reason="Tk on Windows needs no X display")
@pytest.mark.parametrize(
    "argv", [pytest.param(["highlight"], id="highlight"), pytest.param(["at", "--follow"], id="follow")]
)
def test_no_display_is_one_line_and_exit_code_1(desk, capsys, monkeypatch, argv):
    deskwand._OverlaySingleton.close()
    monkeypatch.delenv("DISPLAY", raising=False)
    hwnd = desk.create_window()
    args = [*argv, str(hwnd)] if argv == ["highlight"] else argv
    assert run(capsys, *args) == (
        1,
        "",
        f"deskwand {argv[0]}: cannot show the overlay: no display name and no $DISPLAY environment variable\n",
    )


@pytest.mark.tk
def test_follow_outlines_the_window_under_the_cursor_until_ctrl_c(office, desk, sleeps, no_overlay, capsys):
    path = [(1300, 120), (1300, 130), (50, 80), (1500, 1000), (300, 300)]
    expected_rects = [(1200, 100, 1500, 400), (1200, 100, 1500, 400), (20, 60, 120, 90), None, (200, 150, 1100, 850)]
    seen = []
    deskwand.win32api.SetCursorPos(path[0])

    def poll(seconds):
        sleeps.append(seconds)
        rect = expected_rects[len(seen)]
        seen.append(outlined(rect) if rect else running_overlay() is not None)
        if len(seen) == len(path):
            raise KeyboardInterrupt
        deskwand.win32api.SetCursorPos(path[len(seen)])

    deskwand.time.sleep = poll
    assert deskwand.main(["at", "--follow"]) == 0
    assert seen == [True] * len(path) and set(sleeps) == {0.1}
    out, err = capsys.readouterr()
    assert err == "deskwand at: following the mouse cursor; press Ctrl+C to stop\n"
    assert out.splitlines() == [  # a line only when the window under the cursor changes
        "(1300, 120)  " + line_of(desk, office["calc"]),
        "(50, 80)  " + line_of(desk, office["ok"]),
        "(1500, 1000)  no window",
        "(300, 300)  " + line_of(desk, office["editor2"]),
    ]
    assert wait_until(lambda: not overlay_threads(), timeout=JOIN_SECONDS)


def test_snippet_of_a_window_with_a_menu_chooses_its_first_enabled_command(desk, capsys):
    top = desk.create_window(text="Editor", class_name="Editor")
    desk.set_menu(top, [("&File", [("&New\tCtrl+N", 1, "disabled"), None, ("&Recent", [("&1 a.txt", 2)])])])
    code, out, _ = run(capsys, "snippet", top)
    assert code == 0
    window_line, menu_line = out.splitlines()
    assert window_line == 'window = deskwand.find_window("Editor")'
    assert menu_line.startswith('window.menu_select("File->Recent->1 a.txt")')
    window = eval(window_line.split(" = ", 1)[1], {"deskwand": deskwand})
    window.menu_select("File->Recent->1 a.txt")
    assert desk.menu_commands(top) == [2]


@pytest.mark.parametrize("class_name, warned", [("SysTreeView32", True), ("systreeview32", True), ("Button", False)])
def test_snippet_warns_of_a_control_that_hit_tests_the_real_cursor(desk, capsys, class_name, warned):
    top = desk.create_window(text="Explorer", class_name="CabinetWClass")
    tree = desk.create_window((10, 40, 200, 400), parent=top, class_name=class_name)
    _, out, _ = run(capsys, "snippet", tree)
    assert ("hit-test the real cursor: click with move=True" in out) == warned
