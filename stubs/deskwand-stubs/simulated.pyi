# Type stubs of the deskwand extension, written by scripts/gen_stubs.py from the built module. Do not edit.
from typing import Any, ClassVar, Literal, Optional, Sequence, overload

def reset() -> None:
    """Fresh desktop: one 1920x1080 monitor at (0, 0), not DPI aware, no windows, cursor at (0, 0), all keys up, clipboard empty and free, no live DCs or bitmaps, empty record, no injected failures, no element trees."""
def set_monitors(monitors: Sequence[tuple[int, int, int, int]]) -> None:
    """Replace the monitors with [(left, top, width, height), ...]; the first is the primary and sits at (0, 0)."""
def monitors() -> list[tuple[int, int, int, int]]:
    """The monitors as [(left, top, width, height), ...], primary first."""
def is_dpi_aware() -> bool:
    """Whether SetProcessDPIAware has been called since reset()."""
def create_window(rect: tuple[int, int, int, int] = (100, 100, 900, 700), *, client_offset: tuple[int, int] = (8, 31), parent: int = 0, topmost: bool = False, show: Literal['normal', 'minimized', 'maximized', 'hidden'] = 'normal', exstyle: int = 0, color: tuple[int, int, int] = (255, 255, 255), text: str = '', class_name: str = 'SimulatedWindow', process_id: Optional[int] = None) -> int:
    """Create a window and return its handle. rect is (left, top, right, bottom) in screen coordinates (child windows too); the client area starts at the rect's top-left corner plus client_offset. A top-level window goes to the front of its band of the z-order (topmost windows stay in front of the others). show is 'normal', 'minimized', 'maximized' or 'hidden'; color fills the picture PrintWindow draws; text is the window text (a top-level window's title). class_name is the window class; process_id the owning process (None: this process, whose windows answer title reads by message; other processes' titles are read without one). Child windows enumerate in creation order."""
def destroy_window(hwnd: int) -> None:
    """Destroy a window and its child windows."""
def window_info(hwnd: int) -> dict[str, Any]:
    """A dict: rect (l, t, r, b), client_origin (x, y) on the screen, parent, topmost, show, exstyle (WS_EX_TOPMOST included when topmost), text, class_name and process_id."""
def z_order() -> list[int]:
    """Top-level window handles, front to back."""
def set_pixels(hwnd: int, pixels: tuple[int, int, int] | bytes) -> None:
    """Set what PrintWindow draws for the window: an (r, g, b) colour, or window-rect sized BGRX bytes, rows top to bottom."""
def set_message_delay(hwnd: int, seconds: float) -> None:
    """The window takes this long to handle each sent message (and to paint itself for PrintWindow): SendMessage blocks that long (one message at a time per window, in the order sent); PostMessage does not."""
def set_mouse_handler(hwnd: int, handler: str) -> None:
    """How the window's procedure treats mouse buttons: 'plain' (the default), 'drag' (a button-down handler tracks the mouse until a posted button-up), 'menu' (as 'drag', then a context menu's modal loop until Escape is posted), 'dialog' (a button-up handler opens a modal loop until Escape is posted), 'navigate' (WM_LBUTTONDBLCLK destroys the window when its handler returns, as a list that opens what was double-clicked)."""
def set_closing_key(hwnd: int, vk: int) -> None:
    """Make the window a dialog that one key closes (13 Enter, 27 Escape): it is destroyed when it takes that key's posted key-down; 0 takes it back."""
def move_to_calling_thread(hwnd: int) -> None:
    """Make the calling thread the window's thread (children included): a window the script's own thread created, which only that thread's message loop serves."""
def leave_killed_delivery(hwnd: int, keys: list[int], mutex: str) -> None:
    """Leave what a caller killed in the middle of a key combination leaves: the keys marked down in the keyboard state of the window's thread, and the named mutex abandoned."""
def window_thread(hwnd: int) -> int:
    """The id of the window's thread, as GetWindowThreadProcessId answers."""
def mutex_owned(name: str) -> bool:
    """Whether the named mutex is owned now."""
def mouse_loop(hwnd: int) -> str | None:
    """Where the window's mouse handler is: None (no loop), 'tracking' (waiting for the button-up) or 'modal' (a menu or message box is open)."""
def end_window_thread(hwnd: int) -> None:
    """The window's thread ends: the window and its children are destroyed, and messages sent or posted to them afterwards fail with error 5 (access denied), as Wine answers them, instead of 1400."""
def window_text(hwnd: int) -> str:
    """The window's text, as typed into it by WM_CHAR (a posted key-down is translated as its thread's keyboard state says), pasted with Ctrl+V or set with WM_SETTEXT."""
def messages_taken(hwnd: int) -> list[tuple[int, int, int]]:
    """The messages the window's handler ran, oldest first, as (message, wParam, lParam): sent ones when its thread took them (in the order they were sent), posted ones when its queue or mouse loop took them."""
def set_menu(hwnd: int, items: list[object], *, readable: bool = True) -> None:
    "Give the window a menu bar: a list of items, each None (a separator) or (text, id or a list of items[, flags]), text with its & marks and accelerator ('Save &As...\\tCtrl+S'), flags 'disabled' and/or 'checked'. readable=False makes every read of its menus fail with 1401 (ERROR_INVALID_MENU_HANDLE), as Wine's reads of another process's menus do; the menu still answers its keys: WM_SYSCOMMAND SC_KEYMENU with a character opens the bar's menu of that mnemonic, characters choose items, Escape closes; Alt+letter, Alt alone and F10, posted as system keys, reach it that way as through the default window procedure. An empty list removes the menu."
def menu_commands(hwnd: int) -> list[int]:
    """The command ids the window took from its menu (WM_COMMAND sent, posted, or chosen by keys), in order."""
def set_console(hwnd: int, clients: list[int]) -> None:
    """Make the window a console's window (as the console host's "ConsoleWindowClass" window is), with the ids of the processes attached to that console; its input buffer starts empty."""
def console_input(hwnd: int) -> str:
    "The characters of the key-down events written into the console's input buffer (Enter as '\\r')."
def set_own_console(hwnd: int) -> None:
    """Attach this process to the console of that window (0: no console): AttachConsole then fails with 5 until FreeConsole."""
def own_console() -> int:
    """The console window this process is attached to, 0 for none."""
def menu_open(hwnd: int) -> bool:
    """Whether a menu of the window is open, its keyboard loop taking keys."""
def cursor() -> tuple[int, int]:
    """The cursor position (x, y)."""
def key_down(vk: int) -> bool:
    """Whether the virtual key (mouse buttons included) is down."""
def keys_down() -> list[int]:
    """The virtual-key codes that are down, in ascending order."""
def thread_keys_down(hwnd: int) -> list[int]:
    """The virtual-key codes down in the keyboard state of the window's thread (what GetKeyState reads there)."""
def foreground() -> int:
    """The window whose thread takes keyboard input: the front-most visible top-level window that is not click-through, or 0."""
def clipboard_text() -> Optional[str]:
    """The clipboard's CF_UNICODETEXT text, or None when empty."""
def set_clipboard_text(text: str) -> None:
    """Put a text on the clipboard, as another program would."""
def hold_clipboard(held: bool) -> None:
    """While held, another owner keeps the clipboard open and OpenClipboard fails (returns 0, last error 5)."""
def live_dcs() -> int:
    """Device contexts obtained and not yet released or deleted."""
def live_bitmaps() -> int:
    """Bitmaps created and not yet deleted."""
def live_memory_blocks() -> int:
    """Global memory blocks allocated and neither freed nor handed to the clipboard."""
def calls(*args: str) -> list[tuple[Any, ...]]:
    """Recorded calls in order as (name, *args) tuples, only those named if names are given."""
def events() -> list[tuple[float, str, tuple[Any, ...]]]:
    """Recorded calls in order as (timestamp, name, args) with timestamps on the clock of time.monotonic()."""
def clear_events() -> None:
    """Forget the recorded calls."""
def fail_next(name: str, error: int = 5, count: int = 1) -> None:
    """The next count calls of the named Windows function fail as on Windows: failure value and last error `error`; the Python-facing calls raise where the host's Windows modules raise."""
def use() -> None:
    """Send the module's Windows calls to the simulated desktop."""
def backend() -> str:
    """The active backend: 'simulated' or 'native'."""
def add_element(parent: int, *, control_type: str = 'Pane', name: str = '', automation_id: str = '', class_name: str = '', rect: tuple[int, int, int, int] = (0, 0, 0, 0), enabled: bool = True, offscreen: bool = False, patterns: Optional[Sequence[str]] = None, value: str = '', toggle_state: int = 0, selected: bool = False, expanded: bool = False, scroll_step: int = 40) -> int:
    """Add a UI Automation element under a window (parent: its handle) or under an element (parent: its id), after the children already there, and return its id. rect is (left, top, right, bottom) in screen pixels. patterns names the control patterns it has (invoke, value, toggle, selection_item, expand_collapse, scroll_item, scroll); None gives those of its control type. value, toggle_state, selected and expanded are the patterns' states; scroll_step is how far one small scroll moves a scrolling element's content."""
def set_element(element: int, **changes: Any) -> None:
    """Change an element: any keyword of add_element, the others kept (the application changing its UI)."""
def remove_element(element: int) -> None:
    """Remove an element and its descendants: Element objects for them become gone."""
def element_info(element: int) -> dict[str, object]:
    """A dict of the element: name, control_type, class_name, automation_id, rect, enabled, offscreen, patterns, value, toggle_state, selected, expanded, scroll_step, window, parent and children (ids)."""
def set_focus(element: int) -> None:
    """Put the keyboard focus on an element or a window's element (0: the frontmost window's, the default)."""
def set_element_delay(hwnd: int, seconds: float) -> None:
    """Every UI Automation request to the elements of this top-level window takes this long (a slow application); a request gives up with a TimeoutError once its own time limit (DESKWAND_ELEMENT_TIMEOUT, 5 s) has passed."""
def kill_element_provider(hwnd: int) -> None:
    """The application of this top-level window is killed: its windows are destroyed, and its elements answer as a real UI Automation core answers for a dead provider: requests fail with RPC_S_SERVER_UNAVAILABLE (0x800706BA), parent requests give no parent and a property read now gives an empty value."""
def element_requests() -> int:
    """UI Automation requests made to the simulated desktop since reset(): one per parent or property read and per pattern call; a search makes one, and a second for its matches when it has any."""
def element_provider_calls() -> int:
    """Calls the simulated applications served since reset(), as a UI Automation core that asks for each property of each element serves them: one to reach each element a request returns, one per property fetched (the pattern set: one per pattern), one per pattern call."""
