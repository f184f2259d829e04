// The simulated desktop: a WinApi backend that keeps a desktop's state in memory and records every call.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/win_api.hpp"

namespace deskwand::platform::sim {

class CallId;

struct Monitor {
    long left = 0;
    long top = 0;
    long width = 0;
    long height = 0;
};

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
enum class MouseHandler { plain, drag, menu, dialog };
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
    WindowInfo window_info(Handle hwnd) const;
    std::vector<Handle> z_order() const;
    void set_pixels(Handle hwnd, Color color);
    void set_pixels(Handle hwnd, const std::uint8_t *bgrx, std::size_t size);
    void set_message_delay(Handle hwnd, double seconds);
    void set_mouse_handler(Handle hwnd, MouseHandler handler);
    MouseLoop mouse_loop(Handle hwnd) const;
    // Gives the window a menu bar: its default procedure enters menu mode (a modal loop, as
    // mouse_loop reports, ended by a posted Escape) on a system character (Alt+letter), on Alt
    // pressed and released alone and on F10.
    void set_menu(Handle hwnd, bool has_menu);
    // Makes the window a dialog that one key closes (Enter, Escape): it is destroyed when it
    // takes that key's posted key-down. 0: no such key.
    void set_closing_key(Handle hwnd, int vk);
    // Makes the calling thread the window's thread (with its children): a window the script's
    // own thread created, which only that thread's message loop serves.
    void move_to_calling_thread(Handle hwnd);
    std::u16string window_text(Handle hwnd) const;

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
        std::u16string class_name;
        unsigned long process_id = 0;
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
        unsigned loop_up = 0;  // the button-up that ends a tracking loop
        bool has_menu = false;
        WParam closing_key = 0;          // a posted key-down of this key destroys the window
        unsigned long owner_thread = 0;  // a calling thread that owns the window (0: its own thread)
        // The last system key-down was Alt or F10 with no other key after it: its release
        // enters menu mode.
        bool menu_key_pending = false;
        // One window thread handles one sent message at a time; senders queue on this.
        std::shared_ptr<std::timed_mutex> handling = std::make_shared<std::timed_mutex>();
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
    // A posted key-down as the window's message loop takes it: the message, then the
    // character TranslateMessage makes of it against the thread's keyboard state.
    void take_posted_key(Window &w, unsigned msg, WParam vk, LParam lparam);
    // A posted WM_SYSKEYUP through the default window procedure.
    void take_posted_system_key_up(Window &w, WParam vk, LParam lparam);
    // The default procedure's menu mode, for a window with a menu.
    void enter_menu_mode(Window &w);
    void edit_char(Window &w, char16_t unit);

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
    bool take_into_loop(Window &w, unsigned msg, WParam wparam);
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
    std::map<std::size_t, Injected> failures_;  // by index in the table of call names
    std::vector<Event> events_;
    Handle next_handle_ = 0;
    std::uint64_t created_ = 0;  // windows made so far: the place of the next new child
};

}  // namespace deskwand::platform::sim

namespace deskwand::platform {
// The one simulated desktop of the process (whether or not it is the active backend).
sim::SimDesktop &simulated_desktop();
}  // namespace deskwand::platform
