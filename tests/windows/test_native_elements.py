"""UI Automation elements on the native backend: a real window of another process, through the system's UI Automation.

Wine 8 (Debian bookworm) has no UI Automation core: creating CUIAutomation fails with
REGDB_E_CLASSNOTREG, so there the element functions must fail at once with an error that says
so, and the tests that need a core are skipped with that reason. They run on Windows and on a
Wine that implements the client side (Wine 10: scripts/wine10-elements runs them in a Debian
trixie root). The searches run against a provider tree served by a process of its own
(uia_provider_app.cpp, built with MinGW; DESKWAND_UIA_PROVIDER names the program).
"""

import ctypes
import os
import queue
import subprocess
import threading
import uuid
from ctypes import wintypes

import pytest

import deskwand
from native_helpers import START_TIMEOUT

CLASS_NOT_REGISTERED = 0x80040154  # REGDB_E_CLASSNOTREG

user32 = ctypes.WinDLL("user32", use_last_error=True)
user32.GetWindowRect.argtypes = [wintypes.HWND, ctypes.POINTER(wintypes.RECT)]
user32.ClientToScreen.argtypes = [wintypes.HWND, ctypes.POINTER(wintypes.POINT)]


def _core_missing():
    try:
        deskwand.focused_element()
    except deskwand.error as error:
        return error.winerror == CLASS_NOT_REGISTERED
    return False


NO_CORE = _core_missing()
needs_core = pytest.mark.skipif(
    NO_CORE, reason="no UI Automation core here (Wine 8: CUIAutomation is not registered); runs on Windows and Wine 10"
)


@pytest.mark.skipif(not NO_CORE, reason="this system has a UI Automation core")
def test_without_a_core_every_entry_fails_at_once_and_says_why(foreign_window):
    window = foreign_window(title="deskwand elements")
    for call, entry in [
        ("ElementFromHandle", lambda: deskwand.Win32(window.hwnd).element()),
        ("ElementFromPoint", lambda: deskwand.element_from_point(300, 300)),
        ("GetFocusedElement", deskwand.focused_element),
    ]:
        with pytest.raises(deskwand.error) as error:
            entry()
        assert (error.value.winerror, error.value.funcname) == (CLASS_NOT_REGISTERED, call)
        assert "UI Automation is not available" in str(error.value)


@pytest.mark.skipif(not NO_CORE, reason="this system has a UI Automation core")
def test_without_a_core_the_spy_s_element_commands_say_so_in_one_line(foreign_window, capsys):
    window = foreign_window(title="deskwand spy elements")
    rect = wintypes.RECT()
    assert user32.GetWindowRect(window.hwnd, ctypes.byref(rect))
    x, y = str((rect.left + rect.right) // 2), str((rect.top + rect.bottom) // 2)
    commands = (["elements", hex(window.hwnd)], ["at", x, y, "--element"], ["snippet", "--at", x, y])
    for argv in commands:
        code = deskwand.main(argv)
        out, err = capsys.readouterr()
        assert code == 1 and err.count("\n") == 1 and "Traceback" not in err, (argv, err)
        assert err.startswith(f"deskwand {argv[0]}: UI Automation: ") and "0x80040154" in err, (argv, err)
        assert "2147746132" not in err


@needs_core
def test_a_foreign_window_element(foreign_window):
    window = foreign_window(title="deskwand elements")
    element = deskwand.Win32(window.hwnd).element()
    rect = wintypes.RECT()
    user32.GetWindowRect(window.hwnd, ctypes.byref(rect))
    assert (element.name, element.hwnd, element.process_id, element.control_type) == (
        "deskwand elements",
        window.hwnd,
        window.pid,
        "Window",
    )
    assert element.rect == (rect.left, rect.top, rect.right, rect.bottom)
    assert element.BoundingRectangle == element.rect and element.Exists(0)
    assert element.parent().parent() is None  # the desktop's root element is its parent


@needs_core
def test_a_closed_window_has_no_element(foreign_window):
    window = foreign_window()
    element = deskwand.Win32(window.hwnd).element()
    hwnd = window.hwnd
    window.close()
    assert element.Exists(0) is False
    with pytest.raises(deskwand.error) as closed:
        deskwand.Win32(hwnd).element()
    assert closed.value.winerror == 1400


class Provider:
    """The provider test application in a process of its own: its window handle, the provider
    calls it has served (asked on its standard input), and a way to kill it."""

    def __init__(self, program, items):
        title = f"deskwand provider {uuid.uuid4().hex[:8]}"
        self.process = subprocess.Popen(
            [program, title, str(items)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True
        )
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        try:
            self.hwnd = int(self.lines.get(timeout=START_TIMEOUT))
        except (queue.Empty, ValueError):
            self.process.kill()
            self.close()
            raise

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)

    def hang(self, seconds):
        """The window's thread, which serves the provider, stops answering for that long."""
        self.process.stdin.write(f"hang {seconds}\n")
        self.process.stdin.flush()

    def calls(self):
        self.process.stdin.write("calls\n")
        self.process.stdin.flush()
        return int(self.lines.get(timeout=START_TIMEOUT))

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=START_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=START_TIMEOUT)
        self.reader.join(START_TIMEOUT)  # the output ends with the process
        for stream in (self.process.stdin, self.process.stdout):
            if not stream.closed:
                try:
                    stream.close()
                except OSError:
                    pass  # its reader already gone with the process


@pytest.fixture
def provider():
    """Starts provider test applications (`provider(items=5)`); each ends after the test."""
    program = os.environ.get("DESKWAND_UIA_PROVIDER")
    if not program:
        pytest.skip("DESKWAND_UIA_PROVIDER names no provider test application (scripts/wine10-elements builds it)")
    started = []

    def start(items=5):
        started.append(Provider(program, items))
        return started[-1]

    yield start
    for p in started:
        p.close()


@pytest.fixture
def provider_app(provider):
    """The provider test application's window handle."""
    return provider().hwnd


@needs_core
def test_searches_in_another_process_provider_tree(provider_app):
    app = deskwand.Win32(provider_app).element()
    assert [e.name for e in app.children()] == ["Toolbar", "Body", "Files"]
    assert [e.name for e in app.find_all(control_type="Button")] == ["Save", "Open", "Submit"]
    assert [e.name for e in app.find_all(name_re=r"file[13]\.txt")] == ["file1.txt", "file3.txt"]
    name = app.find(automation_id="name")
    assert (name.control_type, name.hwnd) == ("Edit", 0)
    assert name.parent().automation_id == "form"
    with pytest.raises(deskwand.AmbiguousElementError):
        app.find(control_type="Pane")
    with pytest.raises(deskwand.ElementNotFoundError):
        app.find(name="Quit")


@needs_core
def test_tree_of_another_process_provider(provider_app):
    tree = deskwand.Win32(provider_app).element().tree(depth=2)
    assert [(c["control_type"], c["name"], [g["name"] for g in c["children"]]) for c in tree["children"]] == [
        ("ToolBar", "Toolbar", ["Save", "Open"]),
        ("Pane", "Body", ["Form"]),
        ("List", "Files", [f"file{i}.txt" for i in range(5)]),
    ]
    toolbar, save = tree["children"][0], tree["children"][0]["children"][0]
    assert toolbar["rect"][0] == save["rect"][0] and save["rect"][2] - save["rect"][0] == 40


@needs_core
def test_a_pattern_the_provider_lacks(provider_app):
    save = deskwand.Win32(provider_app).element().find(automation_id="save")
    with pytest.raises(deskwand.PatternNotSupportedError, match="Button 'Save' automation_id='save' has no Invoke"):
        save.invoke()


@needs_core
def test_a_search_costs_the_provider_fewer_calls_than_a_walk(provider):
    app = provider()
    root = deskwand.Win32(app.hwnd).element()
    before = app.calls()
    found = [e.name for e in root.find_all(control_type="Button")]
    search = app.calls() - before
    before = app.calls()
    walked, pending = [], [root]
    while pending:  # element by element, the criteria read one by one, the results' properties for matches
        element = pending.pop()
        pending.extend(reversed(element.children(properties=())))
        if element is not root and element.current("control_type") == "Button" and not element.current("is_offscreen"):
            walked.append([element.current(p) for p in ("name", "class_name", "automation_id", "rect")][0])
    walk = app.calls() - before
    assert found == walked == ["Save", "Open", "Submit"]
    assert search < walk, (search, walk)


@needs_core
def test_a_150_item_list_is_found_by_a_wait_longer_than_one_request_s_limit(provider, monkeypatch):
    # Wine 10 serves one element of another process with about 20 provider calls whatever is
    # fetched (node, runtime id, fragment root, options), 6 ms each: the 166 elements take about
    # 20 s, four times the default request limit. Inside a wait a request may take what is left.
    monkeypatch.delenv("DESKWAND_ELEMENT_TIMEOUT", raising=False)
    root = deskwand.Win32(provider(items=150).hwnd).element()
    assert root.wait(name="file149.txt", visible_only=False, timeout=120).control_type == "ListItem"


@needs_core
def test_every_way_to_a_killed_provider_is_element_gone(provider):
    app = provider()
    window = deskwand.Win32(app.hwnd).element()
    save = window.find(automation_id="save")
    app.process.kill()
    app.process.wait(timeout=START_TIMEOUT)
    assert save.Exists(0) is False and window.Exists(0) is False
    for use in (lambda: save.refresh(), lambda: save.find_all(), lambda: save.BoundingRectangle, save.parent):
        with pytest.raises(deskwand.ElementGoneError, match="Button 'Save'"):
            use()


@needs_core
def test_element_from_point_descends_by_rectangle_where_the_core_cannot(provider, capsys):
    app = provider()
    origin = wintypes.POINT(0, 0)
    assert user32.ClientToScreen(app.hwnd, ctypes.byref(origin))
    x, y = origin.x + 20, origin.y + 15
    save = deskwand.element_from_point(x, y)  # Wine's core: E_NOTIMPL, then rectangles
    assert (save.name, save.automation_id) == ("Save", "save")
    assert deskwand.main(["snippet", "--at", str(x), str(y)]) == 0
    assert capsys.readouterr().out.splitlines()[-1] == 'element = window.element().find(automation_id="save")'
    assert deskwand.main(["at", str(x), str(y), "--element"]) == 0
    assert 'Button "Save"  automation_id "save"' in capsys.readouterr().out


@needs_core
def test_a_hung_application_s_timeouts_name_window_criteria_and_call(provider, monkeypatch):
    app = provider()
    root = deskwand.Win32(app.hwnd).element()
    monkeypatch.setenv("DESKWAND_ELEMENT_TIMEOUT", "2")
    app.hang(12)
    window_named = r"window 0x[0-9A-F]+ 'deskwand provider [0-9a-f]+' did not answer ElementFromHandle"
    with pytest.raises(TimeoutError, match=window_named):
        deskwand.Win32(app.hwnd).element()
    with pytest.raises(TimeoutError, match=r"no single element matched name='Save'.* within 2\.0 s"):
        root.wait(name="Save", timeout=2)
