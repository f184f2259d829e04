"""Every Python snippet of docs/quickstart.md runs as written on the simulated desktop, in order, in one script."""

import re
import subprocess
import sys
import textwrap
from pathlib import Path

from helpers import child_env

QUICKSTART = Path(__file__).resolve().parent.parent / "docs" / "quickstart.md"

# The page's element-geometry snippet uses the `uiautomation` package (Windows only); a
# stand-in with the members the four functions read (ui_doubles' Element) takes its place,
# its window being the simulated one the page created.
UIAUTOMATION = """
import sys, types
sys.path.insert(0, {tests!r})
from ui_doubles import Element

def _window(Name):
    window = Element(100, 100, 900, 700, name=Name)
    window.NativeWindowHandle = hwnd
    window.ListItemControl = lambda Name: Element(200, 900, 400, 930, name=Name)
    return window

sys.modules["uiautomation"] = types.SimpleNamespace(WindowControl=_window)
"""


def snippets():
    return re.findall(r"```python\n(.*?)```", QUICKSTART.read_text(encoding="utf-8"), re.S)


def test_every_quickstart_snippet_runs(display, tmp_path):
    blocks = snippets()
    assert len(blocks) >= 6, "the page's snippets were not found"
    script = []
    for block in blocks:
        if "import uiautomation" in block:
            script.append(UIAUTOMATION.format(tests=str(Path(__file__).resolve().parent)))
        script.append(textwrap.dedent(block))
    path = tmp_path / "quickstart.py"
    path.write_text("\n".join(script), encoding="utf-8")
    done = subprocess.run(
        [sys.executable, str(path)],
        capture_output=True,
        text=True,
        timeout=120,
        cwd=tmp_path,
        env=child_env(DISPLAY=display),
    )
    assert (done.returncode, done.stderr) == (0, ""), done.stdout + done.stderr
