"""Type stubs: regenerated from the built module they equal the committed ones, and mypy uses them."""

import importlib.util
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
COMMITTED = ROOT / "stubs" / "deskwand-stubs"


def _load_generator():
    spec = importlib.util.spec_from_file_location("gen_stubs", ROOT / "scripts" / "gen_stubs.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


gen = _load_generator()


def test_committed_stubs_match_the_built_module():
    diff = gen.diff_with(gen.generate(), COMMITTED)
    assert diff == "", "stubs are stale; regenerate with scripts/gen_stubs.py:\n" + diff


def test_installed_module_carries_the_stub_package():
    import site
    import sysconfig

    import deskwand

    home = Path(deskwand.__file__).resolve().parent
    installed_dirs = {Path(p).resolve() for p in [*site.getsitepackages(), sysconfig.get_paths()["platlib"]]}
    if home not in installed_dirs:
        pytest.skip(f"deskwand is a development build ({home}); pip install puts the stubs beside it")
    stubs = home / "deskwand-stubs"
    assert stubs.is_dir(), f"pip install left no {stubs.name}/ beside {Path(deskwand.__file__).name}"
    assert {p.name: p.read_text(encoding="utf-8") for p in stubs.glob("*.pyi")} == {
        p.name: p.read_text(encoding="utf-8") for p in COMMITTED.glob("*.pyi")
    }


@pytest.mark.parametrize(
    "params, declared, missing",
    [
        pytest.param("(x, y: int)", "int", "x", id="unannotated-parameter"),
        pytest.param("(x: int)", None, "<return>", id="no-result-type"),
        pytest.param("(*args)", "None", "args", id="unannotated-varargs"),
    ],
)
def test_generator_refuses_to_leave_a_name_untyped(params, declared, missing):
    with pytest.raises(gen.StubError, match=re.escape(f"nowhere.f: no stub type for {missing}")):
        gen._def_lines("f", "nowhere.f", params, declared, None, "", is_method=False, prefer_table=False)


@pytest.mark.parametrize("dropped", ["Win32", "Circle"])
def test_generator_refuses_a_class_without_a_sample_instance(monkeypatch, tmp_path, capsys, dropped):
    # Without an instance the fields its constructor sets would silently be missing from the stub.
    real = gen.sample_instances

    def without(*args, **kwargs):
        return {name: value for name, value in real(*args, **kwargs).items() if name != dropped}

    monkeypatch.setattr(gen, "sample_instances", without)
    assert gen.main(["--check", "--out", str(tmp_path)]) != 0
    assert f"{dropped}: no sample instance" in capsys.readouterr().err


def _mypy(tmp_path, source_file):
    """Runs mypy --strict on one file with the committed stubs as the deskwand package."""
    pytest.importorskip("mypy", reason="mypy is not installed (pip install .[test] brings it)")
    shutil.copytree(COMMITTED, tmp_path / "stubs" / "deskwand")
    env = dict(os.environ, MYPYPATH=str(tmp_path / "stubs"))
    proc = subprocess.run(
        [
            sys.executable,
            "-m",
            "mypy",
            "--strict",
            "--no-error-summary",
            "--hide-error-context",
            "--cache-dir",
            str(tmp_path / "cache"),
            str(source_file),
        ],
        cwd=ROOT,
        env=env,
        capture_output=True,
        text=True,
        timeout=600,
    )
    return proc


def test_typed_usage_example_passes_mypy_strict(tmp_path):
    proc = _mypy(tmp_path, ROOT / "examples" / "typed_usage.py")
    assert proc.returncode == 0, proc.stdout + proc.stderr


# Each line is a mistake the stubs must let mypy catch; the id says which annotation catches it.
MISUSES = [
    pytest.param('win.click(1, 2, button="middle")', id="click-button-literal"),
    pytest.param('win.click_by_bbox((0, 0, 9, 9), pos="centre")', id="bbox-anchor-literal"),
    pytest.param("deskwand.Overlay(True)", id="overlay-options-keyword-only"),
    pytest.param("deskwand.get_overlay().add_rect(1, 2, 3)", id="add-rect-needs-four-corners"),
    pytest.param("deskwand.SetClipboardText(5)", id="clipboard-text-is-str"),
    pytest.param("text: str = win.capture((0, 0, 1, 1))", id="capture-returns-image"),
    pytest.param("flag: str = deskwand.IsElementInWindow(object(), object())", id="geometry-result-bool"),
    pytest.param("code: str = deskwand.Keys.VK_RETURN", id="key-codes-are-int"),
    pytest.param("name: int = deskwand.GlobalKeyNames[0]", id="key-names-are-str"),
    pytest.param('desk.create_window(show="iconic")', id="simulated-show-literal"),
    pytest.param('deskwand.win32api.MAKELONG("1", 2)', id="platform-module-typed"),
    pytest.param('deskwand.SetClipboardTxt("a")', id="misspelled-name"),
]


@pytest.fixture(scope="module")
def misuse_report(tmp_path_factory):
    """mypy's messages for a file holding every misuse, one per line, after a few lines of set-up."""
    tmp_path = tmp_path_factory.mktemp("misuse")
    prelude = ["import deskwand", "from deskwand import simulated as desk", "win = deskwand.Win32(1)"]
    lines = prelude + [p.values[0] for p in MISUSES]
    source = tmp_path / "misuse.py"
    source.write_text("\n".join(lines) + "\n", encoding="utf-8")
    proc = _mypy(tmp_path, source)
    return len(prelude), proc.stdout + proc.stderr


@pytest.mark.parametrize("statement", MISUSES)
def test_stubs_let_mypy_catch(misuse_report, statement):
    first, report = misuse_report
    index = next(i for i, p in enumerate(MISUSES) if p.values[0] == statement)
    line = first + index + 1
    assert re.search(rf"misuse\.py:{line}: error:", report), f"line {line} ({statement}) passed mypy:\n{report}"
    assert not re.search(rf"misuse\.py:[1-{first}]: error:", report), report


def test_typed_usage_example_runs_where_output_is_not_utf8():
    # The install check of docs/installation.md: a Windows console's code page lacks the emoji
    # the example prints.
    env = dict(os.environ, PYTHONIOENCODING="cp1252", PYTHONPATH=os.pathsep.join(sys.path))
    env.pop("DISPLAY", None)
    done = subprocess.run(
        [sys.executable, str(ROOT / "examples" / "typed_usage.py")], env=env, capture_output=True, timeout=120
    )
    assert done.returncode == 0, done.stderr.decode("cp1252", "replace")
    assert b"\\U0001f642" in done.stdout  # the emoji typed into the simulated window, escaped
