// The native Windows backend: every WinApi call made with the real user32, gdi32 and kernel32.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/native/native_backend.hpp"

namespace deskwand::platform {
namespace {

// The reason of the calling thread's most recent failing call. Captured right after the
// failure, because the interpreter may make Windows calls of its own (and reset
// GetLastError) before the caller asks.
thread_local unsigned long thread_last_error = 0;
// Tokens of the calling thread's SendMessageCallbackW messages whose answers have arrived.
thread_local std::vector<std::uintptr_t> thread_answers;

// The SendMessageCallback completion: runs on the sending thread, inside its PeekMessage.
void CALLBACK note_answer(HWND, UINT, ULONG_PTR token, LRESULT) {
    try {
        thread_answers.push_back(static_cast<std::uintptr_t>(token));
    } catch (...) {  // nothing may escape into the system; the caller then waits for WM_NULL only
    }
}

void capture_last_error() { thread_last_error = ::GetLastError(); }

// Whether this is Wine (its ntdll exports wine_get_version), asked once.
bool under_wine() {
    static const bool wine = [] {
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

// Where the window's client area starts within its rectangle (the frame's left and top).
POINT client_offset(HWND hwnd) {
    RECT window{};
    POINT origin{0, 0};
    if (!::GetWindowRect(hwnd, &window) || !::ClientToScreen(hwnd, &origin))
        return POINT{0, 0};
    return POINT{origin.x - window.left, origin.y - window.top};
}

// For calls whose failure value is also a valid result (0 from GetWindowLongW, GetParent,
// SendMessageW, ShowWindow, GlobalUnlock): the caller clears the last error before the call,
// so what is captured is exactly what GetLastError() reports afterwards, NO_ERROR included.
void capture_cleared() { thread_last_error = ::GetLastError(); }

template <class T>
T as(Handle handle) {
    return reinterpret_cast<T>(handle);
}

template <class T>
Handle handle_of(T object) {
    return reinterpret_cast<Handle>(object);
}

// The enumeration callback of EnumWindows and EnumChildWindows: the WinApi callback travels
// in lParam.
BOOL CALLBACK enum_proc(HWND hwnd, LPARAM lparam) {
    const auto &callback = *reinterpret_cast<const WinApi::WindowCallback *>(lparam);
    return callback(handle_of(hwnd)) ? TRUE : FALSE;
}

class NativeBackend final : public WinApi {
public:
    unsigned long last_error() const override { return thread_last_error; }
    const char *backend_name() const override { return "native"; }

    std::u16string FormatMessageW(unsigned long code) override {
        // 512 characters hold every system message; a longer one fails as "no text".
        wchar_t text[512];
        DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, static_cast<DWORD>(std::size(text)), nullptr);
        if (length == 0)
            return {};  // the captured last error stays that of the failure being reported
        return std::u16string(reinterpret_cast<const char16_t *>(text), length);
    }

    int GetSystemMetrics(int index) override { return ::GetSystemMetrics(index); }

    bool SetProcessDPIAware() override {
        if (::SetProcessDPIAware())
            return true;
        capture_last_error();
        return false;
    }

    bool ShowWindow(Handle hwnd, int cmd) override {
        // The result is the previous visibility, not success: FALSE is a failure only when
        // the call set a last error (a bad handle).
        ::SetLastError(ERROR_SUCCESS);
        BOOL was_visible = ::ShowWindow(as<HWND>(hwnd), cmd);
        if (!was_visible)
            capture_cleared();
        return was_visible != FALSE;
    }

    bool ShowWindowAsync(Handle hwnd, int cmd) override {
        if (::ShowWindowAsync(as<HWND>(hwnd), cmd))
            return true;
        capture_last_error();
        return false;
    }

    bool SetWindowPos(Handle hwnd, Handle insert_after, int x, int y, int cx, int cy, unsigned flags) override {
        if (::SetWindowPos(as<HWND>(hwnd), as<HWND>(insert_after), x, y, cx, cy, flags))
            return true;
        capture_last_error();
        return false;
    }

    bool ScreenToClient(Handle hwnd, Point &point) override {
        POINT p{static_cast<LONG>(point.x), static_cast<LONG>(point.y)};
        if (!::ScreenToClient(as<HWND>(hwnd), &p)) {
            capture_last_error();
            return false;
        }
        point = Point{p.x, p.y};
        return true;
    }

    bool GetWindowRect(Handle hwnd, Rect &rect) override {
        RECT r{};
        if (!::GetWindowRect(as<HWND>(hwnd), &r)) {
            capture_last_error();
            return false;
        }
        rect = Rect{r.left, r.top, r.right, r.bottom};
        return true;
    }

    Handle GetParent(Handle hwnd) override {
        ::SetLastError(ERROR_SUCCESS);
        HWND parent = ::GetParent(as<HWND>(hwnd));
        if (!parent)
            capture_cleared();
        return handle_of(parent);
    }

    long GetWindowLongW(Handle hwnd, int index) override {
        ::SetLastError(ERROR_SUCCESS);
        LONG value = ::GetWindowLongW(as<HWND>(hwnd), index);
        if (value == 0)
            capture_cleared();
        return value;
    }

    long SetWindowLongW(Handle hwnd, int index, long value) override {
        ::SetLastError(ERROR_SUCCESS);
        LONG previous = ::SetWindowLongW(as<HWND>(hwnd), index, static_cast<LONG>(value));
        if (previous == 0)
            capture_cleared();
        return previous;
    }

    bool EnumWindows(const WindowCallback &callback) override {
        ::SetLastError(ERROR_SUCCESS);
        if (::EnumWindows(&enum_proc, reinterpret_cast<LPARAM>(&callback)))
            return true;
        capture_cleared();  // FALSE also when the callback stopped the enumeration
        return false;
    }

    bool EnumChildWindows(Handle parent, const WindowCallback &callback) override {
        // Windows' own result says nothing (FALSE for a window without children too); a parent
        // that does not exist is the one failure, reported as every other call reports it.
        if (!::IsWindow(as<HWND>(parent))) {
            thread_last_error = ERROR_INVALID_WINDOW_HANDLE;
            return false;
        }
        ::EnumChildWindows(as<HWND>(parent), &enum_proc, reinterpret_cast<LPARAM>(&callback));
        return true;
    }

    int GetWindowTextW(Handle hwnd, char16_t *buffer, int max_count) override {
        ::SetLastError(ERROR_SUCCESS);
        int copied = ::GetWindowTextW(as<HWND>(hwnd), reinterpret_cast<wchar_t *>(buffer), max_count);
        if (copied == 0)
            capture_cleared();
        return copied;
    }

    int InternalGetWindowText(Handle hwnd, char16_t *buffer, int max_count) override {
        ::SetLastError(ERROR_SUCCESS);
        int copied = ::InternalGetWindowText(as<HWND>(hwnd), reinterpret_cast<wchar_t *>(buffer), max_count);
        if (copied == 0)
            capture_cleared();
        return copied;
    }

    LParam SendMessageTimeoutW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, unsigned flags,
                               unsigned timeout_ms, WParam *result) override {
        DWORD_PTR answer = 0;
        ::SetLastError(ERROR_SUCCESS);
        LRESULT sent = ::SendMessageTimeoutW(as<HWND>(hwnd), msg, static_cast<WPARAM>(wparam),
                                             static_cast<LPARAM>(lparam), flags, timeout_ms, &answer);
        if (!sent) {
            capture_cleared();
            // A timeout leaves the last error at 0 on some systems; report it as one.
            if (thread_last_error == ERROR_SUCCESS)
                thread_last_error = ERROR_TIMEOUT;
            return 0;
        }
        if (result)
            *result = static_cast<WParam>(answer);
        return static_cast<LParam>(sent);
    }

    Handle GetMenu(Handle hwnd) override {
        ::SetLastError(ERROR_SUCCESS);
        HMENU menu = ::GetMenu(as<HWND>(hwnd));
        if (!menu)
            capture_cleared();
        return handle_of(menu);
    }

    int GetMenuItemCount(Handle menu) override {
        int count = ::GetMenuItemCount(as<HMENU>(menu));
        if (count < 0)
            capture_last_error();
        return count;
    }

    int GetMenuStringW(Handle menu, unsigned position, char16_t *buffer, int max_count) override {
        ::SetLastError(ERROR_SUCCESS);
        int copied =
            ::GetMenuStringW(as<HMENU>(menu), position, reinterpret_cast<wchar_t *>(buffer), max_count, MF_BYPOSITION);
        if (copied == 0)
            capture_cleared();
        return copied;
    }

    unsigned GetMenuState(Handle menu, unsigned position) override {
        UINT state = ::GetMenuState(as<HMENU>(menu), position, MF_BYPOSITION);
        if (state == static_cast<UINT>(-1))
            capture_last_error();
        return state;
    }

    Handle GetSubMenu(Handle menu, int position) override {
        ::SetLastError(ERROR_SUCCESS);
        HMENU sub = ::GetSubMenu(as<HMENU>(menu), position);
        if (!sub)
            capture_cleared();
        return handle_of(sub);
    }

    unsigned GetMenuItemID(Handle menu, int position) override {
        ::SetLastError(ERROR_SUCCESS);
        UINT id = ::GetMenuItemID(as<HMENU>(menu), position);
        if (id == static_cast<UINT>(-1))
            capture_cleared();
        return id;
    }

    bool AttachConsole(unsigned long process_id) override {
        if (::AttachConsole(process_id))
            return true;
        capture_last_error();
        return false;
    }

    bool FreeConsole() override {
        if (::FreeConsole())
            return true;
        capture_last_error();
        return false;
    }

    Handle GetConsoleWindow() override { return handle_of(::GetConsoleWindow()); }

    Handle CreateFileW(const char16_t *name, unsigned long access, unsigned long share,
                       unsigned long disposition) override {
        HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t *>(name), access, share, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            capture_last_error();
        return reinterpret_cast<Handle>(file);
    }

    bool WriteConsoleInputW(Handle input, const ConsoleKeyEvent *events, unsigned long count,
                            unsigned long *written) override {
        std::vector<INPUT_RECORD> records(count);
        for (unsigned long i = 0; i < count; ++i) {
            INPUT_RECORD &r = records[i];
            r.EventType = KEY_EVENT;
            r.Event.KeyEvent.bKeyDown = events[i].key_down ? TRUE : FALSE;
            r.Event.KeyEvent.wRepeatCount = events[i].repeat_count;
            r.Event.KeyEvent.wVirtualKeyCode = events[i].virtual_key;
            r.Event.KeyEvent.wVirtualScanCode = events[i].scan_code;
            r.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(events[i].character);
            r.Event.KeyEvent.dwControlKeyState = events[i].control_keys;
        }
        DWORD done = 0;
        if (!::WriteConsoleInputW(as<HANDLE>(input), records.data(), count, &done)) {
            capture_last_error();
            return false;
        }
        if (written != nullptr)
            *written = done;
        return true;
    }

    bool CloseHandle(Handle object) override {
        if (::CloseHandle(as<HANDLE>(object)))
            return true;
        capture_last_error();
        return false;
    }

    bool EnumProcesses(std::vector<unsigned long> &process_ids) override {
        std::vector<DWORD> ids(1024);
        for (;;) {
            DWORD bytes = 0;
            if (!::K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) {
                capture_last_error();
                return false;
            }
            if (bytes < ids.size() * sizeof(DWORD) || ids.size() >= (1u << 16)) {
                process_ids.assign(ids.begin(), ids.begin() + bytes / sizeof(DWORD));
                return true;
            }
            ids.resize(ids.size() * 2);
        }
    }

    int GetClassNameW(Handle hwnd, char16_t *buffer, int max_count) override {
        int copied = ::GetClassNameW(as<HWND>(hwnd), reinterpret_cast<wchar_t *>(buffer), max_count);
        if (copied == 0)
            capture_last_error();
        return copied;
    }

    unsigned long GetWindowThreadProcessId(Handle hwnd, unsigned long *process_id) override {
        DWORD pid = 0;
        DWORD thread = ::GetWindowThreadProcessId(as<HWND>(hwnd), &pid);
        if (thread == 0)
            capture_last_error();
        if (process_id)
            *process_id = pid;
        return thread;
    }

    bool IsWindowVisible(Handle hwnd) override { return ::IsWindowVisible(as<HWND>(hwnd)) != FALSE; }

    bool IsWindow(Handle hwnd) override { return ::IsWindow(as<HWND>(hwnd)) != FALSE; }

    Handle ChildWindowFromPointEx(Handle parent, Point client_point, unsigned flags) override {
        POINT p{static_cast<LONG>(client_point.x), static_cast<LONG>(client_point.y)};
        ::SetLastError(ERROR_SUCCESS);
        HWND child = ::ChildWindowFromPointEx(as<HWND>(parent), p, flags);
        if (!child)
            capture_cleared();
        return handle_of(child);
    }

    unsigned long GetCurrentProcessId() override { return ::GetCurrentProcessId(); }

    unsigned long GetCurrentThreadId() override { return ::GetCurrentThreadId(); }

    bool AttachThreadInput(unsigned long thread, unsigned long to_thread, bool attach) override {
        if (::AttachThreadInput(thread, to_thread, attach ? TRUE : FALSE))
            return true;
        capture_last_error();
        return false;
    }

    Handle CreateMutexW(const char16_t *name) override {
        HANDLE mutex = ::CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t *>(name));
        if (mutex == nullptr)
            capture_last_error();
        return handle_of(mutex);
    }

    unsigned long WaitForSingleObject(Handle object, unsigned timeout_ms) override {
        DWORD result = ::WaitForSingleObject(as<HANDLE>(object), timeout_ms);
        if (result == WAIT_FAILED)
            capture_last_error();
        return result;
    }

    bool ReleaseMutex(Handle mutex) override {
        if (::ReleaseMutex(as<HANDLE>(mutex)))
            return true;
        capture_last_error();
        return false;
    }

    bool GetKeyboardState(std::uint8_t *state) override {
        if (::GetKeyboardState(state))
            return true;
        capture_last_error();
        return false;
    }

    bool SetKeyboardState(const std::uint8_t *state) override {
        // The API takes a non-const buffer but only reads it.
        if (::SetKeyboardState(const_cast<BYTE *>(state)))
            return true;
        capture_last_error();
        return false;
    }

    bool SetCursorPos(int x, int y) override {
        if (::SetCursorPos(x, y))
            return true;
        capture_last_error();
        return false;
    }

    bool GetCursorPos(Point &point) override {
        POINT p{};
        if (!::GetCursorPos(&p)) {
            capture_last_error();
            return false;
        }
        point = Point{p.x, p.y};
        return true;
    }

    void mouse_event(unsigned flags, long dx, long dy, unsigned data, std::uintptr_t extra) override {
        // Relative moves and wheel deltas are signed; Windows takes their two's-complement bits.
        ::mouse_event(flags, static_cast<DWORD>(dx), static_cast<DWORD>(dy), data, static_cast<ULONG_PTR>(extra));
    }

    void keybd_event(std::uint8_t vk, std::uint8_t scan, unsigned flags, std::uintptr_t extra) override {
        ::keybd_event(vk, scan, flags, static_cast<ULONG_PTR>(extra));
    }

    short GetAsyncKeyState(int vk) override { return ::GetAsyncKeyState(vk); }

    LParam SendMessageW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) override {
        ::SetLastError(ERROR_SUCCESS);
        LRESULT result = ::SendMessageW(as<HWND>(hwnd), msg, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
        if (result == 0)
            capture_cleared();
        return static_cast<LParam>(result);
    }

    bool PostMessageW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) override {
        if (::PostMessageW(as<HWND>(hwnd), msg, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)))
            return true;
        capture_last_error();
        return false;
    }

    bool SendMessageCallbackW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, std::uintptr_t token) override {
        if (::SendMessageCallbackW(as<HWND>(hwnd), msg, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam),
                                   note_answer, static_cast<ULONG_PTR>(token)))
            return true;
        capture_last_error();
        return false;
    }

    bool sent_answered(std::uintptr_t token) override {
        MSG msg;
        // Runs the thread's arrived answers (note_answer); posted messages stay where they are.
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        auto &answers = thread_answers;
        const bool answered = std::find(answers.begin(), answers.end(), token) != answers.end();
        // The caller waits for one message at a time: older answers are no longer asked for.
        answers.erase(std::remove_if(answers.begin(), answers.end(), [&](std::uintptr_t t) { return t <= token; }),
                      answers.end());
        return answered;
    }

    Handle GetWindowDC(Handle hwnd) override {
        HDC dc = ::GetWindowDC(as<HWND>(hwnd));
        if (!dc)
            capture_last_error();
        return handle_of(dc);
    }

    int ReleaseDC(Handle hwnd, Handle dc) override {
        int released = ::ReleaseDC(as<HWND>(hwnd), as<HDC>(dc));
        if (!released)
            capture_last_error();
        return released;
    }

    Handle CreateCompatibleDC(Handle dc) override {
        HDC memory_dc = ::CreateCompatibleDC(as<HDC>(dc));
        if (!memory_dc)
            capture_last_error();
        return handle_of(memory_dc);
    }

    Handle CreateCompatibleBitmap(Handle dc, int width, int height) override {
        HBITMAP bitmap = ::CreateCompatibleBitmap(as<HDC>(dc), width, height);
        if (!bitmap)
            capture_last_error();
        return handle_of(bitmap);
    }

    Handle SelectObject(Handle dc, Handle object) override {
        HGDIOBJ previous = ::SelectObject(as<HDC>(dc), as<HGDIOBJ>(object));
        if (!previous || previous == HGDI_ERROR)
            capture_last_error();
        return handle_of(previous);
    }

    bool PrintWindow(Handle hwnd, Handle dc, unsigned flags) override {
        // Wine's PrintWindow hands the window the DC unmoved for its client area: a framed
        // window paints its client at the bitmap's top-left corner instead of at the client
        // area's place in the window (measured: 4 px left, 23 px up, last columns and rows
        // black). Windows moves the origin itself. Under Wine the origin is moved here, so the
        // picture lines up with the window's rectangle; PW_CLIENTONLY asks for the client
        // alone, at the corner, on both.
        POINT offset{0, 0};
        if (under_wine() && (flags & PW_CLIENTONLY) == 0)
            offset = client_offset(as<HWND>(hwnd));
        POINT previous{0, 0};
        const bool moved =
            (offset.x != 0 || offset.y != 0) && ::SetViewportOrgEx(as<HDC>(dc), offset.x, offset.y, &previous);
        const bool painted = ::PrintWindow(as<HWND>(hwnd), as<HDC>(dc), flags);
        if (!painted)
            capture_last_error();
        if (moved)
            ::SetViewportOrgEx(as<HDC>(dc), previous.x, previous.y, nullptr);
        return painted;
    }

    bool GetBitmapInfo(Handle bitmap, BitmapInfo &info) override {
        BITMAP bm{};
        if (::GetObjectW(as<HGDIOBJ>(bitmap), static_cast<int>(sizeof bm), &bm) != static_cast<int>(sizeof bm)) {
            capture_last_error();
            return false;
        }
        info = BitmapInfo{bm.bmWidth, bm.bmHeight, bm.bmWidthBytes, bm.bmPlanes, bm.bmBitsPixel};
        return true;
    }

    long GetBitmapBits(Handle bitmap, long size, void *bits) override {
        LONG copied = ::GetBitmapBits(as<HBITMAP>(bitmap), static_cast<LONG>(size), bits);
        if (copied == 0)
            capture_last_error();
        return copied;
    }

    bool DeleteObject(Handle object) override {
        if (::DeleteObject(as<HGDIOBJ>(object)))
            return true;
        capture_last_error();
        return false;
    }

    bool DeleteDC(Handle dc) override {
        if (::DeleteDC(as<HDC>(dc)))
            return true;
        capture_last_error();
        return false;
    }

    bool OpenClipboard(Handle owner) override {
        if (::OpenClipboard(as<HWND>(owner)))
            return true;
        capture_last_error();
        return false;
    }

    bool EmptyClipboard() override {
        if (::EmptyClipboard())
            return true;
        capture_last_error();
        return false;
    }

    Handle SetClipboardData(unsigned format, Handle memory) override {
        HANDLE placed = ::SetClipboardData(format, as<HANDLE>(memory));
        if (!placed)
            capture_last_error();
        return handle_of(placed);
    }

    bool CloseClipboard() override {
        if (::CloseClipboard())
            return true;
        capture_last_error();
        return false;
    }

    Handle GlobalAlloc(unsigned flags, std::size_t bytes) override {
        HGLOBAL memory = ::GlobalAlloc(flags, bytes);
        if (!memory)
            capture_last_error();
        return handle_of(memory);
    }

    void *GlobalLock(Handle memory) override {
        void *address = ::GlobalLock(as<HGLOBAL>(memory));
        if (!address)
            capture_last_error();
        return address;
    }

    bool GlobalUnlock(Handle memory) override {
        // As on Windows: FALSE also means "now unlocked", with last error NO_ERROR.
        ::SetLastError(ERROR_SUCCESS);
        BOOL still_locked = ::GlobalUnlock(as<HGLOBAL>(memory));
        if (!still_locked)
            capture_cleared();
        return still_locked != FALSE;
    }

    std::size_t GlobalSize(Handle memory) override {
        SIZE_T size = ::GlobalSize(as<HGLOBAL>(memory));
        if (size == 0)
            capture_last_error();
        return size;
    }

    Handle GlobalFree(Handle memory) override {
        HGLOBAL left = ::GlobalFree(as<HGLOBAL>(memory));
        if (left)
            capture_last_error();
        return handle_of(left);
    }

    // Windows itself knows the toolkit's frame (GetParent answers it).
    void adopt_toolkit_window(Handle, Handle, const Rect &) override {}
    void release_toolkit_window(Handle) override {}
};

}  // namespace

std::unique_ptr<WinApi> make_native_backend() { return std::make_unique<NativeBackend>(); }

}  // namespace deskwand::platform
