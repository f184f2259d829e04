// The Windows API surface the module calls: one interface, a native and a simulated backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace deskwand::platform {

// Handles travel as plain integers, as the host passes them (HWND, HDC, HBITMAP, HGLOBAL).
using Handle = std::intptr_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;

struct Point {
    long x = 0;
    long y = 0;
};

struct Rect {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
};

// What GetObject reports for a bitmap (win32ui's GetInfo: bmWidth, bmHeight, ...).
struct BitmapInfo {
    long width = 0;
    long height = 0;
    long width_bytes = 0;  // bytes per row
    int planes = 1;
    int bits_pixel = 32;
};

// One key event of a console's input buffer (KEY_EVENT_RECORD of an INPUT_RECORD).
struct ConsoleKeyEvent {
    bool key_down = true;
    std::uint16_t repeat_count = 1;
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    char16_t character = 0;
    unsigned long control_keys = 0;
};

// Windows error codes the backends report.
namespace winerror {
inline constexpr unsigned long invalid_handle = 6;            // ERROR_INVALID_HANDLE
inline constexpr unsigned long not_enough_memory = 8;         // ERROR_NOT_ENOUGH_MEMORY
inline constexpr unsigned long invalid_parameter = 87;        // ERROR_INVALID_PARAMETER
inline constexpr unsigned long invalid_window_handle = 1400;  // ERROR_INVALID_WINDOW_HANDLE
inline constexpr unsigned long clipboard_not_open = 1418;     // ERROR_CLIPBOARD_NOT_OPEN
inline constexpr unsigned long timeout = 1460;                // ERROR_TIMEOUT
inline constexpr unsigned long access_denied = 5;             // ERROR_ACCESS_DENIED
inline constexpr unsigned long message_sync_only = 1159;      // ERROR_MESSAGE_SYNC_ONLY
inline constexpr unsigned long invalid_index = 1413;          // ERROR_INVALID_INDEX
inline constexpr unsigned long not_owner = 288;               // ERROR_NOT_OWNER
inline constexpr unsigned long invalid_menu_handle = 1401;    // ERROR_INVALID_MENU_HANDLE
}  // namespace winerror

// What WaitForSingleObject answers.
namespace wait_result {
inline constexpr unsigned long object_0 = 0;         // WAIT_OBJECT_0
inline constexpr unsigned long abandoned = 0x80;     // WAIT_ABANDONED
inline constexpr unsigned long timeout = 0x102;      // WAIT_TIMEOUT
inline constexpr unsigned long failed = 0xFFFFFFFF;  // WAIT_FAILED
}  // namespace wait_result

// Every Windows function the module uses, under its Windows name and argument shape.
// Results follow Windows: a failing call returns its failure value (0, FALSE, NULL) and
// leaves the reason in last_error() of the calling thread; it never throws. Whether a
// failure becomes a Python exception is decided above this layer, the way the host's
// Windows modules decide it (see platform/python/win_error.hpp).
class WinApi {
public:
    virtual ~WinApi() = default;

    // The calling thread's GetLastError() after the most recent failing call.
    virtual unsigned long last_error() const = 0;
    virtual const char *backend_name() const = 0;

    // kernel32: the system's text of an error code (FormatMessageW from the system's message
    // table, in its UTF-16, as Windows words it: "Invalid window handle." with its line break),
    // or empty when the system has no text for the code. Unlike other calls it leaves
    // last_error() alone either way: it is asked while a failure is being reported, and that
    // failure's code must stay what GetLastError answers.
    virtual std::u16string FormatMessageW(unsigned long code) = 0;

    // user32: screen and process.
    virtual int GetSystemMetrics(int index) = 0;
    virtual bool SetProcessDPIAware() = 0;

    // user32: windows.
    virtual bool ShowWindow(Handle hwnd, int cmd) = 0;
    // The same request without waiting for another thread's window to carry it out (it is
    // carried out at once for a window of the calling thread). True when the request was made.
    virtual bool ShowWindowAsync(Handle hwnd, int cmd) = 0;
    virtual bool SetWindowPos(Handle hwnd, Handle insert_after, int x, int y, int cx, int cy, unsigned flags) = 0;
    virtual bool ScreenToClient(Handle hwnd, Point &point) = 0;
    virtual bool GetWindowRect(Handle hwnd, Rect &rect) = 0;
    virtual Handle GetParent(Handle hwnd) = 0;
    virtual long GetWindowLongW(Handle hwnd, int index) = 0;
    virtual long SetWindowLongW(Handle hwnd, int index, long value) = 0;

    // user32: finding windows. The enumerations call back once per window and stop early when
    // the callback returns false; the callback must not throw. EnumWindows goes through the
    // top-level windows front to back; EnumChildWindows through every descendant, depth first,
    // siblings front to back (a new child goes below its older siblings; SetWindowPos moves
    // it). EnumChildWindows fails only for a parent that does not exist (Windows' own result
    // is meaningless); it returns true even when the callback stopped it.
    using WindowCallback = std::function<bool(Handle)>;
    virtual bool EnumWindows(const WindowCallback &callback) = 0;
    virtual bool EnumChildWindows(Handle parent, const WindowCallback &callback) = 0;
    // For a window of another process this reads the stored caption without sending a
    // message; for one of the calling process it sends WM_GETTEXT (and may block).
    virtual int GetWindowTextW(Handle hwnd, char16_t *buffer, int max_count) = 0;
    // The stored caption, never by a message.
    virtual int InternalGetWindowText(Handle hwnd, char16_t *buffer, int max_count) = 0;
    // Nonzero on success with the window's answer in *result; 0 on failure or timeout
    // (last error ERROR_TIMEOUT).
    virtual LParam SendMessageTimeoutW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, unsigned flags,
                                       unsigned timeout_ms, WParam *result) = 0;
    virtual int GetClassNameW(Handle hwnd, char16_t *buffer, int max_count) = 0;
    // The window's thread id (0 for a window that does not exist) and its process id.
    virtual unsigned long GetWindowThreadProcessId(Handle hwnd, unsigned long *process_id) = 0;
    virtual bool IsWindowVisible(Handle hwnd) = 0;
    virtual bool IsWindow(Handle hwnd) = 0;
    // The immediate child containing the point (client coordinates of `parent`), the parent
    // itself if none does, 0 if the point is outside the parent's client area.
    virtual Handle ChildWindowFromPointEx(Handle parent, Point client_point, unsigned flags) = 0;
    virtual unsigned long GetCurrentProcessId() = 0;

    // user32: menus, read by position (MF_BYPOSITION). A window's menu bar (0 for none); the
    // items of a menu; an item's text with its & marks and accelerator ("Save &As...\tCtrl+S"),
    // its state (MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP; 0xFFFFFFFF on
    // failure), its submenu (0 for a command) and its command id (0xFFFFFFFF for a submenu or on
    // failure). Wine keeps a menu in its owner process: read from another process, every read
    // fails (GetMenuItemCount answers -1). The codes left differ: Windows sets
    // ERROR_INVALID_MENU_HANDLE, Wine 8 leaves 0 for some reads.
    virtual Handle GetMenu(Handle hwnd) = 0;
    virtual int GetMenuItemCount(Handle menu) = 0;
    virtual int GetMenuStringW(Handle menu, unsigned position, char16_t *buffer, int max_count) = 0;
    virtual unsigned GetMenuState(Handle menu, unsigned position) = 0;
    virtual Handle GetSubMenu(Handle menu, int position) = 0;
    virtual unsigned GetMenuItemID(Handle menu, int position) = 0;

    // kernel32: consoles. A process is attached to one console at most: AttachConsole fails
    // with ERROR_ACCESS_DENIED while it has one, and FreeConsole detaches it. CreateFileW
    // opens a device by name ("CONIN$": the input buffer of the console the process is attached
    // to; INVALID_HANDLE_VALUE, -1, on failure); WriteConsoleInputW appends key events to it.
    // EnumProcesses lists the ids of the running processes.
    virtual bool AttachConsole(unsigned long process_id) = 0;
    virtual bool FreeConsole() = 0;
    virtual Handle GetConsoleWindow() = 0;
    virtual Handle CreateFileW(const char16_t *name, unsigned long access, unsigned long share,
                               unsigned long disposition) = 0;
    virtual bool WriteConsoleInputW(Handle input, const ConsoleKeyEvent *events, unsigned long count,
                                    unsigned long *written) = 0;
    virtual bool CloseHandle(Handle object) = 0;
    virtual bool EnumProcesses(std::vector<unsigned long> &process_ids) = 0;

    // user32: input. SendMessage blocks until the target has handled the message; callers
    // release the GIL around it.
    virtual bool SetCursorPos(int x, int y) = 0;
    virtual bool GetCursorPos(Point &point) = 0;
    virtual void mouse_event(unsigned flags, long dx, long dy, unsigned data, std::uintptr_t extra) = 0;
    virtual void keybd_event(std::uint8_t vk, std::uint8_t scan, unsigned flags, std::uintptr_t extra) = 0;
    virtual short GetAsyncKeyState(int vk) = 0;
    virtual LParam SendMessageW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) = 0;
    virtual bool PostMessageW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) = 0;
    // SendMessageCallback: the message joins the window thread's sent messages, which it takes
    // in the order they were sent, and the call returns at once. Unlike a SendMessageTimeout
    // that ran out of time, the message is never withdrawn. `token` (the caller's own number)
    // comes back through sent_answered once the window has handled the message.
    virtual bool SendMessageCallbackW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam,
                                      std::uintptr_t token) = 0;
    // Whether the message the calling thread sent with `token` has been answered. The thread's
    // arrived answers are taken first: Windows hands them over when the thread checks its sent
    // messages (PeekMessage with PM_QS_SENDMESSAGE, which also runs messages sent to the
    // thread's own windows). Answers to lower tokens are forgotten.
    virtual bool sent_answered(std::uintptr_t token) = 0;

    // user32: a thread's keyboard state. Posted key messages are read against the keyboard
    // state of the thread that takes them (GetKeyState), which only keyboard input to that
    // thread changes; attaching the calling thread's input to it shares one state, so that
    // SetKeyboardState on the calling thread sets what the target's thread reads.
    // The states are 256 bytes, one per virtual key; bit 0x80 means down.
    virtual unsigned long GetCurrentThreadId() = 0;
    virtual bool AttachThreadInput(unsigned long thread, unsigned long to_thread, bool attach) = 0;
    virtual bool GetKeyboardState(std::uint8_t *state) = 0;
    virtual bool SetKeyboardState(const std::uint8_t *state) = 0;

    // kernel32: a named mutex, shared by every process of the user's session that opens the
    // same name. CreateMutexW opens it (creating it unowned when it does not exist) and returns
    // a handle, 0 on failure. WaitForSingleObject answers wait_object_0, wait_abandoned (its
    // owner ended without releasing it: the caller owns it now), wait_timeout or wait_failed.
    virtual Handle CreateMutexW(const char16_t *name) = 0;
    virtual unsigned long WaitForSingleObject(Handle object, unsigned timeout_ms) = 0;
    virtual bool ReleaseMutex(Handle mutex) = 0;

    // user32 + gdi32: capture.
    virtual Handle GetWindowDC(Handle hwnd) = 0;
    virtual int ReleaseDC(Handle hwnd, Handle dc) = 0;
    virtual Handle CreateCompatibleDC(Handle dc) = 0;
    virtual Handle CreateCompatibleBitmap(Handle dc, int width, int height) = 0;
    virtual Handle SelectObject(Handle dc, Handle object) = 0;
    virtual bool PrintWindow(Handle hwnd, Handle dc, unsigned flags) = 0;
    virtual bool GetBitmapInfo(Handle bitmap, BitmapInfo &info) = 0;
    // Copies up to `size` bytes of the bitmap's bits (rows top to bottom, 4 bytes a pixel:
    // blue, green, red, unused); returns the bytes copied, 0 on failure.
    virtual long GetBitmapBits(Handle bitmap, long size, void *bits) = 0;
    // The bitmap's bits as one shared, immutable buffer (what GetBitmapBits would copy out),
    // or nullptr with last_error() set. Backends that keep bitmaps in their own memory hand
    // theirs over without a copy; the default copies with GetBitmapBits.
    virtual std::shared_ptr<const std::vector<std::uint8_t>> share_bitmap_bits(Handle bitmap) {
        BitmapInfo info;
        if (!GetBitmapInfo(bitmap, info))
            return nullptr;
        auto bits = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(info.width_bytes) *
                                                                static_cast<std::size_t>(info.height));
        if (bits->empty())
            return bits;
        long copied = GetBitmapBits(bitmap, static_cast<long>(bits->size()), bits->data());
        if (copied == 0)
            return nullptr;
        bits->resize(static_cast<std::size_t>(copied));
        return bits;
    }
    virtual bool DeleteObject(Handle object) = 0;
    virtual bool DeleteDC(Handle dc) = 0;

    // user32 + kernel32: clipboard and global memory.
    virtual bool OpenClipboard(Handle owner) = 0;
    virtual bool EmptyClipboard() = 0;
    virtual Handle SetClipboardData(unsigned format, Handle memory) = 0;
    virtual bool CloseClipboard() = 0;
    virtual Handle GlobalAlloc(unsigned flags, std::size_t bytes) = 0;
    virtual void *GlobalLock(Handle memory) = 0;
    virtual bool GlobalUnlock(Handle memory) = 0;
    virtual std::size_t GlobalSize(Handle memory) = 0;
    // Returns 0 on success and the handle itself on failure, as Windows does.
    virtual Handle GlobalFree(Handle memory) = 0;

    // The toolkit's top-level frame around a Tk client window. The native backend learns it
    // from Windows itself (GetParent) and ignores this; the simulated desktop records the
    // pair so that GetParent and the extended styles of the overlay behave as on Windows.
    virtual void adopt_toolkit_window(Handle client, Handle frame, const Rect &frame_rect) = 0;
    // The toolkit destroyed its window: the simulated desktop drops the adopted pair, as
    // Windows does with a destroyed window; the native backend ignores it.
    virtual void release_toolkit_window(Handle frame) = 0;
};

// The backend every call of the module goes through. On Windows the native backend is the
// default and the simulated desktop can be chosen; elsewhere only the simulated one exists.
WinApi &api();

// Switches backends (Windows only offers a choice); returns false if `name` is unavailable.
bool select_backend(const std::string &name);

}  // namespace deskwand::platform
