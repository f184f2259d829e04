"""Recorded keyboard calls and pauses merged into one ordered list, for exact sequence checks."""
import types

import pytest

import deskwand

KEYBOARD_CALLS = ("keybd_event", "PostMessage", "SendMessage",
                  "OpenClipboard", "EmptyClipboard", "SetClipboardData", "CloseClipboard")


class Timeline:
    """Replaces deskwand.time.sleep; each pause is placed after the calls recorded before it."""

    def __init__(self, desk):
        self.desk = desk
        self.marks = []
        self.on_sleep = None

    def sleep(self, seconds):
        self.marks.append((len(self.desk.calls(*KEYBOARD_CALLS)), seconds))
        if self.on_sleep is not None:
            self.on_sleep(seconds)

    def merged(self):
        calls = self.desk.calls(*KEYBOARD_CALLS)
        out, start = [], 0
        for count, seconds in self.marks:
            out.extend(calls[start:count])
            out.append(("sleep", seconds))
            start = count
        out.extend(calls[start:])
        return out

    def pauses(self):
        return [seconds for _, seconds in self.marks]


@pytest.fixture
def timeline(desk, monkeypatch):
    recorder = Timeline(desk)
    fake_time = types.SimpleNamespace(sleep=recorder.sleep)
    monkeypatch.setattr(deskwand, "time", fake_time)
    return recorder


def down(vk):
    return ("keybd_event", vk, 0, 0, 0)


def up(vk):
    return ("keybd_event", vk, 0, 2, 0)


def pause(seconds):
    return ("sleep", seconds)
