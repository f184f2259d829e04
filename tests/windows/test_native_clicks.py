"""Message clicks into handlers that wait for more input, and the bounded waits, against real windows.

Each mechanism that made a sent click wait for ever has a target of its own in another process
(target_window.py --behaviour), so that a failure names its cause; regedit shows them in a real
application (its tree view tracks the mouse in the button-down handler, its list view opens a
context menu from there).
"""

import ctypes
import threading
import time
from ctypes import wintypes

import pytest

import deskwand
from native_helpers import held_keys
from wine_apps import wait_for, wine_app

WM_KEYDOWN, WM_COMMAND, VK_ESCAPE, IDOK = 0x0100, 0x0111, 0x1B, 1
CALL_TIMEOUT = 60  # far beyond the module's bound: only a call that does not return hits it

user32 = ctypes.WinDLL("user32", use_last_error=True)
user32.ClientToScreen.argtypes = [wintypes.HWND, ctypes.POINTER(wintypes.POINT)]
user32.SendMessageW.restype = ctypes.c_ssize_t
user32.SendMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, ctypes.c_ssize_t]


@pytest.fixture(autouse=True)
def cursor_parked():
    """The real cursor away from every target: a window that appears under it gets WM_MOUSEMOVE, which
    DragDetect would take for a drag. It is put back afterwards, for the tests that follow."""
    before = deskwand.win32api.GetCursorPos()
    deskwand.win32api.SetCursorPos((1910, 1070))
    yield
    deskwand.win32api.SetCursorPos(before)


def returns(call):
    """Runs `call` on a worker thread and returns its outcome; a call that does not return fails the test."""
    outcome = {}

    def run():
        try:
            outcome["value"] = call()
        except BaseException as error:
            outcome["error"] = error

    worker = threading.Thread(target=run, name="clicking", daemon=True)
    worker.start()
    worker.join(CALL_TIMEOUT)
    if worker.is_alive():
        pytest.fail(f"the call did not return within {CALL_TIMEOUT} s")
    if "error" in outcome:
        raise outcome["error"]
    return outcome.get("value")


def screen_point(hwnd, x, y):
    point = wintypes.POINT(x, y)
    assert user32.ClientToScreen(hwnd, ctypes.byref(point))
    return point.x, point.y


def names(reports):
    return [r["msg"] for r in reports if r["msg"] != "WM_MOUSEMOVE"]


# ---------------------------------------------------------------- one mechanism per target


def close_menu(target):
    # The menu loop takes every key message of its thread: Escape posted to the window closes it.
    deskwand.win32api.PostMessage(target.hwnd, WM_KEYDOWN, VK_ESCAPE, 0)


def close_message_box(target):
    (box,) = deskwand.find_windows(class_name="#32770", process_id=target.pid)
    deskwand.win32api.PostMessage(box.hwnd, WM_COMMAND, IDOK, 0)


@pytest.mark.parametrize(
    "behaviour, button, opened, close, ended",
    [
        # The tracking loop takes the button-up out of the queue; a sent one it never sees.
        pytest.param("track", "left", None, None, {"msg": "tracked"}, id="mouse-tracking"),
        # So does DragDetect, on Windows; Wine's returns at once for a message click (the thread's key
        # state has the button up), so under Wine this shows only that the click goes through.
        pytest.param("dragdetect", "left", None, None, {"msg": "dragdetect", "result": False}, id="drag-detect"),
        pytest.param("popup", "right", "#32768", close_menu, {"msg": "menu-closed", "command": 0}, id="popup-menu"),
        pytest.param(
            "messagebox",
            "left",
            "#32770",
            close_message_box,
            {"msg": "messagebox-closed", "answer": IDOK},
            id="message-box",
        ),
    ],
)
def test_a_message_click_returns_from_a_handler_that_waits(foreign_window, behaviour, button, opened, close, ended):
    target = foreign_window(behaviour=behaviour)
    returns(lambda: deskwand.Win32(target.hwnd).click(*target.client_to_screen(60, 40), button=button))
    if opened is not None:
        # Returned with the loop the click opened still running; the window's thread pumps in it.
        wait_for(lambda: deskwand.find_windows(class_name=opened, process_id=target.pid), what=f"a {opened} window")
        assert ended not in target.reports
        close(target)
    reports = target.wait_for(lambda r: ended in r)
    down = "WM_RBUTTONDOWN" if button == "right" else "WM_LBUTTONDOWN"
    assert names(reports)[0] == down


def test_a_double_click_goes_on_after_mouse_tracking(foreign_window):
    target = foreign_window(behaviour="track")
    returns(lambda: deskwand.Win32(target.hwnd).double_click(*target.client_to_screen(60, 40)))
    reports = target.wait_for(lambda r: len(names(r)) >= 4)
    # The first up went to the tracking loop; the rest is what a real double click brings.
    assert names(reports) == ["WM_LBUTTONDOWN", "tracked", "WM_LBUTTONDBLCLK", "WM_LBUTTONUP"]


# ---------------------------------------------------------------- hung windows

WAITING_CALLS = [
    pytest.param(lambda w, x, y: w.activate(), "WM_NULL", id="activate"),
    pytest.param(lambda w, x, y: w.click(x, y), "WM_LBUTTONDOWN", id="click"),
    pytest.param(lambda w, x, y: w.click(x, y, activate=True), "WM_NULL", id="click-activate"),
    pytest.param(lambda w, x, y: w.click(x, y, move=True), "WM_NULL", id="click-move"),
    pytest.param(lambda w, x, y: w.double_click(x, y, move=True), "WM_NULL", id="double-click-move"),
    pytest.param(lambda w, x, y: w.click_by_bbox((x, y, x + 10, y + 10), activate=True), "WM_NULL", id="click-by-bbox"),
    pytest.param(lambda w, x, y: w.scroll_wheel((x, y, x + 50, y + 50)), "WM_MOUSEWHEEL", id="wheel"),
    pytest.param(lambda w, x, y: w.input("typed", delay=0), "WM_CHAR", id="input"),
    pytest.param(lambda w, x, y: w.shortcut_paste(), "WM_NULL", id="preset"),
    pytest.param(lambda w, x, y: w.send_keys_shortcut("{CTRL}{A}"), "WM_NULL", id="combination"),
]


@pytest.fixture
def hung(foreign_window, monkeypatch):
    """A target whose thread has stopped (woken again after the test)."""
    target = foreign_window()
    target.hang(120_000)
    yield target
    target.wake()


@pytest.mark.parametrize("call, message", WAITING_CALLS)
def test_a_hung_window_ends_the_call_at_the_bound_with_an_error_naming_it(hung, monkeypatch, call, message):
    monkeypatch.setenv("DESKWAND_SEND_TIMEOUT", "1")
    cursor = deskwand.win32api.GetCursorPos()
    with pytest.raises(deskwand.error) as caught:
        returns(lambda: call(deskwand.Win32(hung.hwnd), *hung.client_to_screen(40, 40)))
    assert caught.value.winerror == 1460 and caught.value.funcname == "SendMessageTimeout"
    assert f"(window 0x{hung.hwnd:X}, {message})" in str(caught.value)
    assert deskwand.win32api.GetCursorPos() == cursor  # no real input after a failed activation


@pytest.mark.parametrize("call, message", [WAITING_CALLS[i] for i in (0, 1, 3)])
def test_another_thread_runs_while_a_call_waits_for_a_hung_window(hung, monkeypatch, call, message):
    monkeypatch.setenv("DESKWAND_SEND_TIMEOUT", "100")
    woken = threading.Event()

    def wake_it():
        # Python code, run while the call waits: it is what ends the wait, so the call can only
        # return if the GIL was free meanwhile (with it held, the call would reach its bound).
        time.sleep(0.5)
        hung.wake()
        woken.set()

    waker = threading.Thread(target=wake_it, daemon=True)
    waker.start()
    returns(lambda: call(deskwand.Win32(hung.hwnd), *hung.client_to_screen(40, 40)))
    assert woken.wait(10)
    waker.join(10)


# ---------------------------------------------------------------- the overlay's own frame


@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda w: w.activate(), id="activate"),
        pytest.param(lambda w: w.click(5, 5, activate=True), id="click-activate"),
    ],
)
def test_a_window_of_the_overlays_own_thread_does_not_deadlock(overlay, call):
    # The overlay's GUI thread needs the GIL for its Tk loop; the call waits for that thread.
    returns(lambda: call(deskwand.Win32(overlay._hwnd)))


# ---------------------------------------------------------------- regedit

TVM_GETNEXTITEM, TVM_GETITEMRECT, TVM_GETITEMSTATE = 0x110A, 0x1104, 0x1127
TVGN_ROOT, TVGN_NEXT, TVGN_CHILD, TVGN_CARET = 0x0, 0x1, 0x4, 0x9
TVIS_EXPANDED = 0x20


@pytest.fixture(scope="module")
def regedit():
    with wine_app("regedit.exe", class_name="RegEdit_RegEdit") as app:
        yield app


def tree_items(tree):
    """The handles of the tree's top-level keys (HKEY_CLASSES_ROOT, ...), under its root item."""
    send = deskwand.win32api.SendMessage
    item = send(tree.hwnd, TVM_GETNEXTITEM, TVGN_CHILD, send(tree.hwnd, TVM_GETNEXTITEM, TVGN_ROOT, 0))
    items = []
    while item:
        items.append(item)
        item = send(tree.hwnd, TVM_GETNEXTITEM, TVGN_NEXT, item)
    return items


def item_label_centre(tree, item, pid, message=None, wparam=1):
    """The screen point in the middle of an item's label. TVM_GETITEMRECT takes an address, so its
    RECT lives in the tree's own process. `item` goes into the RECT's first bytes on entry (the
    tree's item; for LVM_GETITEMRECT, `message` and the item's index as `wparam`, the part wanted)."""
    message = TVM_GETITEMRECT if message is None else message
    kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
    kernel32.OpenProcess.restype = wintypes.HANDLE
    kernel32.VirtualAllocEx.restype = ctypes.c_void_p
    kernel32.VirtualAllocEx.argtypes = [
        wintypes.HANDLE,
        ctypes.c_void_p,
        ctypes.c_size_t,
        wintypes.DWORD,
        wintypes.DWORD,
    ]
    kernel32.VirtualFreeEx.argtypes = [wintypes.HANDLE, ctypes.c_void_p, ctypes.c_size_t, wintypes.DWORD]
    kernel32.WriteProcessMemory.argtypes = [
        wintypes.HANDLE,
        ctypes.c_void_p,
        ctypes.c_void_p,
        ctypes.c_size_t,
        ctypes.c_void_p,
    ]
    kernel32.ReadProcessMemory.argtypes = kernel32.WriteProcessMemory.argtypes
    kernel32.CloseHandle.argtypes = [wintypes.HANDLE]
    process = kernel32.OpenProcess(0x0008 | 0x0010 | 0x0020, False, pid)  # VM_OPERATION, VM_READ, VM_WRITE
    assert process, ctypes.WinError(ctypes.get_last_error())
    try:
        remote = kernel32.VirtualAllocEx(process, None, 64, 0x3000, 0x04)  # commit+reserve, read-write
        assert remote, ctypes.WinError(ctypes.get_last_error())
        try:
            handle = ctypes.c_void_p(item)  # on entry the RECT's first bytes name the item
            assert kernel32.WriteProcessMemory(process, remote, ctypes.byref(handle), ctypes.sizeof(handle), None)
            assert user32.SendMessageW(tree.hwnd, message, wparam, remote)  # TVM_: 1, the label only
            rect = wintypes.RECT()
            assert kernel32.ReadProcessMemory(process, remote, ctypes.byref(rect), ctypes.sizeof(rect), None)
        finally:
            kernel32.VirtualFreeEx(process, remote, 0, 0x8000)  # MEM_RELEASE
    finally:
        kernel32.CloseHandle(process)
    return screen_point(tree.hwnd, (rect.left + rect.right) // 2, (rect.top + rect.bottom) // 2)


def test_regedit_a_message_click_on_a_tree_row_selects_it(regedit):
    tree = regedit.child("SysTreeView32")
    caret = lambda: deskwand.win32api.SendMessage(tree.hwnd, TVM_GETNEXTITEM, TVGN_CARET, 0)
    items = tree_items(tree)
    # The key after the selected one (the tree selects its root at start): another row each time.
    wanted = items[(items.index(caret()) + 1) % len(items)] if caret() in items else items[1]
    # The tree's button-down handler tracks the mouse until the button-up comes through the queue.
    returns(lambda: tree.click(*item_label_centre(tree, wanted, regedit.pid)))
    wait_for(lambda: caret() == wanted, what="the clicked row's selection")


def test_regedit_a_message_double_click_on_a_tree_row_expands_it(regedit):
    tree = regedit.child("SysTreeView32")
    item = tree_items(tree)[1]  # HKEY_CURRENT_USER: it has sub-keys
    expanded = lambda: bool(
        deskwand.win32api.SendMessage(tree.hwnd, TVM_GETITEMSTATE, item, TVIS_EXPANDED) & TVIS_EXPANDED
    )
    before = expanded()
    returns(lambda: tree.double_click(*item_label_centre(tree, item, regedit.pid)))
    wait_for(lambda: expanded() != before, what="the double-clicked row's expansion")


def test_regedit_a_right_click_on_the_list_returns_with_its_menu_open(regedit):
    listing = regedit.child("SysListView32")
    left, top, right, bottom = listing.rect()
    returns(lambda: listing.click(left + 60, top + 60, button="right"))
    wait_for(lambda: regedit.windows("#32768"), what="regedit's context menu")
    # The next keys reach the menu: Escape posted to the list closes it.
    deskwand.win32api.PostMessage(listing.hwnd, WM_KEYDOWN, VK_ESCAPE, 0)
    wait_for(lambda: not regedit.windows("#32768"), what="the menu's closing")


def test_a_hung_window_gets_no_key_and_nothing_is_held(hung, monkeypatch):
    # Keys posted to a hung window would be read after their modifiers were given back, as plain
    # letters: a combination asks the window first and posts nothing when it does not answer.
    monkeypatch.setenv("DESKWAND_SEND_TIMEOUT", "0.5")
    with pytest.raises(deskwand.error):
        deskwand.Win32(hung.hwnd).shortcut_select_all()
    assert held_keys() == []
    hung.wake()
    assert [r for r in hung.settle() if r.get("msg", "").startswith("WM_KEY")] == []


# ---------------------------------------------------------------- a window that goes, one busy with other senders


def test_a_double_click_whose_navigation_destroys_the_window_returns(foreign_window):
    # As a folder double-clicked in explorer's list: the list goes before the last button-up.
    target = foreign_window(behaviour="navigate")
    assert returns(lambda: deskwand.Win32(target.hwnd).double_click(*target.client_to_screen(60, 40))) is None
    reports = target.wait_for(lambda r: {"msg": "navigated"} in r)
    assert names(reports)[:4] == ["WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDBLCLK", "navigated"]


def test_a_click_to_a_window_that_is_gone_is_error_1400(foreign_window):
    target = foreign_window()
    hwnd, point = target.hwnd, target.client_to_screen(60, 40)
    target.close()  # its process ends: Wine answers 5 for a while for a window whose thread ended
    for call in (lambda w: w.click(*point), lambda w: w.double_click(*point)):
        with pytest.raises(deskwand.error) as caught:
            returns(lambda: call(deskwand.Win32(hwnd)))
        assert caught.value.winerror == 1400, caught.value


BUSY_CLICK_SECONDS = 4.0  # tests/stress/target_stress.py --clicks-only --busy-ms 150 runs it for longer


def test_clicks_from_eight_threads_into_a_busy_window_of_another_process_arrive_whole(foreign_window):
    # The target's thread stops for 150 ms every half second (busy with other work), so the
    # clicks queue up behind each other and behind it, longer than any settling time: every
    # click must arrive whole, its down then its up, none lost or doubled.
    target = foreign_window()
    made, errors = [0] * 8, []
    points = [target.client_to_screen(20 + 3 * i, 40) for i in range(8)]
    stop = threading.Event()

    def clicker(index):
        try:
            while not stop.is_set():
                deskwand.Win32(target.hwnd).click(*points[index])
                made[index] += 1
        except BaseException as error:  # reported by the test's thread
            errors.append(error)

    def keep_busy():
        while not stop.wait(0.5):
            deskwand.win32api.PostMessage(target.hwnd, 0x8000, 150, 0)  # WM_APP: the thread stops 150 ms

    threads = [threading.Thread(target=clicker, args=(i,), daemon=True) for i in range(8)]
    threads.append(threading.Thread(target=keep_busy, daemon=True))
    for thread in threads:
        thread.start()
    time.sleep(BUSY_CLICK_SECONDS)
    stop.set()
    for thread in threads:
        thread.join(CALL_TIMEOUT)
    assert errors == [] and not any(t.is_alive() for t in threads)
    target.wait_for(lambda r: len([m for m in r if m["msg"] == "WM_LBUTTONUP"]) >= sum(made))
    reports = target.settle(0.5)  # a doubled message would come now
    for index in range(8):
        x = 20 + 3 * index
        mine = [r["msg"] for r in reports if r["msg"] in ("WM_LBUTTONDOWN", "WM_LBUTTONUP") and r["x"] == x]
        assert mine == ["WM_LBUTTONDOWN", "WM_LBUTTONUP"] * made[index], f"thread {index}, {made[index]} clicks"
    print(f"{sum(made)} clicks from 8 threads in {BUSY_CLICK_SECONDS} s, every one whole")


# ---------------------------------------------------------------- Wine's file explorer

LVM_GETITEMCOUNT, LVM_GETITEMRECT, LVIR_LABEL = 0x1004, 0x100E, 2


def listing_of_one(explorer):
    """The explorer's list view once it shows exactly one item (the next folder), else None."""
    lists = explorer.window.children(class_name="SysListView32")
    if lists and deskwand.win32api.SendMessage(lists[0].hwnd, LVM_GETITEMCOUNT, 0, 0) == 1:
        return lists[0]
    return None


def test_explorer_a_message_double_click_on_a_folder_navigates_and_returns(tmp_path):
    # Each double click opens the folder it names: the list goes away before the last button-up,
    # and the call returns normally, the input having been delivered.
    (tmp_path / "one" / "two" / "three").mkdir(parents=True)
    with wine_app(["explorer.exe", str(tmp_path)], class_name="ExplorerWClass") as explorer:
        for name in ("one", "two", "three"):
            items = wait_for(lambda: listing_of_one(explorer), what=f"the listing that shows {name!r}")
            point = item_label_centre(items, LVIR_LABEL, explorer.pid, LVM_GETITEMRECT, 0)
            assert returns(lambda: items.double_click(*point)) is None
            wait_for(lambda: explorer.window.title() == name, what=f"the window showing {name!r}")
