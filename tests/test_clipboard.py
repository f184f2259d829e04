"""SetClipboardText: Unicode text onto the clipboard, False while another owner holds it."""

import pytest

import deskwand

CLIPBOARD_CALLS = ("OpenClipboard", "EmptyClipboard", "SetClipboardData", "CloseClipboard")


def clipboard_calls(desk):
    return desk.calls(*CLIPBOARD_CALLS)


@pytest.mark.parametrize(
    "text, stored",
    [
        pytest.param("", "", id="empty"),
        pytest.param("abc", "abc", id="ascii"),
        pytest.param("\u00e9\u4e2d", "\u00e9\u4e2d", id="bmp"),
        pytest.param("a\x00b", "a", id="stops-at-zero"),
        pytest.param("\U0001f600", "\U0001f600", id="astral-only"),
        pytest.param("x\U0001f600y\U0001f601", "x\U0001f600y\U0001f601", id="astral-arrives-whole"),
    ],
)
def test_text_reaches_clipboard(desk, text, stored):
    desk.set_clipboard_text("previous")
    assert deskwand.SetClipboardText(text) is True
    assert desk.clipboard_text() == stored
    assert clipboard_calls(desk) == [
        ("OpenClipboard", 0),
        ("EmptyClipboard",),
        ("SetClipboardData", 13, stored),
        ("CloseClipboard",),
    ]


def test_held_clipboard_returns_false_and_keeps_contents(desk):
    desk.set_clipboard_text("keep")
    desk.hold_clipboard(True)
    assert deskwand.SetClipboardText("new") is False
    assert desk.clipboard_text() == "keep"
    assert clipboard_calls(desk) == [("OpenClipboard", 0)]
    desk.hold_clipboard(False)
    assert deskwand.SetClipboardText("new") is True
    assert desk.clipboard_text() == "new"


@pytest.mark.parametrize(
    "text, message",
    [
        pytest.param(5, "object of type 'int' has no len()", id="no-length"),
        pytest.param(None, "object of type 'NoneType' has no len()", id="none"),
        pytest.param(["a"], "must be str", id="sequence"),
        pytest.param(b"ab", "must be str", id="bytes"),
    ],
)
def test_non_text_raises_type_error_without_touching_clipboard(desk, text, message):
    desk.set_clipboard_text("keep")
    with pytest.raises(TypeError, match=message):
        deskwand.SetClipboardText(text)
    assert desk.clipboard_text() == "keep"
    assert clipboard_calls(desk) == []


def test_failed_allocation_raises_and_closes_clipboard(desk):
    desk.fail_next("GlobalAlloc", error=8)
    with pytest.raises(deskwand.error) as raised:
        deskwand.SetClipboardText("lost")
    assert raised.value.winerror == 8
    assert clipboard_calls(desk)[-1] == ("CloseClipboard",)
    assert deskwand.SetClipboardText("next") is True
    assert desk.clipboard_text() == "next"


@pytest.mark.parametrize(
    "failing, calls",
    [
        pytest.param("EmptyClipboard", ["OpenClipboard", "EmptyClipboard", "CloseClipboard"], id="empty-fails"),
        pytest.param(
            "SetClipboardData",
            ["OpenClipboard", "EmptyClipboard", "SetClipboardData", "CloseClipboard"],
            id="set-data-fails",
        ),
    ],
)
def test_failure_on_the_way_is_reported_as_false(desk, failing, calls):
    desk.set_clipboard_text("old")
    desk.fail_next(failing, error=1418)
    assert deskwand.SetClipboardText("x") is False
    assert [c[0] for c in clipboard_calls(desk)] == calls
    # The block the clipboard refused is still ours, and is freed; nothing stays open.
    assert desk.live_memory_blocks() == 0
    assert deskwand.SetClipboardText("next") is True
    assert desk.clipboard_text() == "next"


def test_failed_empty_leaves_the_old_text(desk):
    desk.set_clipboard_text("old")
    desk.fail_next("EmptyClipboard")
    assert deskwand.SetClipboardText("new") is False
    assert desk.clipboard_text() == "old"


@pytest.mark.parametrize("failing", ["GlobalLock", "SetClipboardData", None])
def test_no_memory_block_is_left_behind(desk, failing):
    if failing:
        desk.fail_next(failing, error=8)
    try:
        deskwand.SetClipboardText("block")
    except deskwand.error:
        pass
    assert desk.live_memory_blocks() == 0
