"""Static checks of the cross-built Windows wheels in dist/: tags, metadata, RECORD, what the .pyd imports.

Run on Linux with the host's pytest and no conftest (the suite's conftest imports the module):
    python -m pytest --noconftest tests/windows_build
DESKWAND_WINDOWS_WHEELS names the folder (default dist/); every version must have its wheel.
"""

import base64
import csv
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

try:
    import tomllib
except ModuleNotFoundError:  # Python 3.10
    import tomli as tomllib

ROOT = Path(__file__).resolve().parents[2]
WHEELS = Path(os.environ.get("DESKWAND_WINDOWS_WHEELS", ROOT / "dist"))
PROJECT = tomllib.loads((ROOT / "pyproject.toml").read_text(encoding="utf-8"))["project"]
OBJDUMP = shutil.which("x86_64-w64-mingw32-objdump")
VERSIONS = ["3.10", "3.11", "3.12", "3.13"]

# Windows' own DLLs the module may import; anything else (libstdc++, libgcc, winpthread) would
# have to ship beside it, and a Python DLL of another version would not load.
# ole32 and oleaut32: the COM runtime behind the UI Automation client (CoCreateInstance, VARIANT, BSTR).
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll"}
# Python API that hands over a C-runtime object (FILE*, a C file descriptor, errno). CPython uses
# the UCRT and the module msvcrt.dll: such an object would be read by the wrong runtime.
CRT_OBJECT_API = re.compile(
    r"^(PyRun_(Any|Simple|Interactive)\w*File\w*|PyRun_File\w*|PyRun_Interactive\w*|PyMarshal_\w*File\w*"
    r"|PyObject_Print|Py_FdIsInteractive|PyFile_FromFd|PyObject_AsFileDescriptor|PyErr_SetFromErrno\w*"
    r"|_?Py_[w]?fopen\w*|Py_UniversalNewlineFgets|PyOS_Readline)$"
)
# msvcrt.dll functions whose state CPython's runtime does not share: the environment (os.environ
# changes never reach msvcrt's copy) and the locale (setlocale would not change CPython's).
CRT_SHARED_STATE = {
    "getenv",
    "_wgetenv",
    "_putenv",
    "_wputenv",
    "putenv",
    "_environ",
    "_wenviron",
    "setlocale",
    "_wsetlocale",
    "_getenv_s",
    "getenv_s",
}


def wheel_path(version):
    tag = "cp" + version.replace(".", "")
    return WHEELS / f"{PROJECT['name']}-{PROJECT['version']}-{tag}-{tag}-win_amd64.whl"


def imports(pyd_bytes, tmp_path):
    """{dll name (lower case): [imported names]} as objdump reads the import table."""
    pyd = tmp_path / "module.pyd"
    pyd.write_bytes(pyd_bytes)
    text = subprocess.run([OBJDUMP, "-p", str(pyd)], capture_output=True, text=True, check=True, timeout=120).stdout
    assert "file format pei-x86-64" in text
    table, current = {}, None
    for line in text.splitlines():
        if m := re.match(r"\s*DLL Name: (\S+)", line):
            current = table.setdefault(m.group(1).lower(), [])
        elif current is not None and (m := re.match(r"\s+[0-9a-f]+\s+[0-9a-f]+\s+(\S+)$", line)):
            current.append(m.group(1))
        elif not line.strip() or line.startswith("The "):
            current = None
    return table


@pytest.fixture(params=VERSIONS)
def wheel(request):
    path = wheel_path(request.param)
    assert path.is_file(), f"no {path.name} in {WHEELS}: run bash scripts/windows-wheels"
    with zipfile.ZipFile(path) as z:
        yield request.param, path, {name: z.read(name) for name in z.namelist()}


def test_wheel_metadata_and_tags(wheel):
    version, path, files = wheel
    tag = "cp" + version.replace(".", "")
    info = f"{PROJECT['name']}-{PROJECT['version']}.dist-info"
    wheel_meta = files[f"{info}/WHEEL"].decode()
    assert f"Tag: {tag}-{tag}-win_amd64" in wheel_meta.splitlines()
    assert "Root-Is-Purelib: false" in wheel_meta.splitlines()
    metadata = files[f"{info}/METADATA"].decode().split("\n\n", 1)[0].splitlines()
    assert f"Name: {PROJECT['name']}" in metadata and f"Version: {PROJECT['version']}" in metadata
    assert [f"Requires-Dist: {d}" for d in PROJECT["dependencies"]] == [
        line for line in metadata if line.startswith("Requires-Dist:") and "extra ==" not in line
    ]
    assert f"{PROJECT['name']}.{tag}-win_amd64.pyd" in files
    stubs = {p.name: p.read_bytes() for p in (ROOT / "stubs" / "deskwand-stubs").glob("*.pyi")}
    assert {n.split("/", 1)[1]: d for n, d in files.items() if n.startswith("deskwand-stubs/")} == stubs


def test_record_lists_every_file_with_its_hash(wheel):
    _, _, files = wheel
    record_name = next(n for n in files if n.endswith(".dist-info/RECORD"))
    rows = list(csv.reader(io.StringIO(files[record_name].decode())))
    assert sorted(r[0] for r in rows) == sorted(files)
    for name, digest, size in rows:
        if name == record_name:
            assert (digest, size) == ("", "")
            continue
        expected = base64.urlsafe_b64encode(hashlib.sha256(files[name]).digest()).rstrip(b"=").decode()
        assert (digest, int(size)) == (f"sha256={expected}", len(files[name])), name


@pytest.mark.skipif(OBJDUMP is None, reason="needs x86_64-w64-mingw32-objdump (binutils-mingw-w64-x86-64)")
def test_module_imports_only_its_python_and_windows_dlls(wheel, tmp_path):
    version, _, files = wheel
    pyd = next(d for n, d in files.items() if n.endswith(".pyd"))
    table = imports(pyd, tmp_path)
    python_dll = f"python{version.replace('.', '')}.dll"
    assert set(table) - SYSTEM_DLLS == {python_dll}
    assert "PyModuleDef_Init" in table[python_dll] and "malloc" in table["msvcrt.dll"]  # the table was read
    assert [name for name in table[python_dll] if CRT_OBJECT_API.match(name)] == []
    assert sorted(set(table.get("msvcrt.dll", [])) & CRT_SHARED_STATE) == []
    assert (
        "PyInit_deskwand"
        in subprocess.run(
            [OBJDUMP, "-p", str(tmp_path / "module.pyd")], capture_output=True, text=True, check=True, timeout=120
        ).stdout
    )


def test_pip_installs_the_wheel_for_its_windows_cpython(wheel, tmp_path):
    # pip checks the tags against the target and the files against RECORD while installing.
    version, path, _ = wheel
    tag = "cp" + version.replace(".", "")
    target = tmp_path / "site-packages"
    done = subprocess.run(
        [
            sys.executable,
            "-m",
            "pip",
            "install",
            "-q",
            "--no-deps",
            "--no-index",
            "--target",
            str(target),
            "--platform",
            "win_amd64",
            "--python-version",
            version,
            "--implementation",
            "cp",
            "--abi",
            tag,
            "--only-binary=:all:",
            str(path),
        ],
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert done.returncode == 0, done.stderr
    assert (target / f"deskwand.{tag}-win_amd64.pyd").is_file()
    assert (target / "deskwand-stubs" / "__init__.pyi").is_file()
