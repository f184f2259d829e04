"""The `deskwand` command against real windows of another process: windows, at, snippet, highlight."""

import json
import os
import queue
import subprocess
import sys
import threading
import time

import pytest
from PIL import ImageGrab

import deskwand

TARGET = os.path.join(os.path.dirname(os.path.abspath(__file__)), "spy_target.py")
TITLE = "Invoice 2041 \u2013 Editor \u2713"
START_TIMEOUT = 30  # a first Wine window in a fresh process can take seconds
RED = (255, 0, 0)


@pytest.fixture
def family():
    """The windows of spy_target.py (names -> handles, and "pid"), closed after the test."""
    process = subprocess.Popen(
        [sys.executable, TARGET, "150", "120"],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        encoding="utf-8",
    )
    lines = queue.Queue()
    threading.Thread(target=lambda: lines.put(process.stdout.readline()), daemon=True).start()
    try:
        first = lines.get(timeout=START_TIMEOUT)
    except queue.Empty:
        first = ""
    try:
        if not first:
            pytest.fail(f"spy target did not start: {process.stderr.read() if process.poll() is not None else ''}")
        yield json.loads(first)
    finally:
        process.stdin.close()
        try:
            process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=15)
        process.stdout.close()
        process.stderr.close()


def run(capsys, *argv):
    code = deskwand.main([str(a) for a in argv])
    out, err = capsys.readouterr()
    return code, out, err


def test_windows_tree_and_json_show_the_family(family, capsys):
    code, out, err = run(capsys, "windows", "--pid", family["pid"], "--tree", "--json")
    assert (code, err) == (0, "")
    tops = json.loads(out)
    assert [w["handle"] for w in tops] == [family["frame"], family["twin"]]  # front to back
    frame = tops[0]
    assert (frame["title"], frame["class_name"], frame["process_id"]) == (TITLE, "DeskwandSpyTarget", family["pid"])
    assert [(c["handle"], c["title"], c["class_name"]) for c in frame["children"]] == [
        (family["ok"], "OK", "Button"),
        (family["cancel"], "Cancel", "Button"),
        (family["label"], "", "Static"),
        (family["panel"], "Details", "DeskwandSpyPanel"),
    ]
    assert [c["handle"] for c in frame["children"][3]["children"]] == [family["panel_ok"]]
    assert frame["rect"] == list(deskwand.Win32(family["frame"]).rect())

    code, out, _ = run(capsys, "windows", "--pid", family["pid"])
    assert code == 0
    assert out.splitlines()[0].startswith(
        f'0x{family["frame"]:08X} ({family["frame"]})  "{TITLE}"  class "DeskwandSpyTarget"  pid {family["pid"]}  rect '
    )


def test_at_finds_the_nested_button_under_a_point(family, capsys):
    left, top, right, bottom = deskwand.Win32(family["panel_ok"]).rect()
    code, out, err = run(capsys, "at", (left + right) // 2, (top + bottom) // 2, "--json")
    assert (code, err) == (0, "")
    found = json.loads(out)
    assert found["top_level"]["handle"] == family["frame"]
    assert [p["handle"] for p in found["parents"]] == [family["panel"]]
    assert found["deepest"]["handle"] == family["panel_ok"]


def test_snippet_round_trip_for_every_window_of_the_family(family, capsys):
    for name in ("frame", "twin", "ok", "cancel", "label", "panel", "panel_ok"):
        code, out, err = run(capsys, "snippet", hex(family[name]))
        assert (code, err) == (0, ""), name
        namespace = {"deskwand": deskwand}
        exec(out, namespace)
        assert namespace["window"].hwnd == family[name], (name, out)


def test_snippet_of_a_closed_window(family, capsys):
    user32 = __import__("ctypes").windll.user32
    assert not user32.IsWindow(0x7FFF0000)
    code, out, err = run(capsys, "snippet", "0x7FFF0000")
    assert (code, out) == (1, "") and err == (
        "deskwand snippet: no window 0x7FFF0000 (2147418112): it does not exist or has closed\n"
    )


def test_highlight_outlines_the_window_on_screen(family, capsys):
    left, top, right, bottom = deskwand.Win32(family["frame"]).rect()
    result = {}
    worker = threading.Thread(
        target=lambda: result.update(code=deskwand.main(["highlight", str(family["frame"]), "--seconds", "2"]))
    )
    worker.start()
    seen = False
    deadline = time.monotonic() + 10
    try:
        while worker.is_alive() and time.monotonic() < deadline and not seen:
            shot = ImageGrab.grab().convert("RGB")
            seen = (
                shot.getpixel((left + 1, (top + bottom) // 2)) == RED
                and shot.getpixel(((left + right) // 2, top + 1)) == RED
            )
            time.sleep(0.05)
    finally:
        worker.join(15)
    assert result == {"code": 0}
    assert seen, "no red outline appeared on the window's edges"
