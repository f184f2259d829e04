"""input() into a console window: the text goes into the console's input buffer, on the simulated desktop."""

import subprocess
import types

import pytest

import deskwand

HOST_PID, CMD_PID = 500, 501


@pytest.fixture
def console(desk):
    """A console window that belongs to its console host (as under Wine), with cmd attached to the console."""
    hwnd = desk.create_window(text="cmd.exe", class_name="WineConsoleClass", process_id=HOST_PID)
    desk.create_window(text="other", process_id=CMD_PID + 1)  # a process without that console
    desk.set_console(hwnd, [CMD_PID])
    return hwnd


def attach_record(desk):
    return [c for c in desk.calls() if c[0] in ("AttachConsole", "FreeConsole", "WriteConsoleInputW", "CloseHandle")]


@pytest.mark.parametrize("class_name", ["WineConsoleClass", "ConsoleWindowClass"])
def test_input_goes_into_the_console_input_buffer_and_detaches(desk, class_name):
    hwnd = desk.create_window(class_name=class_name, process_id=HOST_PID)
    desk.set_console(hwnd, [CMD_PID])
    deskwand.Win32(hwnd).input("echo done > f.txt\n", delay=0)
    assert desk.console_input(hwnd) == "echo done > f.txt\r"
    assert desk.own_console() == 0
    assert desk.calls("SendMessage", "SendMessageTimeout", "PostMessage") == []  # no character messages
    record = attach_record(desk)
    assert record[0] == ("AttachConsole", HOST_PID)  # the window's owner first; it has no console
    assert record[-3:] == [record[-3], ("CloseHandle", record[-3][1]), ("FreeConsole",)]
    assert ("AttachConsole", CMD_PID) in record


def test_text_beyond_the_basic_plane_arrives_whole(desk, console):
    deskwand.Win32(console).input("é 𝄞", delay=0)
    assert desk.console_input(console) == "é 𝄞"


def test_the_console_of_this_process_is_written_without_attaching(desk, console):
    desk.set_own_console(console)
    deskwand.Win32(console).input("dir\n", delay=0)
    assert desk.console_input(console) == "dir\r"
    assert desk.own_console() == console
    assert desk.calls("AttachConsole", "FreeConsole") == []


@pytest.mark.parametrize("fails", ["CreateFileW", "WriteConsoleInputW"])
def test_a_failing_write_raises_and_still_detaches(desk, console, fails):
    desk.fail_next(fails, 5)
    with pytest.raises(deskwand.error) as raised:
        deskwand.Win32(console).input("dir\n", delay=0)
    assert (raised.value.winerror, raised.value.funcname) == (5, fails)
    assert desk.own_console() == 0
    assert desk.console_input(console) == ""


def test_a_console_no_process_shares_is_an_error(desk):
    hwnd = desk.create_window(class_name="ConsoleWindowClass", process_id=HOST_PID)
    desk.set_console(hwnd, [])
    with pytest.raises(deskwand.error) as raised:
        deskwand.Win32(hwnd).input("dir\n", delay=0)
    assert raised.value.funcname == "AttachConsole"
    assert desk.own_console() == 0


@pytest.fixture
def own_other_console(desk, console):
    mine = desk.create_window(class_name="ConsoleWindowClass")
    desk.set_console(mine, [])
    desk.set_own_console(mine)
    return mine


def test_with_a_console_of_its_own_a_helper_process_types(desk, console, own_other_console, monkeypatch):
    runs = []

    def run(command, **options):
        runs.append((command, options))
        return types.SimpleNamespace(returncode=0, stderr=b"")

    monkeypatch.setattr(subprocess, "run", run)
    deskwand.Win32(console).input("dir 𝄞\n", delay=0)
    ((command, options),) = runs
    assert command[-1] == str(console)
    assert options["input"] == "dir 𝄞\n".encode("utf-8", "surrogatepass")
    assert options["env"]["DESKWAND_CONSOLE_HELPER"] == "1"
    assert options["timeout"] > 0
    assert desk.own_console() == own_other_console  # never taken off its own console


def test_a_failing_helper_is_an_error_with_its_last_line(desk, console, own_other_console, monkeypatch):
    failed = types.SimpleNamespace(returncode=1, stderr=b"Traceback...\nOSError: it broke\n")
    monkeypatch.setattr(subprocess, "run", lambda command, **options: failed)
    with pytest.raises(RuntimeError, match="OSError: it broke"):
        deskwand.Win32(console).input("dir\n", delay=0)


def test_the_helper_itself_never_starts_another(desk, console, own_other_console, monkeypatch):
    monkeypatch.setenv("DESKWAND_CONSOLE_HELPER", "1")
    monkeypatch.setattr(subprocess, "run", lambda command, **options: pytest.fail("a second helper"))
    with pytest.raises(deskwand.error) as raised:
        deskwand.Win32(console).input("dir\n", delay=0)
    assert raised.value.winerror == 5
