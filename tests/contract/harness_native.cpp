// Contract harness for the native backend: real windows owned by a message-loop thread.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "harness.hpp"
#include "platform/native/native_backend.hpp"

namespace contract {
namespace {

using namespace std::chrono_literals;

// Handled only by dispatcher_procedure; on_gui posts it after queuing a task, and one post may
// drain several queued tasks.
constexpr UINT WM_RUN_TASKS = WM_APP + 1;  // to the dispatcher window: run queued work
// Carries a settle marker number in lParam; top_procedure raises Registry::settled to it and wakes
// the waiters in settle().
constexpr UINT WM_SETTLED = WM_APP + 2;    // marker: every earlier posted message is handled
// Bound for every wait on the GUI thread or the window-owner process: thread start and end, task
// answers, settle markers and reading the owner's handles.
constexpr auto gui_timeout = 10s;
// Control IDs passed as the child windows' menu handles; top_procedure matches button_id in the
// low word of WM_COMMAND to count BN_CLICKED.
constexpr int edit_id = 101;
constexpr int button_id = 102;
// The names the cases expect (harness.hpp); wchar_t and char16_t agree on Windows.
const wchar_t *const top_class = reinterpret_cast<const wchar_t *>(top_class_name);
// Message-only window class whose one job is running queued GUI-thread work.
const wchar_t *const dispatcher_class = L"DeskwandContractDispatcher";

// Widens each byte to a wchar_t, which keeps the text intact only while the flag is plain ASCII,
// as it is, for the child's command line.
std::wstring foreign_window_flag_w() {
    const std::string flag = foreign_window_flag;
    return std::wstring(flag.begin(), flag.end());
}

// Wine's ntdll exports wine_get_version and Windows' does not, so finding that export is the test;
// wine_ caches the answer per harness.
bool running_under_wine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// What the harness knows about each window it made. The window procedures are free
// functions, so this lives at namespace scope; one harness runs at a time.
struct WindowRecord {
    // Every message observed for this window, in handling order; it grows for the window's
    // lifetime and NativeHarness::seen reads it.
    std::vector<Seen> seen;
    WNDPROC original = nullptr;  // for subclassed controls
    // Unset means the system window brush; set by create_test_windows or paint.
    std::optional<COLORREF> colour;
    // BN_CLICKED count, kept on the top window's record, not the button's.
    int clicks = 0;
    // Zero means messages are handled without delay.
    std::chrono::milliseconds busy{0};
};

// Shared between the GUI thread, which fills it from the window procedures, and the test thread,
// which reads it; every access holds lock, and changed is signalled only when settled moves.
struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    std::map<HWND, WindowRecord> windows;
    // Markers rise by one per settle call, so keeping the maximum lets a waiter for marker 3
    // return even if 4 was handled before it looked.
    std::uint64_t settled = 0;  // highest settle marker handled
};

// A function-local static, so its construction is thread-safe; the harness destructor empties it
// so the next harness starts with no records.
Registry &registry() {
    static Registry instance;
    return instance;
}

// Records the message, and sleeps first if the window plays busy and the message was sent
// from another thread (the case in which SendMessage has to wait).
WNDPROC observe(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    Registry &reg = registry();
    std::chrono::milliseconds busy{0};
    WNDPROC original = nullptr;
    {
        std::lock_guard guard(reg.lock);
        // A window with no record, such as the top window during its own CreateWindowExW, is not
        // recorded, and the null return sends a control's message to DefWindowProcW.
        auto found = reg.windows.find(hwnd);
        if (found == reg.windows.end())
            return nullptr;
        found->second.seen.push_back(Seen{msg, static_cast<WParam>(wparam), static_cast<LParam>(lparam)});
        busy = found->second.busy;
        original = found->second.original;
    }
    // ISMEX_SEND set with ISMEX_REPLIED clear means SendMessage from another thread whose sender
    // is still blocked; with busy at 200 ms such a call takes at least 200 ms, while posted and
    // same-thread messages skip the sleep. The sleep runs after the lock is released so other
    // threads can still read the registry.
    if (busy.count() > 0 && (::InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_REPLIED)) == ISMEX_SEND)
        ::Sleep(static_cast<DWORD>(busy.count()));
    return original;
}

// The colour is copied under the lock and drawn after it, so GDI calls never run while the
// registry is held.
void fill_client(HWND hwnd, HDC dc, const RECT &area) {
    std::optional<COLORREF> colour;
    {
        std::lock_guard guard(registry().lock);
        auto found = registry().windows.find(hwnd);
        if (found != registry().windows.end())
            colour = found->second.colour;
    }
    // With no colour, COLOR_WINDOW + 1 used as a brush selects the system window colour, which
    // needs no DeleteObject.
    if (!colour) {
        ::FillRect(dc, &area, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
        return;
    }
    // A brush is made for each fill and deleted right after, so repeated repaints don't accumulate
    // GDI objects.
    HBRUSH brush = ::CreateSolidBrush(*colour);
    ::FillRect(dc, &area, brush);
    ::DeleteObject(brush);
}

LRESULT CALLBACK top_procedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Recorded before handling, so seen() also lists marker and paint messages; the returned
    // procedure is null here since top windows are not subclassed.
    observe(hwnd, msg, wparam, lparam);
    switch (msg) {
    case WM_COMMAND:
        // BN_CLICKED arrives as WM_COMMAND with the notification code in the high word and the
        // control ID in the low word; clicks from any other control are not counted.
        if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) == button_id) {
            std::lock_guard guard(registry().lock);
            registry().windows[hwnd].clicks += 1;
        }
        return 0;
    case WM_SETTLED: {
        std::lock_guard guard(registry().lock);
        registry().settled = std::max<std::uint64_t>(registry().settled, static_cast<std::uint64_t>(lparam));
        registry().changed.notify_all();
        return 0;
    }
    // Returning 1 tells the system the background is erased, here in the harness colour, since the
    // class has no background brush of its own.
    case WM_ERASEBKGND: {
        RECT area;
        ::GetClientRect(hwnd, &area);
        fill_client(hwnd, reinterpret_cast<HDC>(wparam), area);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(hwnd, &paint);
        // Only the invalid part in rcPaint is filled; BeginPaint and EndPaint validate it so
        // WM_PAINT is not sent again for it.
        fill_client(hwnd, dc, paint.rcPaint);
        ::EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_PRINTCLIENT: {
        // What PrintWindow asks for; Wine sends this but no WM_PAINT.
        RECT area;
        ::GetClientRect(hwnd, &area);
        fill_client(hwnd, reinterpret_cast<HDC>(wparam), area);
        return 0;
    }
    default: return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

// For subclassed controls: records the message, then hands it to the control's own procedure so
// the edit and button keep their behaviour.
LRESULT CALLBACK control_procedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WNDPROC original = observe(hwnd, msg, wparam, lparam);
    if (!original)
        return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    return ::CallWindowProcW(original, hwnd, msg, wparam, lparam);
}

// Work queued for the GUI thread, run by the dispatcher window.
struct TaskQueue {
    std::mutex lock;
    std::deque<std::function<void()>> tasks;
};

TaskQueue &task_queue() {
    static TaskQueue instance;
    return instance;
}

// Drains the queue until empty, so one WM_RUN_TASKS runs tasks queued by several on_gui calls;
// each task runs outside the lock so it may queue further work.
LRESULT CALLBACK dispatcher_procedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg != WM_RUN_TASKS)
        return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard guard(task_queue().lock);
            if (task_queue().tasks.empty())
                break;
            task = std::move(task_queue().tasks.front());
            task_queue().tasks.pop_front();
        }
        task();
    }
    return 0;
}

void register_classes() {
    // The lambda runs once per process; if registering failed, the false result sticks and every
    // later call throws without retrying.
    static const bool registered = [] {
        WNDCLASSW top{};
        top.lpfnWndProc = top_procedure;
        top.hInstance = ::GetModuleHandleW(nullptr);
        top.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        top.lpszClassName = top_class;
        WNDCLASSW dispatcher{};
        dispatcher.lpfnWndProc = dispatcher_procedure;
        dispatcher.hInstance = ::GetModuleHandleW(nullptr);
        dispatcher.lpszClassName = dispatcher_class;
        return ::RegisterClassW(&top) != 0 && ::RegisterClassW(&dispatcher) != 0;
    }();
    if (!registered)
        throw std::runtime_error("RegisterClassW failed");
}

// Runs on the window's thread, so no message reaches the control between the two steps.
void subclass(HWND control) {
    // SetWindowLongPtrW returns the procedure it replaced; control_procedure forwards to it, and
    // the record made here by operator[] is what observe looks up.
    auto original = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(control_procedure)));
    std::lock_guard guard(registry().lock);
    registry().windows[control].original = original;
}

// The top-level window with its edit control and button; the calling thread owns them.
TestWindows create_test_windows(const Rect &rect, std::optional<COLORREF> colour = std::nullopt) {
    register_classes();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // The size comes from the rectangle's corners: {100, 100, 500, 400} gives a window 400 by 300
    // placed at (100, 100).
    HWND top = ::CreateWindowExW(0, top_class, reinterpret_cast<const wchar_t *>(top_title), WS_OVERLAPPEDWINDOW,
                                 rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                 instance, nullptr);
    if (!top)
        throw std::runtime_error("CreateWindowExW failed");
    {
        std::lock_guard guard(registry().lock);
        // The record is made only after creation, so messages during CreateWindowExW go
        // unrecorded; a null colour leaves the system brush.
        registry().windows[top].colour = colour;
    }
    // Both controls sit near the top-left corner, the edit at (10, 10) and the button at (10, 44)
    // below it, leaving the client centre free.
    HWND edit = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200,
                                  24, top, reinterpret_cast<HMENU>(edit_id), instance, nullptr);
    HWND button = ::CreateWindowExW(0, L"BUTTON", reinterpret_cast<const wchar_t *>(button_text),
                                    WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 44, 100, 28, top,
                                    reinterpret_cast<HMENU>(button_id), instance, nullptr);
    if (!edit || !button)
        throw std::runtime_error("creating the child controls failed");
    subclass(edit);
    subclass(button);
    ::ShowWindow(top, SW_SHOWNORMAL);
    ::UpdateWindow(top);
    return TestWindows{reinterpret_cast<Handle>(top), reinterpret_cast<Handle>(edit), reinterpret_cast<Handle>(button)};
}

// Closes a kernel handle when it goes.
class UniqueHandle {
public:
    UniqueHandle() = default;
    // Takes ownership; reset treats null and INVALID_HANDLE_VALUE alike as empty.
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    // Move only: the source is left empty, so exactly one object closes the handle.
    UniqueHandle(UniqueHandle &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle &operator=(UniqueHandle &&other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    ~UniqueHandle() { reset(); }
    HANDLE get() const { return handle_; }
    void reset() {
        if (handle_ && handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// This test program started again in window-owner mode: it shows the test windows, writes
// their handles to its standard output and keeps them until its standard input closes.
class ForeignProcess {
public:
    ForeignProcess(const Rect &rect, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        // Both pipes start inheritable so the child can get its ends; the parent's ends are
        // switched off below.
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE child_in = nullptr, parent_in = nullptr, parent_out = nullptr, child_out = nullptr;
        if (!::CreatePipe(&child_in, &parent_in, &inheritable, 0))
            throw std::runtime_error("CreatePipe failed");
        // The child's ends close when the constructor returns, after CreateProcessW has given the
        // child copies; then the child is the only writer, so PeekNamedPipe fails once it exits
        // rather than waiting forever.
        UniqueHandle child_stdin(child_in);
        stdin_ = UniqueHandle(parent_in);
        if (!::CreatePipe(&parent_out, &child_out, &inheritable, 0))
            throw std::runtime_error("CreatePipe failed");
        UniqueHandle child_stdout(child_out);
        // The parent's ends are next made non-inheritable; if the child inherited the write end of
        // its own standard input, its reads would never see end-of-file when the destructor closes
        // stdin_.
        stdout_ = UniqueHandle(parent_out);
        ::SetHandleInformation(stdin_.get(), HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(stdout_.get(), HANDLE_FLAG_INHERIT, 0);

        wchar_t program[MAX_PATH];
        ::GetModuleFileNameW(nullptr, program, MAX_PATH);
        // For example "<program>" --contract-window-owner 0 0 300 200 255 0 0: the flag, four
        // rectangle edges and three colour parts, the nine arguments run_foreign_window_owner
        // checks for.
        std::wstring command = L"\"" + std::wstring(program) + L"\" " + foreign_window_flag_w();
        for (long value : {rect.left, rect.top, rect.right, rect.bottom, long{red}, long{green}, long{blue}})
            command += L" " + std::to_wstring(value);

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = child_stdin.get();
        startup.hStdOutput = child_stdout.get();
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION started{};
        // bInheritHandles TRUE is what passes the child pipe ends given in STARTUPINFOW.
        if (!::CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started))
            throw std::runtime_error("CreateProcessW failed");
        process_ = UniqueHandle(started.hProcess);
        ::CloseHandle(started.hThread);
        // Blocks until the child prints its handle line, for at most gui_timeout.
        windows_ = read_handles();
    }

    ~ForeignProcess() {
        // Closing the write end gives the child's stdin reader end-of-file, which posts WM_QUIT to
        // its loop; if it has not exited within 10 seconds it is terminated with code 1.
        stdin_.reset();  // the owner's cue to close its windows and end
        if (::WaitForSingleObject(process_.get(), 10000) != WAIT_OBJECT_0)
            ::TerminateProcess(process_.get(), 1);
    }

    const TestWindows &windows() const { return windows_; }

private:
    TestWindows read_handles() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + gui_timeout;
        // Polls rather than blocking in ReadFile so the deadline can be checked; reading stops
        // once a newline has arrived.
        while (line.find('\n') == std::string::npos) {
            DWORD available = 0;
            // Fails once the child has ended and the pipe's write end is gone.
            if (!::PeekNamedPipe(stdout_.get(), nullptr, 0, nullptr, &available, nullptr))
                throw std::runtime_error("the window-owner process ended early");
            if (available == 0) {
                if (std::chrono::steady_clock::now() > deadline)
                    throw std::runtime_error("the window-owner process did not report its windows");
                ::Sleep(10);
                continue;
            }
            char chunk[128];
            DWORD got = 0;
            // Never asks for more than is waiting, so ReadFile returns without blocking; at most
            // 128 bytes each pass.
            if (!::ReadFile(stdout_.get(), chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr))
                throw std::runtime_error("reading from the window-owner process failed");
            line.append(chunk, got);
        }
        long long top = 0, edit = 0, button = 0;
        // Expects three decimal integers, top, edit and button, as run_foreign_window_owner prints
        // them.
        if (std::sscanf(line.c_str(), "%lld %lld %lld", &top, &edit, &button) != 3)
            throw std::runtime_error("the window-owner process wrote no handles");
        return TestWindows{static_cast<Handle>(top), static_cast<Handle>(edit), static_cast<Handle>(button)};
    }

    UniqueHandle stdin_, stdout_, process_;
    TestWindows windows_;
};

class NativeHarness final : public Harness {
public:
    NativeHarness() : backend_(deskwand::platform::make_native_backend()) {
        register_classes();
        // The promise carries the dispatcher window from the new thread, since windows belong to
        // the thread that creates them and that thread runs the loop.
        std::promise<HWND> ready;
        auto dispatcher = ready.get_future();
        thread_ = std::thread([this, &ready] { run_loop(ready); });
        // Detached on timeout so the throw does not destroy a joinable std::thread, which would
        // call std::terminate.
        if (dispatcher.wait_for(gui_timeout) != std::future_status::ready) {
            thread_.detach();
            throw std::runtime_error("the GUI thread did not start");
        }
        dispatcher_ = dispatcher.get();
    }

    ~NativeHarness() override {
        try {
            // Tear-down runs on the GUI thread because DestroyWindow works only on the thread that
            // made the window; PostQuitMessage then ends run_loop.
            on_gui([this] {
                for (HWND hwnd : tops_)
                    if (::IsWindow(hwnd))
                        ::DestroyWindow(hwnd);
                ::DestroyWindow(dispatcher_);
                ::PostQuitMessage(0);
            });
        } catch (const std::exception &) {}
        // Errors from on_gui were swallowed so the destructor never throws; the thread is joined
        // only if the loop reported finishing, otherwise detached.
        if (finished_.wait_for(gui_timeout) == std::future_status::ready)
            thread_.join();
        else
            thread_.detach();
        // The registry is process-wide, so records and the settle count are cleared for the next
        // harness; the ForeignProcess members are destroyed after this body, ending their owners.
        std::lock_guard guard(registry().lock);
        registry().windows.clear();
        registry().settled = 0;
    }

    WinApi &api() override { return *backend_; }

    std::vector<Rect> monitors() override {
        std::vector<Rect> found;
        // Capture-free, so it converts to the callback pointer, with the vector passed through the
        // LPARAM; monitors whose info can't be read are skipped, and TRUE keeps enumeration going.
        auto collect = [](HMONITOR monitor, HDC, LPRECT, LPARAM into) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (!::GetMonitorInfoW(monitor, &info))
                return TRUE;
            auto &list = *reinterpret_cast<std::vector<Rect> *>(into);
            Rect r{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
            // The primary goes to the front; the others keep enumeration order.
            if (info.dwFlags & MONITORINFOF_PRIMARY)
                list.insert(list.begin(), r);
            else
                list.push_back(r);
            return TRUE;
        };
        ::EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&found));
        return found;
    }

    TestWindows create_windows(const Rect &rect) override {
        // Created on the GUI thread so its loop dispatches their messages; tops_ lists them for
        // the destructor.
        return on_gui([&] {
            TestWindows windows = create_test_windows(rect);
            tops_.push_back(reinterpret_cast<HWND>(windows.top));
            return windows;
        });
    }

    TestWindows foreign_windows(const Rect &rect, std::uint8_t red, std::uint8_t green, std::uint8_t blue) override {
        // Each ForeignProcess is kept until the harness goes, so the other process keeps its
        // windows that long.
        foreign_.push_back(std::make_unique<ForeignProcess>(rect, red, green, blue));
        return foreign_.back()->windows();
    }

    void destroy_window(Handle hwnd) override {
        on_gui([&] { ::DestroyWindow(reinterpret_cast<HWND>(hwnd)); });
    }

    Point client_origin(Handle hwnd) override {
        // Maps the client area's (0, 0) to screen coordinates.
        POINT origin{0, 0};
        ::ClientToScreen(reinterpret_cast<HWND>(hwnd), &origin);
        return Point{origin.x, origin.y};
    }

    ShowState show_state(Handle hwnd) override {
        HWND window = reinterpret_cast<HWND>(hwnd);
        // Visibility is checked first, so a hidden window reports hidden even if it is minimised
        // or maximised.
        if (!::IsWindowVisible(window))
            return ShowState::hidden;
        if (::IsIconic(window))
            return ShowState::minimized;
        if (::IsZoomed(window))
            return ShowState::maximized;
        return ShowState::normal;
    }

    // Copies the matches under the lock, in handling order; a window without a record gives an
    // empty list.
    std::vector<Seen> seen(Handle hwnd, std::vector<unsigned> kinds) override {
        std::lock_guard guard(registry().lock);
        std::vector<Seen> matching;
        auto found = registry().windows.find(reinterpret_cast<HWND>(hwnd));
        if (found == registry().windows.end())
            return matching;
        for (const Seen &s : found->second.seen)
            if (std::find(kinds.begin(), kinds.end(), s.msg) != kinds.end())
                matching.push_back(s);
        return matching;
    }

    void settle(Handle hwnd) override {
        // Posted messages of one thread are handled in order, so the marker comes last.
        const std::uint64_t marker = ++settle_markers_;
        // Posted to the root window because only top_procedure handles WM_SETTLED; a child handle
        // thus settles its top window, which shares the thread's queue.
        HWND top = ::GetAncestor(reinterpret_cast<HWND>(hwnd), GA_ROOT);
        if (!::PostMessageW(top, WM_SETTLED, 0, static_cast<LPARAM>(marker)))
            throw std::runtime_error("posting the settle marker failed");
        std::unique_lock guard(registry().lock);
        // Waits with a predicate, so spurious wake-ups and a marker handled before the wait began
        // are both covered.
        if (!registry().changed.wait_for(guard, gui_timeout, [&] { return registry().settled >= marker; }))
            throw std::runtime_error("posted messages were not handled in time");
    }

    int button_clicks(const TestWindows &windows) override {
        std::lock_guard guard(registry().lock);
        auto found = registry().windows.find(reinterpret_cast<HWND>(windows.top));
        return found == registry().windows.end() ? 0 : found->second.clicks;
    }

    void set_busy(Handle hwnd, std::chrono::milliseconds delay) override {
        std::lock_guard guard(registry().lock);
        // operator[] makes a record if none exists; the delay applies from the next message
        // observe sees.
        registry().windows[reinterpret_cast<HWND>(hwnd)].busy = delay;
    }

    void paint(Handle hwnd, std::uint8_t red, std::uint8_t green, std::uint8_t blue) override {
        {
            std::lock_guard guard(registry().lock);
            // The colour is stored first and the repaint forced on the GUI thread, so the window
            // shows it before paint returns.
            registry().windows[reinterpret_cast<HWND>(hwnd)].colour = RGB(red, green, blue);
        }
        on_gui([&] {
            ::InvalidateRect(reinterpret_cast<HWND>(hwnd), nullptr, TRUE);
            ::UpdateWindow(reinterpret_cast<HWND>(hwnd));
        });
    }

    std::optional<std::u16string> clipboard_text() override {
        // Another test step may still be closing it; try briefly rather than forever.
        for (int attempt = 0; !::OpenClipboard(nullptr); ++attempt) {
            if (attempt == 100)
                throw std::runtime_error("the clipboard stayed busy");
            ::Sleep(10);
        }
        std::optional<std::u16string> text;
        if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            // CF_UNICODETEXT is null-terminated UTF-16, so the string ends at the first null unit;
            // no text, or a failed lock, gives nothing.
            if (auto *units = static_cast<const char16_t *>(::GlobalLock(data))) {
                text = std::u16string(units);
                ::GlobalUnlock(data);
            }
        }
        ::CloseClipboard();
        return text;
    }

    void hold_clipboard(bool with_owner_window) override {
        // The dispatcher as owner, or no window, matching the two clipboard exclusion limits.
        HWND owner = with_owner_window ? dispatcher_ : nullptr;
        // Opened on the GUI thread so a thread other than the test's holds it; release_clipboard
        // closes it on that same thread.
        bool held = on_gui([owner] { return ::OpenClipboard(owner) != FALSE; });
        if (!held)
            throw std::runtime_error("the harness could not open the clipboard");
    }

    void release_clipboard() override {
        on_gui([] { ::CloseClipboard(); });
    }

    std::string differs(Limit limit) override {
        // Outside Wine every limit is reproduced, so every reason is empty.
        if (!wine_)
            return {};
        switch (limit) {
        case Limit::print_window: return {};
        case Limit::print_window_other_process:
            return "under Wine, PrintWindow leaves the bitmap untouched for a window of another process";
        case Limit::clipboard_owner_exclusion: return {};
        case Limit::clipboard_null_exclusion:
            return "under Wine, OpenClipboard(NULL) succeeds while another thread holds the clipboard opened with NULL";
        case Limit::button_controls: return {};
        case Limit::class_name_error_code:
            return "under Wine, GetClassNameW on a destroyed window fails with ERROR_INVALID_PARAMETER (87), "
                   "not ERROR_INVALID_WINDOW_HANDLE";
        case Limit::system_message_texts:
            return "Wine's message table words most texts its own way (\"Access denied.\" for \"Access is denied.\")";
        }
        return {};
    }

private:
    void run_loop(std::promise<HWND> &ready) {
        // HWND_MESSAGE makes it message-only: it receives posted messages and is never shown.
        HWND dispatcher = ::CreateWindowExW(0, dispatcher_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                            ::GetModuleHandleW(nullptr), nullptr);
        // Set before the loop so the constructor can return; a null dispatcher skips the loop and
        // the thread ends at once.
        ready.set_value(dispatcher);
        if (dispatcher) {
            // Key messages are dispatched as they come, untranslated: the cases look at the
            // messages themselves, not at characters made from the thread's key state.
            MSG msg;
            while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
                ::DispatchMessageW(&msg);
        }
        // Lets the destructor wait for the loop's end before joining.
        finished_promise_.set_value();
    }

    // Runs `work` on the GUI thread and returns its result, waiting at most gui_timeout.
    template <class Work>
    auto on_gui(Work work) -> decltype(work()) {
        using Result = decltype(work());
        // packaged_task is move-only, so a shared_ptr lets the copyable std::function hold it; an
        // exception thrown by work is stored in the future and rethrown by get.
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        auto result = task->get_future();
        {
            std::lock_guard guard(task_queue().lock);
            task_queue().tasks.emplace_back([task] { (*task)(); });
        }
        if (!::PostMessageW(dispatcher_, WM_RUN_TASKS, 0, 0))
            throw std::runtime_error("the GUI thread is gone");
        // On timeout the task stays queued and may still run later.
        if (result.wait_for(gui_timeout) != std::future_status::ready)
            throw std::runtime_error("the GUI thread did not answer in time");
        return result.get();
    }

    std::unique_ptr<WinApi> backend_;
    std::thread thread_;
    std::promise<void> finished_promise_;
    // Declared after finished_promise_, so the promise exists when its future is taken.
    std::future<void> finished_ = finished_promise_.get_future();
    HWND dispatcher_ = nullptr;
    std::vector<HWND> tops_;  // touched on the GUI thread only
    std::vector<std::unique_ptr<ForeignProcess>> foreign_;
    // Counts settle calls; only the test thread touches it.
    std::uint64_t settle_markers_ = 0;
    const bool wine_ = running_under_wine();
};

}  // namespace

int run_foreign_window_owner(int argc, char **argv) {
    // Program name, the flag and seven numbers: left, top, right, bottom, red, green, blue.
    if (argc != 9)
        return 2;
    long values[7];
    // Values start at argv[2], after the program name and the flag.
    for (int i = 0; i < 7; ++i)
        values[i] = std::strtol(argv[i + 2], nullptr, 10);
    const Rect rect{values[0], values[1], values[2], values[3]};
    TestWindows windows = create_test_windows(
        rect, RGB(static_cast<BYTE>(values[4]), static_cast<BYTE>(values[5]), static_cast<BYTE>(values[6])));
    // Flushed at once because the parent waits for this newline-terminated line on a pipe.
    std::printf("%lld %lld %lld\n", static_cast<long long>(windows.top), static_cast<long long>(windows.edit),
                static_cast<long long>(windows.button));
    std::fflush(stdout);

    // Ends when the parent closes our standard input, or after a minute if it never does.
    const DWORD loop_thread = ::GetCurrentThreadId();
    // The read blocks until the parent closes the pipe; end-of-file or a read error then ends the
    // main loop with WM_QUIT.
    std::thread([loop_thread] {
        char ignored;
        while (std::fread(&ignored, 1, 1, stdin) == 1) {}
        ::PostThreadMessageW(loop_thread, WM_QUIT, 0, 0);
    }).detach();
    // A thread timer with no window arrives as WM_TIMER with a null hwnd and this id in wParam,
    // ending the loop after 60000 ms.
    const UINT_PTR lifetime = ::SetTimer(nullptr, 0, 60000, nullptr);
    MSG msg;
    // Dispatches the windows' messages on this thread, which made them; after the loop the top
    // window is destroyed, its child controls with it.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == lifetime)
            break;
        ::DispatchMessageW(&msg);
    }
    ::DestroyWindow(reinterpret_cast<HWND>(windows.top));
    return 0;
}

HarnessFactory native_harness() {
    // Offers the harness under the backend name "native".
    return {"native", [] { return std::unique_ptr<Harness>(std::make_unique<NativeHarness>()); }};
}

}  // namespace contract
