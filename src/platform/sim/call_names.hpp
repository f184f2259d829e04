// The names the simulated desktop records calls under and lets them fail under, in one table.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace deskwand::platform::sim {

// One call the desktop records or lets fail: the name its record carries and fail_next takes.
struct CallName {
    constexpr CallName(std::string_view name, bool can_fail = true, std::string_view w_name = {})
        : name(name), can_fail(can_fail), w_name(w_name) {}
    std::string_view name;
    bool can_fail;            // false: the call has no failure value (mouse_event, keybd_event)
    std::string_view w_name;  // fail_next takes the Windows function's W name too
};

// Every name a call can be recorded or fail under. A call opens with a name from here or does
// not compile, and fail_next accepts exactly the failable names of this table (and their W names).
inline constexpr CallName call_names[] = {
    // screen and process
    {"GetSystemMetrics"},
    {"SetProcessDPIAware"},
    // windows
    {"ShowWindow"},
    {"ShowWindowAsync"},
    {"SetWindowPos"},
    {"ScreenToClient"},
    {"GetWindowRect"},
    {"GetParent"},
    {"GetWindowLongW"},
    {"SetWindowLongW"},
    // finding windows
    {"EnumWindows"},
    {"EnumChildWindows"},
    {"GetWindowTextW"},
    {"InternalGetWindowText"},
    {"GetClassNameW"},
    {"GetWindowThreadProcessId"},
    {"IsWindowVisible"},
    {"IsWindow"},
    {"ChildWindowFromPointEx"},
    // menus
    {"GetMenu"},
    {"GetMenuItemCount"},
    {"GetMenuStringW"},
    {"GetMenuState"},
    {"GetSubMenu"},
    {"GetMenuItemID"},
    // consoles
    {"AttachConsole"},
    {"FreeConsole"},
    {"GetConsoleWindow", false},
    {"CreateFileW"},
    {"WriteConsoleInputW"},
    {"CloseHandle"},
    {"EnumProcesses"},
    // messages
    {"SendMessage", true, "SendMessageW"},
    {"SendMessageCallback", true, "SendMessageCallbackW"},
    {"PostMessage", true, "PostMessageW"},
    {"SendMessageTimeout", true, "SendMessageTimeoutW"},
    // input
    {"SetCursorPos"},
    {"GetCursorPos"},
    {"mouse_event", false},
    {"keybd_event", false},
    {"GetAsyncKeyState"},
    {"GetCurrentThreadId", false},
    {"AttachThreadInput"},
    {"GetKeyboardState"},
    {"SetKeyboardState"},
    // kernel32: named mutexes
    {"CreateMutex", true, "CreateMutexW"},
    {"WaitForSingleObject"},
    {"ReleaseMutex"},
    // GDI (GetObject: the bitmap query; GetBitmapBits also stands for handing the bits over shared)
    {"GetWindowDC"},
    {"ReleaseDC"},
    {"CreateCompatibleDC"},
    {"CreateCompatibleBitmap"},
    {"SelectObject"},
    {"PrintWindow"},
    {"GetObject"},
    {"GetBitmapBits"},
    {"DeleteObject"},
    {"DeleteDC"},
    // clipboard and global memory
    {"OpenClipboard"},
    {"EmptyClipboard"},
    {"SetClipboardData"},
    {"CloseClipboard"},
    {"GlobalAlloc"},
    {"GlobalLock"},
    {"GlobalUnlock"},
    {"GlobalSize"},
    {"GlobalFree"},
    // UI Automation (sim_uia.cpp): the requests, then the pattern calls
    {"ElementFromHandle"},
    {"ElementFromPoint"},
    {"GetFocusedElement"},
    {"BuildUpdatedCache"},
    {"BuildUpdatedCacheEach"},
    {"GetParentElement"},
    {"GetCurrentPropertyValue"},
    {"Invoke"},
    {"SetValue"},
    {"Toggle"},
    {"Select"},
    {"Expand"},
    {"Collapse"},
    {"ScrollIntoView"},
    {"Scroll"},
};

inline constexpr std::size_t call_count = std::size(call_names);

// Each name, W name included, stands for one call: fail_next must not have to choose.
consteval bool call_names_are_unique() {
    for (std::size_t i = 0; i < call_count; ++i)
        for (std::size_t j = 0; j < call_count; ++j) {
            const CallName &a = call_names[i];
            const CallName &b = call_names[j];
            if (!a.w_name.empty() && a.w_name == b.name)
                return false;
            if (i != j && (a.name == b.name || (!a.w_name.empty() && a.w_name == b.w_name)))
                return false;
        }
    return true;
}
static_assert(call_names_are_unique());

// A call's place in the table, found while compiling: a name missing from the table is a
// compile error (the throw cannot be evaluated in a constant expression).
class CallId {
public:
    consteval CallId(const char *name) : index_(index_of(name)) {}
    constexpr std::size_t index() const { return index_; }
    constexpr const CallName &entry() const { return call_names[index_]; }

private:
    static consteval std::size_t index_of(std::string_view name) {
        for (std::size_t i = 0; i < call_count; ++i)
            if (call_names[i].name == name)
                return i;
        throw "not a name in call_names";
    }
    std::size_t index_;
};

}  // namespace deskwand::platform::sim
