"""input() into Wine's console (cmd in a console window of its own): the text reaches its input buffer and runs."""

import subprocess

import pytest

import deskwand
from native_helpers import under_wine
from wine_apps import wait_for

ROUNDS = 3
CONSOLE_CLASS = "WineConsoleClass" if under_wine() else "ConsoleWindowClass"


@pytest.fixture
def cmd_console(tmp_path):
    process = subprocess.Popen(["cmd.exe"], cwd=tmp_path, creationflags=subprocess.CREATE_NEW_CONSOLE)
    try:
        # Under Wine the console's window belongs to its console host, not to cmd.
        window = deskwand.wait_window(class_name=CONSOLE_CLASS, timeout=60)
        yield window, tmp_path
    finally:
        process.kill()
        process.wait(timeout=10)


def test_typed_commands_run_in_cmds_console(cmd_console):
    window, folder = cmd_console
    for n in range(ROUNDS):
        window.input(f"echo done {n} > f{n}.txt\n", delay=0)
    for n in range(ROUNDS):
        target = folder / f"f{n}.txt"
        wait_for(lambda: target.exists() and target.read_bytes().strip(), timeout=20, what=f"f{n}.txt")
        assert target.read_text().strip() == f"done {n}"
