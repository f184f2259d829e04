// The simulated desktop: a WinApi backend that keeps a desktop's state in memory and records every call.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/sim/sim_sent_queue.hpp"
#include "platform/win_api.hpp"

namespace deskwand::platform::sim {

class CallId;

struct Monitor {
    long left = 0;
    long top = 0;
    long width = 0;
    long height = 0;
};

// The virtual screen: the smallest rectangle holding every monitor (never empty: there is
// always a primary one).
Rect virtual_screen_of(const std::vector<Monitor> &monitors);

enum class ShowState { normal, minimized, maximized, hidden };

// How a window's procedure treats mouse buttons, for the mechanisms that make a sent click wait:
// plain: every message is handled at once.
// drag: a button-down handler tracks the mouse until the button-up arrives (as DragDetect and
//   the tracking of tree and list views do): it takes only a *posted* button-up of that button
//   (a sent one is dispatched inside its loop and never seen by it); meanwhile it answers sent
//   messages.
// menu: as drag, and once the button-up came the handler opens a context menu, a modal loop
//   that answers sent messages until Escape (a WM_KEYDOWN of VK_ESCAPE) is posted to the window.
// dialog: a button-up handler opens a modal loop (a message box) that ends the same way.
// navigate: a list whose double click opens what it shows, which destroys the list (its
// window and children) when its handler of WM_LBUTTONDBLCLK returns.
enum class MouseHandler { plain, drag, menu, dialog, navigate };
// Where a window's thread is: in no loop, tracking the mouse in a button-down handler, or in a modal loop.
enum class MouseLoop { none, tracking, modal };

struct Color {
    std::uint8_t red = 255;
    std::uint8_t green = 255;
    std::uint8_t blue = 255;
};

// What a test asks for when it creates a window. The rect is in screen coordinates for
// child windows too; the client origin is the rect's top-left corner plus client_offset.
struct WindowSpec {
    Rect rect{100, 100, 900, 700};
    Point client_offset{8, 31};
    Handle parent = 0;
    bool topmost = false;
    ShowState show = ShowState::normal;
    long exstyle = 0;
    Color color;
    std::u16string text;
    std::u16string class_name = u"SimulatedWindow";
    unsigned long process_id = 0;  // 0: the calling process
};

struct WindowInfo {
    Rect rect;
    Point client_origin;
    Handle parent = 0;
    bool topmost = false;
    ShowState show = ShowState::normal;
    long exstyle = 0;
    std::u16string text;
    std::u16string class_name;
    unsigned long process_id = 0;
};

// A menu as a test sets it up: an item with `popup` opens `items`; one without text, id or
// items is a separator.
struct MenuSpec {
    std::u16string text;  // with its & marks and accelerator text ("Save &As...\tCtrl+S")
    unsigned id = 0;
    bool disabled = false;
    bool checked = false;
    bool popup = false;
    std::vector<MenuSpec> items;
};

// One recorded call: when it happened (seconds on the steady clock, the clock of Python's
// time.monotonic), its Windows name and its arguments (numbers, or text for clipboard data).
using EventArg = std::variant<std::int64_t, std::u16string>;
struct Event {
    double time = 0;
    std::string name;
    std::vector<EventArg> args;
};

class SimDesktop final : public WinApi {
public:
    SimDesktop();
    ~SimDesktop() override;
    SimDesktop(const SimDesktop &) = delete;
    SimDesktop &operator=(const SimDesktop &) = delete;

    // ---- Set-up and inspection (the deskwand.simulated module). Throws std::invalid_argument
    // for unknown windows and impossible requests.
    void reset();
    void set_monitors(const std::vector<Monitor> &monitors);
    std::vector<Monitor> monitors() const;
    bool is_dpi_aware() const;

    Handle create_window(const WindowSpec &spec);
    void destroy_window(Handle hwnd);
    // The window's thread ends: its windows go, and messages sent or posted to their handles
    // fail with error 5 (access denied) rather than 1400, as Wine answers them.
    void end_window_thread(Handle hwnd);
    WindowInfo window_info(Handle hwnd) const;
    std::vector<Handle> z_order() const;
    void set_pixels(Handle hwnd, Color color);
    void set_pixels(Handle hwnd, const std::uint8_t *bgrx, std::size_t size);
    void set_message_delay(Handle hwnd, double seconds);
    void set_mouse_handler(Handle hwnd, MouseHandler handler);
    MouseLoop mouse_loop(Handle hwnd) const;
    // Makes the window a dialog that one key closes (Enter, Escape): it is destroyed when it
    // takes that key's posted key-down. 0: no such key.
    void set_closing_key(Handle hwnd, int vk);
    // Makes the calling thread the window's thread (with its children): a window the script's
    // own thread created, which only that thread's message loop serves.
    void move_to_calling_thread(Handle hwnd);
    std::u16string window_text(Handle hwnd) const;
    // The messages the window's handler ran (sent ones when its thread took them, posted ones
    // when its loop or queue took them), oldest first: message, wParam, lParam. The last
    // `taken_limit` are kept.
    static constexpr std::size_t taken_limit = 1 << 20;
    std::vector<std::array<std::int64_t, 3>> messages_taken(Handle hwnd) const;
    // Gives the window a menu bar. readable=false: every read of its menus fails with
    // ERROR_INVALID_MENU_HANDLE, as Wine's do for a process other than the owner's; the menu
    // still answers its keys (WM_SYSCOMMAND SC_KEYMENU, then characters, Escape).
    void set_menu(Handle hwnd, const std::vector<MenuSpec> &bar, bool readable);
    // The command ids the window took (WM_COMMAND from a menu: sent, posted, or chosen by keys).
    std::vector<unsigned> menu_commands(Handle hwnd) const;
    // Whether a menu of the window is open (its keyboard loop runs).
    bool menu_open(Handle hwnd) const;
    // Makes the window a console's window, with the processes attached to that console.
    void set_console(Handle hwnd, const std::vector<unsigned long> &clients);
    // The key events written into the console's input buffer, oldest first.
    std::vector<ConsoleKeyEvent> console_events(Handle hwnd) const;
    // The console window the calling process is attached to (0: none); a handle of no window
    // stands for a console without a window.
    void set_own_console(Handle console);
    Handle own_console() const;

    Point cursor() const;
    bool key_down(int vk) const;
    std::vector<int> keys_down() const;
    // The keys down in the keyboard state of the window's thread, as GetKeyState reads it there.
    std::vector<int> thread_keys_down(Handle hwnd) const;
    // The window whose thread takes keyboard input (keybd_event): the front-most visible
    // top-level window that is not click-through; 0 when there is none.
    Handle foreground() const;

    std::optional<std::u16string> clipboard_text() const;
    void set_clipboard_text(const std::u16string &text);
    void hold_clipboard(bool held);

    std::size_t live_dcs() const;
    std::size_t live_bitmaps() const;
    std::size_t live_memory_blocks() const;

    std::vector<Event> events() const;
    void clear_events();

    // The next `count` calls of `name` fail with `error`. Names are the recorded ones
    // (SendMessage, PostMessage, GetObject for the bitmap query, ...), as the table of call
    // names in call_names.hpp lists them.
    void fail_next(const std::string &name, unsigned long error, int count);

    // ---- For the simulated UI Automation core (sim_uia.hpp), which keeps its element trees
    // apart but shares the record and the injected failures. Records one call under its table
    // name and answers the error injected for it (0: none).
    unsigned long record_call(CallId id, std::vector<EventArg> args);
    // The window's direct child windows, first created first (none for an unknown window).
    std::vector<Handle> child_windows(Handle parent) const;

    // ---- WinApi.
    unsigned long last_error() const override;
    const char *backend_name() const override { return "simulated"; }
    // The English texts of the codes this desktop reports, worded and ended as Windows does.
    std::u16string FormatMessageW(unsigned long code) override;

    int GetSystemMetrics(int index) override;
    bool SetProcessDPIAware() override;

    bool ShowWindow(Handle hwnd, int cmd) override;
    bool ShowWindowAsync(Handle hwnd, int cmd) override;
    bool SetWindowPos(Handle hwnd, Handle insert_after, int x, int y, int cx, int cy, unsigned flags) override;
    bool ScreenToClient(Handle hwnd, Point &point) override;
    bool GetWindowRect(Handle hwnd, Rect &rect) override;
    Handle GetParent(Handle hwnd) override;
    long GetWindowLongW(Handle hwnd, int index) override;
    long SetWindowLongW(Handle hwnd, int index, long value) override;

    bool SetCursorPos(int x, int y) override;
    bool GetCursorPos(Point &point) override;
    void mouse_event(unsigned flags, long dx, long dy, unsigned data, std::uintptr_t extra) override;
    void keybd_event(std::uint8_t vk, std::uint8_t scan, unsigned flags, std::uintptr_t extra) override;
    short GetAsyncKeyState(int vk) override;
    unsigned long GetCurrentThreadId() override;
    bool AttachThreadInput(unsigned long thread, unsigned long to_thread, bool attach) override;
    bool GetKeyboardState(std::uint8_t *state) override;
    bool SetKeyboardState(const std::uint8_t *state) override;
    Handle CreateMutexW(const char16_t *name) override;
    unsigned long WaitForSingleObject(Handle object, unsigned timeout_ms) override;
    bool ReleaseMutex(Handle mutex) override;
    bool CloseHandle(Handle object) override;
    LParam SendMessageW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) override;
    bool PostMessageW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) override;
    bool SendMessageCallbackW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, std::uintptr_t token) override;
    bool sent_answered(std::uintptr_t token) override;

    Handle GetWindowDC(Handle hwnd) override;
    int ReleaseDC(Handle hwnd, Handle dc) override;
    Handle CreateCompatibleDC(Handle dc) override;
    Handle CreateCompatibleBitmap(Handle dc, int width, int height) override;
    Handle SelectObject(Handle dc, Handle object) override;
    bool PrintWindow(Handle hwnd, Handle dc, unsigned flags) override;
    bool GetBitmapInfo(Handle bitmap, BitmapInfo &info) override;
    long GetBitmapBits(Handle bitmap, long size, void *bits) override;
    std::shared_ptr<const std::vector<std::uint8_t>> share_bitmap_bits(Handle bitmap) override;
    bool DeleteObject(Handle object) override;
    bool DeleteDC(Handle dc) override;

    bool OpenClipboard(Handle owner) override;
    bool EmptyClipboard() override;
    Handle SetClipboardData(unsigned format, Handle memory) override;
    bool CloseClipboard() override;
    Handle GlobalAlloc(unsigned flags, std::size_t bytes) override;
    void *GlobalLock(Handle memory) override;
    bool GlobalUnlock(Handle memory) override;
    std::size_t GlobalSize(Handle memory) override;
    Handle GlobalFree(Handle memory) override;

    bool EnumWindows(const WindowCallback &callback) override;
    bool EnumChildWindows(Handle parent, const WindowCallback &callback) override;
    int GetWindowTextW(Handle hwnd, char16_t *buffer, int max_count) override;
    int InternalGetWindowText(Handle hwnd, char16_t *buffer, int max_count) override;
    LParam SendMessageTimeoutW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, unsigned flags,
                               unsigned timeout_ms, WParam *result) override;
    int GetClassNameW(Handle hwnd, char16_t *buffer, int max_count) override;
    unsigned long GetWindowThreadProcessId(Handle hwnd, unsigned long *process_id) override;
    bool IsWindowVisible(Handle hwnd) override;
    bool IsWindow(Handle hwnd) override;
    Handle ChildWindowFromPointEx(Handle parent, Point client_point, unsigned flags) override;
    unsigned long GetCurrentProcessId() override;

    bool AttachConsole(unsigned long process_id) override;
    bool FreeConsole() override;
    Handle GetConsoleWindow() override;
    Handle CreateFileW(const char16_t *name, unsigned long access, unsigned long share,
                       unsigned long disposition) override;
    bool WriteConsoleInputW(Handle input, const ConsoleKeyEvent *events, unsigned long count,
                            unsigned long *written) override;
    bool EnumProcesses(std::vector<unsigned long> &process_ids) override;

    Handle GetMenu(Handle hwnd) override;
    int GetMenuItemCount(Handle menu) override;
    int GetMenuStringW(Handle menu, unsigned position, char16_t *buffer, int max_count) override;
    unsigned GetMenuState(Handle menu, unsigned position) override;
    Handle GetSubMenu(Handle menu, int position) override;
    unsigned GetMenuItemID(Handle menu, int position) override;

    void adopt_toolkit_window(Handle client, Handle frame, const Rect &frame_rect) override;
    void release_toolkit_window(Handle frame) override;

    // The handle of the 1x1 bitmap every memory DC starts with (never deleted).
    static constexpr Handle stock_bitmap = 0x0185000F;

private:
    struct Window {
        Rect rect;
        Point client_offset;
        Handle parent = 0;
        bool topmost = false;
        ShowState show = ShowState::normal;
        long exstyle = 0;  // without WS_EX_TOPMOST, which mirrors `topmost`
        Color color;
        // BGRX, pixels_width x pixels_height; null: all `color`. Never changed in place: new
        // content replaces the buffer, so bitmaps painted from it can keep sharing the old one.
        std::shared_ptr<const std::vector<std::uint8_t>> pixels;
        long pixels_width = 0;
        long pixels_height = 0;
        std::u16string text;
        // Edit and rich-edit controls keep what is typed in a buffer of their own: the stored
        // caption (read without a message) stays the text they were created with.
        std::optional<std::u16string> caption;
        std::u16string class_name;
        unsigned long process_id = 0;
        Handle menu = 0;                 // its menu bar (menus_), 0 for none
        Handle open_menu = 0;            // the menu its keyboard loop shows, 0 when closed
        std::vector<Handle> popups;      // the "#32768" windows of its open menus, outermost first
        std::vector<unsigned> commands;  // WM_COMMAND ids taken from menus
        // A console's window: the processes attached to the console, and its input buffer.
        bool console = false;
        std::vector<unsigned long> console_clients;
        std::vector<ConsoleKeyEvent> console_input;
        // Place among its siblings, front first: a new child goes below its older siblings, and
        // SetWindowPos moves it (place_among_siblings renumbers them).
        std::uint64_t place = 0;
        std::uint64_t created = 0;  // creation order, which numbers a top-level window's thread
        bool selected_all = false;  // the edit control's selection: all of the text, or none
        double message_delay = 0;
        // The window's thread is still handling a message whose sender stopped waiting.
        std::chrono::steady_clock::time_point busy_until{};
        int late_answers = 0;  // such messages not yet answered (answer_late)
        MouseHandler mouse_handler = MouseHandler::plain;
        MouseLoop loop = MouseLoop::none;
        unsigned loop_up = 0;            // the button-up that ends a tracking loop
        WParam closing_key = 0;          // a posted key-down of this key destroys the window
        unsigned long owner_thread = 0;  // a calling thread that owns the window (0: its own thread)
        // The last system key-down was Alt or F10 with no other key after it: its release
        // enters menu mode.
        bool menu_key_pending = false;
        bool closing = false;  // its handler destroys it once it returns (MouseHandler::navigate)
        // One window thread handles one sent message at a time, in the order they were sent;
        // senders queue on this.
        std::shared_ptr<SentQueue> handling = std::make_shared<SentQueue>();
        std::deque<std::array<std::int64_t, 3>> taken;  // messages_taken
    };
    struct DeviceContext {
        bool memory = false;  // from CreateCompatibleDC; otherwise a window DC
        Handle window = 0;    // window DCs: the window (0: the screen)
        Handle selected = stock_bitmap;
    };
    struct Bitmap {
        long width = 0;
        long height = 0;
        // BGRX rows, top to bottom; null: all zero (a new bitmap). Replaced, never written in
        // place once published, so a painted bitmap can share the window's own buffer.
        std::shared_ptr<const std::vector<std::uint8_t>> bits;
        Handle selected_into = 0;
        bool delete_pending = false;  // DeleteObject while selected: freed when deselected
    };
    struct MenuItem {
        std::u16string text;
        unsigned id = 0;
        unsigned state = 0;  // MF_GRAYED | MF_DISABLED, MF_CHECKED, MF_SEPARATOR
        Handle submenu = 0;
    };
    struct Menu {
        std::vector<MenuItem> items;
        Handle owner = 0;
        bool readable = true;
    };
    struct MemoryBlock {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t size = 0;
        int locks = 0;
    };
    struct Injected {
        unsigned long error = 0;
        int count = 0;
    };

    using Lock = std::lock_guard<std::mutex>;
    // The opening of every recorded or failable call (sim_call.hpp): the lock, the record
    // and the injected failure under the call's one name.
    class Call;

    // Core (sim_desktop.cpp).
    void reset_locked();
    static void fail(unsigned long code);
    Handle new_handle();
    Rect virtual_screen() const;

    // Windows (sim_windows.cpp); the mutex is held.
    Window &add_window(Handle hwnd);                              // a fresh window record in creation order
    void destroy_with_children(Handle hwnd);                      // removes a window and its descendants
    std::vector<Handle> children_in_order(Handle parent) const;   // front to back
    void place_among_siblings(Handle hwnd, Handle insert_after);  // a child's SetWindowPos
    static int copy_text(const std::u16string &text, char16_t *buffer, int max_count);
    Window *find(Handle hwnd);
    const Window *find(Handle hwnd) const;
    // find(), failing as Windows does for a handle that names no window: last error 1400.
    Window *window_or_fail(Handle hwnd);
    // The same for the receiver of a message: error 5 for a window whose thread ended.
    Window *receiver_or_fail(Handle hwnd);
    Window &existing(Handle hwnd);
    const Window &existing(Handle hwnd) const;
    void raise_in_z_order(Handle hwnd);
    void remove_from_z_order(Handle hwnd);
    void move_window(Handle hwnd, long dx, long dy);
    long style_of(const Window &w) const;
    static void apply_show(Window &w, int cmd);

    // Finding windows (sim_finding.cpp); unlocked: the callbacks may call back in.
    bool call_back_existing(const std::vector<Handle> &listed, const WindowCallback &callback);

    // Messages (sim_messages.cpp) and input (sim_input.cpp); the mutex is held.
    LParam handle_message(Window &w, unsigned msg, WParam wparam, LParam lparam);
    // A sent message once its sender's turn has come (`serial` held): answers owed to earlier
    // senders first, the handling, and the mouse loop it may open (the turn is given back
    // meanwhile). Records the call as taken; false (last error 1400) for a window gone by then.
    bool take_sent(Call &call, std::unique_lock<SentQueue> &serial, Handle hwnd, unsigned msg, WParam wparam,
                   LParam lparam, std::vector<EventArg> args, LParam &result);
    // SendMessageCallbackW to a window that is idle with nothing queued: handled at once in the
    // caller's thread, and answered (or, when its handler opened a loop, answered when the loop
    // ends). False, with nothing done, when the window is busy.
    bool take_at_once(Window &w, Handle hwnd, unsigned msg, WParam wparam, LParam lparam, unsigned long sender,
                      std::uintptr_t token);
    // A posted key-down as the window's message loop takes it: the message, then the
    // character TranslateMessage makes of it against the thread's keyboard state.
    void take_posted_key(Window &w, unsigned msg, WParam vk, LParam lparam);
    // A posted WM_SYSKEYUP through the default window procedure.
    void take_posted_system_key_up(Window &w, WParam vk, LParam lparam);
    // The default procedure's answer to a system character (0: Alt or F10 alone): WM_SYSCOMMAND
    // SC_KEYMENU, which opens the menu of that mnemonic (or selects the bar) of a window with a menu.
    void enter_menu_mode(Window &w, char16_t character);
    void edit_char(Window &w, char16_t unit);

    // Menus (sim_menus.cpp); the mutex is held.
    Handle add_menu(Handle owner, const std::vector<MenuSpec> &items, bool readable);
    // A readable menu, or nullptr with ERROR_INVALID_MENU_HANDLE.
    const Menu *menu_or_fail(Handle menu) const;
    // A posted message as the window's menu keyboard loop takes it; false when it is not for it.
    bool take_into_menu(Window &w, unsigned msg, WParam wparam, LParam lparam);
    // Opens a submenu (its popup window appears) or closes every open menu of the window.
    void open_popup(Window &w, Handle submenu);
    void close_menus(Window &w);

public:
    // Whether a named mutex is owned now (tests look at serialisation with it).
    bool mutex_owned(const std::u16string &name) const;
    // A calling thread ended: the named mutexes it owned are abandoned, as Windows leaves them.
    void thread_ended(unsigned long thread);
    // What a caller killed in the middle of a key combination leaves: `keys` marked down in
    // the keyboard state of the window's thread, and the named mutex `mutex` abandoned.
    void leave_killed_delivery(Handle hwnd, const std::vector<int> &keys, const std::u16string &mutex);
    // The thread id of the window (GetWindowThreadProcessId's answer).
    unsigned long window_thread(Handle hwnd) const;

private:
    // Thread input (sim_thread_input.cpp); the mutex is held.
    using KeyState = std::array<std::uint8_t, 256>;
    unsigned long thread_of(const Window &w) const;
    static unsigned long calling_thread_id();
    KeyState &thread_state(unsigned long thread);
    const KeyState *thread_state_if_any(unsigned long thread) const;
    Handle foreground_locked() const;
    // A posted message as the window's mouse loop takes it; false when no loop took it.
    bool take_into_loop(Window &w, unsigned msg, WParam wparam, LParam lparam);
    // Adds a message to the window's messages_taken.
    static void note_taken(Window &w, unsigned msg, WParam wparam, LParam lparam);
    // After a handler ran: destroys the window if the handler closed it; true then.
    bool close_if_closing(Handle hwnd);
    // After `call` handled a sent message that opened a mouse loop: waits, the desktop
    // unlocked, until the loop ends (or the window goes), at most `budget` seconds (negative:
    // no limit). False when the budget ran out first.
    bool wait_for_loop_end(Call &call, Handle hwnd, double budget);
    // The window's thread is busy until `until`: the sender waits, the desktop unlocked; false
    // (last error 1400) when the window is destroyed meanwhile, which ends the wait at once.
    bool wait_while_busy(Call &call, Handle hwnd, std::chrono::steady_clock::time_point until);
    // A message taken by the window but longer in handling than its sender waits: handled at
    // `finished` on a thread standing in for the window's (SendMessageTimeoutW).
    void answer_late(Handle hwnd, unsigned msg, WParam wparam, LParam lparam,
                     std::chrono::steady_clock::time_point finished);
    // Waits, the desktop unlocked, until the window has answered every such message (or is gone),
    // at most until `until`; false when the time ran out first.
    bool wait_for_late_answers(Call &call, Handle hwnd, std::chrono::steady_clock::time_point until);

    // GDI (sim_gdi.cpp); the mutex is held.
    void release_bitmap_from(DeviceContext &dc);
    void free_bitmap(std::map<Handle, Bitmap>::iterator it);
    void paint_window_into(const Window &w, Bitmap &bitmap, unsigned flags) const;

    mutable std::mutex mutex_;
    std::condition_variable loops_changed_;  // a mouse loop ended, or windows went away (ends waits)
    std::vector<Monitor> monitors_;
    bool dpi_aware_ = false;
    std::map<Handle, Window> windows_;
    std::vector<Handle> z_order_;  // top-level windows, front first; topmost ones lead
    Point cursor_;
    std::array<bool, 256> keys_{};
    // Each thread's keyboard state; threads whose input is attached share one.
    std::map<unsigned long, std::shared_ptr<KeyState>> thread_inputs_;
    // Named mutexes (sim_mutexes.cpp): the owner's thread id (0: unowned) and its recursion
    // count, by name; handles name them. A calling thread that ends while it owns one leaves
    // it abandoned (thread_ended, leave_killed_delivery), as Windows does for a thread or
    // process that dies.
    struct NamedMutex {
        unsigned long owner = 0;
        int count = 0;
        bool abandoned = false;
    };
    std::map<std::u16string, NamedMutex> mutexes_;
    std::map<Handle, std::u16string> mutex_handles_;
    std::condition_variable mutexes_changed_;
    std::optional<std::u16string> clipboard_;
    bool clipboard_held_ = false;
    bool clipboard_open_ = false;
    std::size_t clipboard_thread_ = 0;  // hash of the opening thread's id
    std::map<Handle, DeviceContext> dcs_;
    std::map<Handle, Bitmap> bitmaps_;
    std::map<Handle, MemoryBlock> memory_;
    std::map<Handle, Menu> menus_;
    Handle own_console_ = 0;                    // the console the calling process is attached to
    std::map<Handle, Handle> console_handles_;  // open "CONIN$" handles -> their console
    std::map<std::size_t, Injected> failures_;  // by index in the table of call names
    std::vector<Event> events_;
    // Answered SendMessageCallbackW tokens by sending thread, until it asks (sent_answered).
    std::map<unsigned long, std::vector<std::uintptr_t>> sent_answers_;
    std::set<Handle> ended_threads_;  // windows gone with their thread (end_window_thread)
    Handle next_handle_ = 0;
    std::uint64_t created_ = 0;  // windows made so far: the place of the next new child
};

}  // namespace deskwand::platform::sim

namespace deskwand::platform {
// The one simulated desktop of the process (whether or not it is the active backend).
sim::SimDesktop &simulated_desktop();
}  // namespace deskwand::platform
