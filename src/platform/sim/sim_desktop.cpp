// The simulated desktop's state and its Windows-like answers to every WinApi call.
#include "platform/sim/sim_desktop.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "platform/win_constants.hpp"

namespace deskwand::platform::sim {

namespace {

// Last errors are per thread, as GetLastError is.
thread_local unsigned long t_last_error = 0;

constexpr unsigned long error_invalid_index = 1413;        // ERROR_INVALID_INDEX
constexpr unsigned long error_message_sync_only = 1159;    // ERROR_MESSAGE_SYNC_ONLY
constexpr Handle first_handle = 0x10010;
constexpr Handle handle_step = 4;
constexpr std::size_t max_bitmap_bytes = std::size_t{1} << 30;
constexpr std::size_t max_block_bytes = std::size_t{1} << 31;

constexpr long WS_MAXIMIZE = 0x01000000;
constexpr long WS_VISIBLE = 0x10000000;
constexpr long WS_MINIMIZE = 0x20000000;
constexpr long WS_CHILD = 0x40000000;
constexpr int GWL_STYLE = -16;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;
constexpr unsigned SWP_SHOWWINDOW = 0x0040;
constexpr unsigned SWP_HIDEWINDOW = 0x0080;
constexpr unsigned MOUSEEVENTF_XDOWN = 0x0080;
constexpr unsigned MOUSEEVENTF_XUP = 0x0100;

// Every simulated window runs on one made-up thread of its process.
constexpr unsigned long window_thread_id = 0x1F40;
// Windows calls a window hung when it has not taken a message for five seconds;
// SendMessageTimeout with SMTO_ABORTIFHUNG gives up on such a window at once.
constexpr double hung_after_seconds = 5.0;

unsigned long own_process_id() {
#ifdef _WIN32
    return static_cast<unsigned long>(::_getpid());
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::size_t this_thread_key() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }

std::int64_t as_arg(std::uint64_t v) { return static_cast<std::int64_t>(v); }

std::string describe_handle(Handle hwnd) { return "no simulated window with handle " + std::to_string(hwnd); }

// A zero-terminated UTF-16 text at an address the caller gave (WM_SETTEXT's lParam).
std::u16string read_wide(LParam address) {
    if (address == 0)
        return {};
    const auto *p = reinterpret_cast<const char16_t *>(address);
    std::u16string text;
    while (*p != 0)
        text.push_back(*p++);
    return text;
}

}  // namespace

SimDesktop::SimDesktop() { reset_locked(); }

// ---------------------------------------------------------------- set-up and inspection

void SimDesktop::reset() {
    Lock lock(mutex_);
    reset_locked();
}

void SimDesktop::reset_locked() {
    monitors_ = {Monitor{0, 0, 1920, 1080}};
    dpi_aware_ = false;
    windows_.clear();
    z_order_.clear();
    cursor_ = Point{0, 0};
    keys_.fill(false);
    clipboard_.reset();
    clipboard_held_ = false;
    clipboard_open_ = false;
    clipboard_thread_ = 0;
    dcs_.clear();
    bitmaps_.clear();
    memory_.clear();
    failures_.clear();
    events_.clear();
    next_handle_ = first_handle;
    created_ = 0;
}

void SimDesktop::set_monitors(const std::vector<Monitor> &monitors) {
    if (monitors.empty())
        throw std::invalid_argument("at least one monitor is needed (the first is the primary)");
    for (const Monitor &m : monitors)
        if (m.width <= 0 || m.height <= 0)
            throw std::invalid_argument("monitor width and height must be positive");
    if (monitors.front().left != 0 || monitors.front().top != 0)
        throw std::invalid_argument("the primary monitor's top-left corner is (0, 0)");
    Lock lock(mutex_);
    monitors_ = monitors;
}

std::vector<Monitor> SimDesktop::monitors() const {
    Lock lock(mutex_);
    return monitors_;
}

bool SimDesktop::is_dpi_aware() const {
    Lock lock(mutex_);
    return dpi_aware_;
}

Handle SimDesktop::create_window(const WindowSpec &spec) {
    if (spec.rect.right < spec.rect.left || spec.rect.bottom < spec.rect.top)
        throw std::invalid_argument("window rect must have right >= left and bottom >= top");
    Lock lock(mutex_);
    if (spec.parent != 0 && find(spec.parent) == nullptr)
        throw std::invalid_argument("parent: " + describe_handle(spec.parent));
    Handle hwnd = new_handle();
    Window &w = add_window(hwnd);
    w.class_name = spec.class_name;
    if (spec.process_id != 0)
        w.process_id = spec.process_id;
    w.rect = spec.rect;
    w.client_offset = spec.client_offset;
    w.parent = spec.parent;
    w.topmost = spec.parent == 0 && (spec.topmost || (spec.exstyle & WS_EX_TOPMOST) != 0);
    w.show = spec.show;
    w.exstyle = spec.exstyle & ~WS_EX_TOPMOST;
    w.color = spec.color;
    w.text = spec.text;
    if (w.parent == 0)
        raise_in_z_order(hwnd);
    return hwnd;
}

void SimDesktop::destroy_window(Handle hwnd) {
    Lock lock(mutex_);
    existing(hwnd);
    destroy_with_children(hwnd);
}

void SimDesktop::destroy_with_children(Handle hwnd) {
    std::vector<Handle> doomed{hwnd};
    for (std::size_t i = 0; i < doomed.size(); ++i)
        for (const auto &[handle, w] : windows_)
            if (w.parent == doomed[i])
                doomed.push_back(handle);
    for (Handle h : doomed) {
        remove_from_z_order(h);
        windows_.erase(h);
    }
}

WindowInfo SimDesktop::window_info(Handle hwnd) const {
    Lock lock(mutex_);
    const Window &w = existing(hwnd);
    return WindowInfo{w.rect,
                      Point{w.rect.left + w.client_offset.x, w.rect.top + w.client_offset.y},
                      w.parent,
                      w.topmost,
                      w.show,
                      w.exstyle | (w.topmost ? WS_EX_TOPMOST : 0),
                      w.text,
                      w.class_name,
                      w.process_id};
}

std::vector<Handle> SimDesktop::z_order() const {
    Lock lock(mutex_);
    return z_order_;
}

void SimDesktop::set_pixels(Handle hwnd, Color color) {
    Lock lock(mutex_);
    Window &w = existing(hwnd);
    w.color = color;
    w.pixels.reset();
    w.pixels_width = w.pixels_height = 0;
}

void SimDesktop::set_pixels(Handle hwnd, const std::uint8_t *bgrx, std::size_t size) {
    Lock lock(mutex_);
    Window &w = existing(hwnd);
    long width = w.rect.right - w.rect.left;
    long height = w.rect.bottom - w.rect.top;
    auto expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (size != expected)
        throw std::invalid_argument("expected " + std::to_string(expected) + " bytes (" + std::to_string(width) +
                                    " x " + std::to_string(height) + " BGRX pixels), got " + std::to_string(size));
    w.pixels = std::make_shared<const std::vector<std::uint8_t>>(bgrx, bgrx + size);
    w.pixels_width = width;
    w.pixels_height = height;
}

void SimDesktop::set_message_delay(Handle hwnd, double seconds) {
    if (!(seconds >= 0))
        throw std::invalid_argument("the message delay must be a non-negative number of seconds");
    Lock lock(mutex_);
    existing(hwnd).message_delay = seconds;
}

std::u16string SimDesktop::window_text(Handle hwnd) const {
    Lock lock(mutex_);
    return existing(hwnd).text;
}

Point SimDesktop::cursor() const {
    Lock lock(mutex_);
    return cursor_;
}

bool SimDesktop::key_down(int vk) const {
    Lock lock(mutex_);
    return vk >= 0 && vk < 256 && keys_[static_cast<std::size_t>(vk)];
}

std::vector<int> SimDesktop::keys_down() const {
    Lock lock(mutex_);
    std::vector<int> down;
    for (int vk = 0; vk < 256; ++vk)
        if (keys_[static_cast<std::size_t>(vk)])
            down.push_back(vk);
    return down;
}

std::optional<std::u16string> SimDesktop::clipboard_text() const {
    Lock lock(mutex_);
    return clipboard_;
}

void SimDesktop::set_clipboard_text(const std::u16string &text) {
    Lock lock(mutex_);
    clipboard_ = text;
}

void SimDesktop::hold_clipboard(bool held) {
    Lock lock(mutex_);
    clipboard_held_ = held;
}

std::size_t SimDesktop::live_dcs() const {
    Lock lock(mutex_);
    return dcs_.size();
}

std::size_t SimDesktop::live_bitmaps() const {
    Lock lock(mutex_);
    return bitmaps_.size();
}

std::size_t SimDesktop::live_memory_blocks() const {
    Lock lock(mutex_);
    return memory_.size();
}

std::vector<Event> SimDesktop::events() const {
    Lock lock(mutex_);
    return events_;
}

void SimDesktop::clear_events() {
    Lock lock(mutex_);
    events_.clear();
}

const std::set<std::string> &SimDesktop::failable_names() {
    static const std::set<std::string> names{
        "GetSystemMetrics", "SetProcessDPIAware", "EnumWindows", "EnumChildWindows", "GetWindowTextW",
        "InternalGetWindowText", "SendMessageTimeout", "GetClassNameW", "GetWindowThreadProcessId",
        "ChildWindowFromPointEx", "ShowWindow", "SetWindowPos", "ScreenToClient",
        "GetWindowRect", "GetParent", "GetWindowLongW", "SetWindowLongW", "SetCursorPos", "GetCursorPos",
        "GetAsyncKeyState", "SendMessage", "PostMessage", "GetWindowDC", "ReleaseDC", "CreateCompatibleDC",
        "CreateCompatibleBitmap", "SelectObject", "PrintWindow", "GetObject", "GetBitmapBits", "DeleteObject",
        "DeleteDC", "OpenClipboard", "EmptyClipboard", "SetClipboardData", "CloseClipboard", "GlobalAlloc",
        "GlobalLock", "GlobalUnlock", "GlobalSize", "GlobalFree"};
    return names;
}

void SimDesktop::fail_next(const std::string &name, unsigned long error, int count) {
    std::string canonical = name;
    if (canonical == "SendMessageW" || canonical == "PostMessageW" || canonical == "SendMessageTimeoutW")
        canonical.pop_back();
    if (failable_names().count(canonical) == 0)
        throw std::invalid_argument("'" + name + "' is not a simulated Windows call that can fail");
    if (count < 0)
        throw std::invalid_argument("count must not be negative");
    Lock lock(mutex_);
    if (count == 0)
        failures_.erase(canonical);
    else
        failures_[canonical] = Injected{error, count};
}

// ---------------------------------------------------------------- helpers (mutex held)

void SimDesktop::record(const char *name, std::vector<EventArg> args) {
    events_.push_back(Event{now_seconds(), name, std::move(args)});
}

bool SimDesktop::injected(const char *name) {
    auto it = failures_.find(name);
    if (it == failures_.end())
        return false;
    fail(it->second.error);
    if (--it->second.count <= 0)
        failures_.erase(it);
    return true;
}

void SimDesktop::fail(unsigned long code) { t_last_error = code; }

unsigned long SimDesktop::last_error() const { return t_last_error; }

std::u16string SimDesktop::FormatMessageW(unsigned long code) {
    const char16_t *text = nullptr;
    switch (code) {
    case 0: text = u"The operation completed successfully."; break;
    case winerror::access_denied: text = u"Access is denied."; break;
    case winerror::invalid_handle: text = u"The handle is invalid."; break;
    case winerror::not_enough_memory: text = u"Not enough memory resources are available to process this command."; break;
    case winerror::invalid_parameter: text = u"The parameter is incorrect."; break;
    case winerror::invalid_window_handle: text = u"Invalid window handle."; break;
    case winerror::clipboard_not_open: text = u"Thread does not have a clipboard open."; break;
    case winerror::timeout: text = u"This operation returned because the timeout period expired."; break;
    case error_message_sync_only: text = u"The message can be used only with synchronous operations."; break;
    case error_invalid_index: text = u"Invalid index."; break;
    default:
        return {};
    }
    return std::u16string(text) + u"\r\n";
}

Handle SimDesktop::new_handle() {
    // Adopted toolkit windows bring their own handles; never hand out one of theirs.
    Handle h;
    do {
        h = next_handle_;
        next_handle_ += handle_step;
    } while (windows_.count(h) || dcs_.count(h) || bitmaps_.count(h) || memory_.count(h));
    return h;
}

SimDesktop::Window &SimDesktop::add_window(Handle hwnd) {
    Window &w = windows_[hwnd];
    w.created = ++created_;
    w.process_id = own_process_id();
    return w;
}

std::vector<Handle> SimDesktop::children_in_order(Handle parent) const {
    std::vector<std::pair<std::uint64_t, Handle>> found;
    for (const auto &[handle, w] : windows_)
        if (w.parent == parent)
            found.emplace_back(w.created, handle);
    std::sort(found.begin(), found.end());
    std::vector<Handle> children;
    for (const auto &entry : found)
        children.push_back(entry.second);
    return children;
}

int SimDesktop::copy_text(const std::u16string &text, char16_t *buffer, int max_count) {
    if (buffer == nullptr || max_count <= 0)
        return 0;
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(max_count) - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
}

SimDesktop::Window *SimDesktop::find(Handle hwnd) {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
}

const SimDesktop::Window *SimDesktop::find(Handle hwnd) const {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
}

SimDesktop::Window &SimDesktop::existing(Handle hwnd) {
    Window *w = find(hwnd);
    if (w == nullptr)
        throw std::invalid_argument(describe_handle(hwnd));
    return *w;
}

const SimDesktop::Window &SimDesktop::existing(Handle hwnd) const {
    const Window *w = find(hwnd);
    if (w == nullptr)
        throw std::invalid_argument(describe_handle(hwnd));
    return *w;
}

Rect SimDesktop::virtual_screen() const {
    Rect r{monitors_.front().left, monitors_.front().top, monitors_.front().left + monitors_.front().width,
           monitors_.front().top + monitors_.front().height};
    for (const Monitor &m : monitors_) {
        r.left = std::min(r.left, m.left);
        r.top = std::min(r.top, m.top);
        r.right = std::max(r.right, m.left + m.width);
        r.bottom = std::max(r.bottom, m.top + m.height);
    }
    return r;
}

// Front of the window's band: topmost windows always stay ahead of the others.
void SimDesktop::raise_in_z_order(Handle hwnd) {
    remove_from_z_order(hwnd);
    auto position = z_order_.begin();
    if (!windows_.at(hwnd).topmost)
        position = std::find_if(z_order_.begin(), z_order_.end(),
                                [this](Handle h) { return !windows_.at(h).topmost; });
    z_order_.insert(position, hwnd);
}

void SimDesktop::remove_from_z_order(Handle hwnd) {
    z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), hwnd), z_order_.end());
}

// Moves a window and, as Windows does, every descendant with it.
void SimDesktop::move_window(Handle hwnd, long dx, long dy) {
    if (dx == 0 && dy == 0)
        return;
    std::vector<Handle> moving{hwnd};
    for (std::size_t i = 0; i < moving.size(); ++i)
        for (const auto &[handle, w] : windows_)
            if (w.parent == moving[i])
                moving.push_back(handle);
    for (Handle h : moving) {
        Rect &r = windows_.at(h).rect;
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

long SimDesktop::style_of(const Window &w) const {
    long style = 0;
    if (w.show != ShowState::hidden)
        style |= WS_VISIBLE;
    if (w.show == ShowState::minimized)
        style |= WS_MINIMIZE;
    if (w.show == ShowState::maximized)
        style |= WS_MAXIMIZE;
    if (w.parent != 0)
        style |= WS_CHILD;
    return style;
}

bool SimDesktop::ctrl_down() const { return keys_[17] || keys_[162] || keys_[163]; }

// The window behaves like a plain edit control.
LParam SimDesktop::handle_message(Window &w, unsigned msg, WParam wparam, LParam lparam) {
    switch (msg) {
    case WM_CHAR: {
        auto unit = static_cast<char16_t>(wparam & 0xFFFF);
        if (unit == 8) {
            if (!w.text.empty()) {
                bool pair = w.text.size() >= 2 && (w.text.back() & 0xFC00) == 0xDC00 &&
                            (w.text[w.text.size() - 2] & 0xFC00) == 0xD800;
                w.text.resize(w.text.size() - (pair ? 2 : 1));
            }
        } else {
            w.text.push_back(unit);
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (wparam == 'V' && ctrl_down() && clipboard_)
            w.text += *clipboard_;
        return 0;
    case WM_SETTEXT:
        w.text = read_wide(lparam);
        return 1;
    case WM_GETTEXT: {
        if (wparam == 0 || lparam == 0)
            return 0;
        std::size_t n = std::min<std::size_t>(w.text.size(), wparam - 1);
        auto *out = reinterpret_cast<char16_t *>(lparam);
        std::copy_n(w.text.data(), n, out);
        out[n] = 0;
        return static_cast<LParam>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LParam>(w.text.size());
    default:
        return 0;
    }
}

void SimDesktop::free_bitmap(std::map<Handle, Bitmap>::iterator it) { bitmaps_.erase(it); }

void SimDesktop::release_bitmap_from(DeviceContext &dc) {
    auto it = bitmaps_.find(dc.selected);
    dc.selected = stock_bitmap;
    if (it == bitmaps_.end())
        return;
    it->second.selected_into = 0;
    if (it->second.delete_pending)
        free_bitmap(it);
}

// Draws the window's picture (window-rect sized, or its client area with PW_CLIENTONLY)
// at the bitmap's top-left corner, clipped to the bitmap.
void SimDesktop::paint_window_into(const Window &w, Bitmap &bitmap, unsigned flags) const {
    long origin_x = 0, origin_y = 0;
    long width = w.rect.right - w.rect.left;
    long height = w.rect.bottom - w.rect.top;
    if (flags & PW_CLIENTONLY) {
        origin_x = w.client_offset.x;
        origin_y = w.client_offset.y;
        width = std::max(0L, width - 2 * w.client_offset.x);
        height = std::max(0L, height - w.client_offset.y - w.client_offset.x);
    }
    // The whole stored picture into a bitmap of its size: share the buffer instead of copying,
    // as a capture of the full window does every time.
    if (origin_x == 0 && origin_y == 0 && w.pixels && w.pixels_width == bitmap.width &&
        w.pixels_height == bitmap.height) {
        bitmap.bits = w.pixels;
        return;
    }
    auto bytes = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height) * 4;
    auto painted = bitmap.bits ? std::make_shared<std::vector<std::uint8_t>>(*bitmap.bits)
                               : std::make_shared<std::vector<std::uint8_t>>(bytes, 0);
    long rows = std::min(height, bitmap.height);
    long cols = std::min(width, bitmap.width);
    const std::uint8_t fill[4] = {w.color.blue, w.color.green, w.color.red, 0};
    for (long y = 0; y < rows; ++y) {
        std::uint8_t *out = &(*painted)[static_cast<std::size_t>(y * bitmap.width * 4)];
        long sy = y + origin_y;
        // The part of the row the stored picture covers is copied whole; the rest is the colour.
        long covered = sy < w.pixels_height ? std::clamp(w.pixels_width - origin_x, 0L, cols) : 0;
        if (covered > 0)
            std::memcpy(out, &(*w.pixels)[static_cast<std::size_t>((sy * w.pixels_width + origin_x) * 4)],
                        static_cast<std::size_t>(covered) * 4);
        for (long x = covered; x < cols; ++x)
            std::memcpy(out + x * 4, fill, 4);
    }
    bitmap.bits = std::move(painted);
}

// ---------------------------------------------------------------- user32: screen and process

int SimDesktop::GetSystemMetrics(int index) {
    Lock lock(mutex_);
    if (injected("GetSystemMetrics"))
        return 0;
    const Monitor &primary = monitors_.front();
    Rect v = virtual_screen();
    switch (index) {
    case SM_CXSCREEN: return static_cast<int>(primary.width);
    case SM_CYSCREEN: return static_cast<int>(primary.height);
    case SM_XVIRTUALSCREEN: return static_cast<int>(v.left);
    case SM_YVIRTUALSCREEN: return static_cast<int>(v.top);
    case SM_CXVIRTUALSCREEN: return static_cast<int>(v.right - v.left);
    case SM_CYVIRTUALSCREEN: return static_cast<int>(v.bottom - v.top);
    case SM_CMONITORS: return static_cast<int>(monitors_.size());
    default: return 0;
    }
}

bool SimDesktop::SetProcessDPIAware() {
    Lock lock(mutex_);
    record("SetProcessDPIAware", {});
    if (injected("SetProcessDPIAware"))
        return false;
    dpi_aware_ = true;
    return true;
}

// ---------------------------------------------------------------- user32: windows

bool SimDesktop::ShowWindow(Handle hwnd, int cmd) {
    Lock lock(mutex_);
    record("ShowWindow", {hwnd, cmd});
    if (injected("ShowWindow"))
        return false;
    Window *w = find(hwnd);
    if (w == nullptr) {
        fail(winerror::invalid_window_handle);
        return false;
    }
    bool was_visible = w->show != ShowState::hidden;
    switch (cmd) {
    case SW_HIDE: w->show = ShowState::hidden; break;
    case SW_SHOWNORMAL:
    case SW_SHOWNOACTIVATE:
    case SW_RESTORE:
    case SW_SHOWDEFAULT: w->show = ShowState::normal; break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: w->show = ShowState::minimized; break;
    case SW_SHOWMAXIMIZED: w->show = ShowState::maximized; break;
    case SW_SHOW:
    case SW_SHOWNA:
        if (w->show == ShowState::hidden)
            w->show = ShowState::normal;
        break;
    default: break;
    }
    return was_visible;
}

bool SimDesktop::SetWindowPos(Handle hwnd, Handle insert_after, int x, int y, int cx, int cy, unsigned flags) {
    Lock lock(mutex_);
    record("SetWindowPos", {hwnd, insert_after, x, y, cx, cy, static_cast<std::int64_t>(flags)});
    if (injected("SetWindowPos"))
        return false;
    Window *w = find(hwnd);
    if (w == nullptr) {
        fail(winerror::invalid_window_handle);
        return false;
    }
    bool special_after = insert_after == HWND_TOP || insert_after == HWND_BOTTOM ||
                         insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST;
    if (!(flags & SWP_NOZORDER) && !special_after && find(insert_after) == nullptr) {
        fail(winerror::invalid_window_handle);
        return false;
    }
    if (!(flags & SWP_NOMOVE)) {
        long target_x = x, target_y = y;
        if (w->parent != 0) {  // child windows are placed in their parent's client coordinates
            const Window &p = windows_.at(w->parent);
            target_x += p.rect.left + p.client_offset.x;
            target_y += p.rect.top + p.client_offset.y;
        }
        move_window(hwnd, target_x - w->rect.left, target_y - w->rect.top);
    }
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + std::max(0, cx);
        w->rect.bottom = w->rect.top + std::max(0, cy);
    }
    if (flags & SWP_SHOWWINDOW)
        w->show = w->show == ShowState::hidden ? ShowState::normal : w->show;
    if (flags & SWP_HIDEWINDOW)
        w->show = ShowState::hidden;
    if (!(flags & SWP_NOZORDER) && w->parent == 0) {
        if (insert_after == HWND_TOPMOST) {
            w->topmost = true;
            raise_in_z_order(hwnd);
        } else if (insert_after == HWND_NOTOPMOST) {
            if (w->topmost) {  // no effect on a window that is not topmost
                w->topmost = false;
                raise_in_z_order(hwnd);
            }
        } else if (insert_after == HWND_TOP) {
            raise_in_z_order(hwnd);
        } else if (insert_after == HWND_BOTTOM) {
            w->topmost = false;
            remove_from_z_order(hwnd);
            z_order_.push_back(hwnd);
        } else if (insert_after != hwnd) {
            const Window &after = windows_.at(insert_after);
            remove_from_z_order(hwnd);
            auto it = std::find(z_order_.begin(), z_order_.end(), insert_after);
            if (it == z_order_.end() || after.topmost != w->topmost) {
                raise_in_z_order(hwnd);  // a child or another band: front of its own band
            } else {
                z_order_.insert(it + 1, hwnd);
            }
        }
    }
    return true;
}

bool SimDesktop::ScreenToClient(Handle hwnd, Point &point) {
    Lock lock(mutex_);
    if (injected("ScreenToClient"))
        return false;
    const Window *w = find(hwnd);
    if (w == nullptr) {
        fail(winerror::invalid_window_handle);
        return false;
    }
    point.x -= w->rect.left + w->client_offset.x;
    point.y -= w->rect.top + w->client_offset.y;
    return true;
}

bool SimDesktop::GetWindowRect(Handle hwnd, Rect &rect) {
    Lock lock(mutex_);
    if (injected("GetWindowRect"))
        return false;
    const Window *w = find(hwnd);
    if (w == nullptr) {
        fail(winerror::invalid_window_handle);
        return false;
    }
    rect = w->rect;
    return true;
}

Handle SimDesktop::GetParent(Handle hwnd) {
    Lock lock(mutex_);
    if (injected("GetParent"))
        return 0;
    const Window *w = find(hwnd);
    if (w == nullptr) {
        fail(winerror::invalid_window_handle);
        return 0;
    }
    // 0 is also the answer for a top-level window; Windows then reports "no error".
    if (w->parent == 0)
        fail(0);
    return w->parent;
}

long SimDesktop::GetWindowLongW(Handle hwnd, int index) {
    Lock lock(mutex_);
    if (injected("GetWindowLongW"))
        return 0;
    const Window *w = find(hwnd);
    if (w == nullptr) {
        fail(winerror::invalid_window_handle);
        return 0;
    }
    // A 0 result is ambiguous, so a success leaves the last error cleared.
    if (index == GWL_EXSTYLE) {
        fail(0);
        return w->exstyle | (w->topmost ? WS_EX_TOPMOST : 0);
    }
    if (index == GWL_STYLE) {
        fail(0);
        return style_of(*w);
    }
    fail(error_invalid_index);
    return 0;
}

long SimDesktop::SetWindowLongW(Handle hwnd, int index, long value) {
    Lock lock(mutex_);
    record("SetWindowLongW", {hwnd, index, static_cast<std::int64_t>(value)});
    if (injected("SetWindowLongW"))
        return 0;
    Window *w = find(hwnd);
    if (w == nullptr) {
        fail(winerror::invalid_window_handle);
        return 0;
    }
    if (index == GWL_EXSTYLE) {
        fail(0);
        long previous = w->exstyle | (w->topmost ? WS_EX_TOPMOST : 0);
        w->exstyle = value & ~WS_EX_TOPMOST;  // topmost changes only through SetWindowPos
        return previous;
    }
    if (index == GWL_STYLE) {  // the simulated style is derived from the window's state
        fail(0);
        return style_of(*w);
    }
    fail(error_invalid_index);
    return 0;
}

// ---------------------------------------------------------------- user32: finding windows

// As on Windows, the windows are listed first and each is called back only if it still
// exists by then; the desktop's lock is not held during the callbacks, which may call back in.
// False when the callback stopped the enumeration.
bool SimDesktop::call_back_existing(const std::vector<Handle> &listed, const WindowCallback &callback) {
    for (Handle hwnd : listed) {
        if (!IsWindow(hwnd))
            continue;
        if (!callback(hwnd))
            return false;
    }
    return true;
}

bool SimDesktop::EnumWindows(const WindowCallback &callback) {
    std::vector<Handle> listed;
    {
        Lock lock(mutex_);
        if (injected("EnumWindows"))
            return false;
        listed = z_order_;
    }
    return call_back_existing(listed, callback);
}

bool SimDesktop::EnumChildWindows(Handle parent, const WindowCallback &callback) {
    std::vector<Handle> listed;
    {
        Lock lock(mutex_);
        if (injected("EnumChildWindows"))
            return false;
        if (find(parent) == nullptr) {
            fail(winerror::invalid_window_handle);
            return false;
        }
        // Depth first: each child, then its own descendants, siblings in creation order.
        std::vector<Handle> pending = children_in_order(parent);
        std::reverse(pending.begin(), pending.end());
        while (!pending.empty()) {
            Handle next = pending.back();
            pending.pop_back();
            listed.push_back(next);
            std::vector<Handle> below = children_in_order(next);
            pending.insert(pending.end(), below.rbegin(), below.rend());
        }
    }
    call_back_existing(listed, callback);
    return true;  // as the native backend: a stop by the callback is no failure here
}

int SimDesktop::GetWindowTextW(Handle hwnd, char16_t *buffer, int max_count) {
    bool own = false;
    {
        Lock lock(mutex_);
        if (injected("GetWindowTextW"))
            return 0;
        const Window *w = find(hwnd);
        if (w == nullptr) {
            fail(winerror::invalid_window_handle);
            return 0;
        }
        own = w->process_id == own_process_id();
        if (!own)  // another process's window: its stored caption, no message
            return copy_text(w->text, buffer, max_count);
    }
    if (buffer == nullptr || max_count <= 0)
        return 0;
    buffer[0] = 0;
    // A window of this process is asked with WM_GETTEXT, and a slow one keeps the caller waiting.
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WParam>(max_count),
                                         reinterpret_cast<LParam>(buffer)));
}

int SimDesktop::InternalGetWindowText(Handle hwnd, char16_t *buffer, int max_count) {
    Lock lock(mutex_);
    if (injected("InternalGetWindowText"))
        return 0;
    const Window *w = find(hwnd);
    if (w == nullptr) {
        fail(winerror::invalid_window_handle);
        return 0;
    }
    return copy_text(w->text, buffer, max_count);
}

LParam SimDesktop::SendMessageTimeoutW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, unsigned flags,
                                       unsigned timeout_ms, WParam *result) {
    using seconds = std::chrono::duration<double>;
    const auto started = std::chrono::steady_clock::now();
    const seconds budget(timeout_ms / 1000.0);
    std::shared_ptr<std::timed_mutex> handling;
    {
        Lock lock(mutex_);
        record("SendMessageTimeout", {hwnd, msg, as_arg(wparam), lparam, static_cast<std::int64_t>(flags),
                                      static_cast<std::int64_t>(timeout_ms)});
        if (injected("SendMessageTimeout"))
            return 0;
        Window *w = find(hwnd);
        if (w == nullptr) {
            fail(winerror::invalid_window_handle);
            return 0;
        }
        if ((flags & SMTO_ABORTIFHUNG) && w->message_delay >= hung_after_seconds) {
            fail(winerror::timeout);
            return 0;
        }
        handling = w->handling;
    }
    // Wait for the window's thread at most the budget; a message the window would not finish
    // within it is given up (the simulation drops it rather than handle it later).
    std::unique_lock<std::timed_mutex> serial(*handling, std::defer_lock);
    if (!serial.try_lock_for(budget)) {
        Lock lock(mutex_);
        fail(winerror::timeout);
        return 0;
    }
    LParam answer = 0;
    double delay = 0;
    seconds left = budget - (std::chrono::steady_clock::now() - started);
    {
        Lock lock(mutex_);
        Window *w = find(hwnd);
        if (w == nullptr) {
            fail(winerror::invalid_window_handle);
            return 0;
        }
        delay = w->message_delay;
        if (delay <= left.count())
            answer = handle_message(*w, msg, wparam, lparam);
    }
    if (delay > left.count()) {
        if (left.count() > 0)
            std::this_thread::sleep_for(left);
        fail(winerror::timeout);
        return 0;
    }
    if (delay > 0)
        std::this_thread::sleep_for(seconds(delay));
    if (result != nullptr)
        *result = static_cast<WParam>(answer);
    return 1;
}

int SimDesktop::GetClassNameW(Handle hwnd, char16_t *buffer, int max_count) {
    Lock lock(mutex_);
    if (injected("GetClassNameW"))
        return 0;
    const Window *w = find(hwnd);
    if (w == nullptr) {
        fail(winerror::invalid_window_handle);
        return 0;
    }
    if (buffer == nullptr || max_count <= 0) {
        fail(winerror::invalid_parameter);
        return 0;
    }
    return copy_text(w->class_name, buffer, max_count);
}

unsigned long SimDesktop::GetWindowThreadProcessId(Handle hwnd, unsigned long *process_id) {
    Lock lock(mutex_);
    if (injected("GetWindowThreadProcessId"))
        return 0;
    const Window *w = find(hwnd);
    if (w == nullptr) {
        fail(winerror::invalid_window_handle);
        return 0;
    }
    if (process_id != nullptr)
        *process_id = w->process_id;
    return window_thread_id;
}

// Visible when the window and every ancestor are shown; a minimized window counts as visible.
bool SimDesktop::IsWindowVisible(Handle hwnd) {
    Lock lock(mutex_);
    const Window *w = find(hwnd);
    if (w == nullptr)
        return false;
    for (;;) {
        if (w->show == ShowState::hidden)
            return false;
        if (w->parent == 0)
            return true;
        w = find(w->parent);
        if (w == nullptr)
            return false;
    }
}

bool SimDesktop::IsWindow(Handle hwnd) {
    Lock lock(mutex_);
    return find(hwnd) != nullptr;
}

Handle SimDesktop::ChildWindowFromPointEx(Handle parent, Point client_point, unsigned flags) {
    Lock lock(mutex_);
    if (injected("ChildWindowFromPointEx"))
        return 0;
    const Window *p = find(parent);
    if (p == nullptr) {
        fail(winerror::invalid_window_handle);
        return 0;
    }
    const long width = std::max(0L, p->rect.right - p->rect.left - 2 * p->client_offset.x);
    const long height = std::max(0L, p->rect.bottom - p->rect.top - p->client_offset.y - p->client_offset.x);
    fail(0);
    if (client_point.x < 0 || client_point.y < 0 || client_point.x >= width || client_point.y >= height)
        return 0;
    const long x = p->rect.left + p->client_offset.x + client_point.x;
    const long y = p->rect.top + p->client_offset.y + client_point.y;
    for (Handle child : children_in_order(parent)) {
        const Window &c = windows_.at(child);
        if (x < c.rect.left || x >= c.rect.right || y < c.rect.top || y >= c.rect.bottom)
            continue;
        if ((flags & CWP_SKIPINVISIBLE) && c.show == ShowState::hidden)
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c.exstyle & WS_EX_TRANSPARENT))
            continue;
        return child;
    }
    return parent;
}

unsigned long SimDesktop::GetCurrentProcessId() { return own_process_id(); }

// ---------------------------------------------------------------- user32: input

bool SimDesktop::SetCursorPos(int x, int y) {
    Lock lock(mutex_);
    record("SetCursorPos", {x, y});
    if (injected("SetCursorPos"))
        return false;
    Rect v = virtual_screen();  // Windows keeps the cursor on the screen
    cursor_.x = std::clamp<long>(x, v.left, v.right - 1);
    cursor_.y = std::clamp<long>(y, v.top, v.bottom - 1);
    return true;
}

bool SimDesktop::GetCursorPos(Point &point) {
    Lock lock(mutex_);
    if (injected("GetCursorPos"))
        return false;
    point = cursor_;
    return true;
}

void SimDesktop::mouse_event(unsigned flags, long dx, long dy, unsigned data, std::uintptr_t extra) {
    Lock lock(mutex_);
    // The wheel amount is recorded as the signed number it stands for (-120, not 4294967176).
    record("mouse_event", {static_cast<std::int64_t>(flags), dx, dy, static_cast<std::int32_t>(data),
                           as_arg(extra)});
    if (flags & MOUSEEVENTF_MOVE) {
        long x = cursor_.x + dx, y = cursor_.y + dy;
        if (flags & MOUSEEVENTF_ABSOLUTE) {  // normalised 0..65535 over the primary monitor
            x = static_cast<long>((static_cast<long long>(dx) * monitors_.front().width) / 65536);
            y = static_cast<long>((static_cast<long long>(dy) * monitors_.front().height) / 65536);
        }
        Rect v = virtual_screen();
        cursor_.x = std::clamp<long>(x, v.left, v.right - 1);
        cursor_.y = std::clamp<long>(y, v.top, v.bottom - 1);
    }
    // Mouse buttons show in the key state under VK_LBUTTON (1), VK_RBUTTON (2), VK_MBUTTON (4).
    auto press = [&](unsigned down, unsigned up, std::size_t vk) {
        if (flags & down)
            keys_[vk] = true;
        if (flags & up)
            keys_[vk] = false;
    };
    press(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 1);
    press(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, 2);
    press(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, 4);
    if (data == 1 || data == 2)
        press(MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, data == 1 ? 5 : 6);
}

void SimDesktop::keybd_event(std::uint8_t vk, std::uint8_t scan, unsigned flags, std::uintptr_t extra) {
    Lock lock(mutex_);
    record("keybd_event", {vk, scan, static_cast<std::int64_t>(flags), as_arg(extra)});
    if (vk != 0)
        keys_[vk] = (flags & KEYEVENTF_KEYUP) == 0;
}

short SimDesktop::GetAsyncKeyState(int vk) {
    Lock lock(mutex_);
    if (injected("GetAsyncKeyState"))
        return 0;
    if (vk < 0 || vk > 255)
        return 0;
    return keys_[static_cast<std::size_t>(vk)] ? static_cast<short>(0x8000) : 0;
}

LParam SimDesktop::SendMessageW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) {
    std::shared_ptr<std::timed_mutex> handling;
    {
        Lock lock(mutex_);
        Window *w = find(hwnd);
        bool failing = injected("SendMessage");
        if (failing || w == nullptr) {
            record("SendMessage", {hwnd, msg, as_arg(wparam), lparam});
            if (!failing)
                fail(winerror::invalid_window_handle);
            return 0;
        }
        handling = w->handling;
    }
    // The window's thread handles one message at a time; the wait for it and the handling
    // time pass outside the desktop's lock so that other calls go on meanwhile.
    std::lock_guard<std::timed_mutex> serial(*handling);
    LParam result = 0;
    double delay = 0;
    {
        Lock lock(mutex_);
        record("SendMessage", {hwnd, msg, as_arg(wparam), lparam});
        Window *w = find(hwnd);
        if (w == nullptr) {  // destroyed while the message waited
            fail(winerror::invalid_window_handle);
            return 0;
        }
        result = handle_message(*w, msg, wparam, lparam);
        delay = w->message_delay;
    }
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    return result;
}

bool SimDesktop::PostMessageW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) {
    Lock lock(mutex_);
    record("PostMessage", {hwnd, msg, as_arg(wparam), lparam});
    if (injected("PostMessage"))
        return false;
    if (msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH) {
        fail(error_message_sync_only);  // pointers cannot be posted
        return false;
    }
    if (hwnd == 0)  // a thread message: nothing in the simulation receives it
        return true;
    Window *w = find(hwnd);
    if (w == nullptr) {
        fail(winerror::invalid_window_handle);
        return false;
    }
    handle_message(*w, msg, wparam, lparam);
    return true;
}

// ---------------------------------------------------------------- user32 + gdi32: capture

Handle SimDesktop::GetWindowDC(Handle hwnd) {
    Lock lock(mutex_);
    if (injected("GetWindowDC"))
        return 0;
    if (hwnd != 0 && find(hwnd) == nullptr) {
        fail(winerror::invalid_window_handle);
        return 0;
    }
    Handle dc = new_handle();
    dcs_[dc] = DeviceContext{false, hwnd, stock_bitmap};
    return dc;
}

int SimDesktop::ReleaseDC(Handle hwnd, Handle dc) {
    Lock lock(mutex_);
    if (injected("ReleaseDC"))
        return 0;
    auto it = dcs_.find(dc);
    if (it == dcs_.end() || it->second.memory || it->second.window != hwnd) {
        fail(winerror::invalid_handle);
        return 0;
    }
    dcs_.erase(it);
    return 1;
}

Handle SimDesktop::CreateCompatibleDC(Handle dc) {
    Lock lock(mutex_);
    if (injected("CreateCompatibleDC"))
        return 0;
    if (dc != 0 && dcs_.count(dc) == 0) {
        fail(winerror::invalid_handle);
        return 0;
    }
    Handle memory_dc = new_handle();
    dcs_[memory_dc] = DeviceContext{true, 0, stock_bitmap};
    return memory_dc;
}

Handle SimDesktop::CreateCompatibleBitmap(Handle dc, int width, int height) {
    Lock lock(mutex_);
    if (injected("CreateCompatibleBitmap"))
        return 0;
    if (dcs_.count(dc) == 0) {
        fail(winerror::invalid_handle);
        return 0;
    }
    if (width < 0 || height < 0) {
        fail(winerror::invalid_parameter);
        return 0;
    }
    if (width == 0 || height == 0)  // Windows answers an empty size with a 1x1 bitmap
        width = height = 1;
    std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (bytes > max_bitmap_bytes) {
        fail(winerror::not_enough_memory);
        return 0;
    }
    Handle bitmap = new_handle();
    Bitmap &b = bitmaps_[bitmap];
    b.width = width;
    b.height = height;
    // No buffer yet: a new bitmap reads as zeros until something paints it.
    return bitmap;
}

Handle SimDesktop::SelectObject(Handle dc, Handle object) {
    Lock lock(mutex_);
    if (injected("SelectObject"))
        return 0;
    auto d = dcs_.find(dc);
    if (d == dcs_.end()) {
        fail(winerror::invalid_handle);
        return 0;
    }
    if (object != stock_bitmap) {
        auto b = bitmaps_.find(object);
        // A bitmap goes into one memory DC at a time.
        if (b == bitmaps_.end() || !d->second.memory || (b->second.selected_into != 0 && b->second.selected_into != dc)) {
            fail(winerror::invalid_parameter);
            return 0;
        }
    }
    Handle previous = d->second.selected;
    if (previous == object)
        return previous;
    release_bitmap_from(d->second);
    d->second.selected = object;
    if (object != stock_bitmap)
        bitmaps_.at(object).selected_into = dc;
    return previous;
}

bool SimDesktop::PrintWindow(Handle hwnd, Handle dc, unsigned flags) {
    Lock lock(mutex_);
    record("PrintWindow", {hwnd, static_cast<std::int64_t>(flags)});
    if (injected("PrintWindow"))
        return false;
    const Window *w = find(hwnd);
    if (w == nullptr) {
        fail(winerror::invalid_window_handle);
        return false;
    }
    auto d = dcs_.find(dc);
    if (d == dcs_.end()) {
        fail(winerror::invalid_handle);
        return false;
    }
    auto b = bitmaps_.find(d->second.selected);
    if (b != bitmaps_.end())
        paint_window_into(*w, b->second, flags);
    return true;
}

bool SimDesktop::GetBitmapInfo(Handle bitmap, BitmapInfo &info) {
    Lock lock(mutex_);
    if (injected("GetObject"))
        return false;
    auto b = bitmaps_.find(bitmap);
    if (b == bitmaps_.end()) {
        fail(winerror::invalid_handle);
        return false;
    }
    info = BitmapInfo{b->second.width, b->second.height, b->second.width * 4, 1, 32};
    return true;
}

long SimDesktop::GetBitmapBits(Handle bitmap, long size, void *bits) {
    Lock lock(mutex_);
    if (injected("GetBitmapBits"))
        return 0;
    auto b = bitmaps_.find(bitmap);
    if (b == bitmaps_.end() || size < 0) {
        fail(winerror::invalid_handle);
        return 0;
    }
    const Bitmap &bm = b->second;
    auto total = static_cast<std::size_t>(bm.width) * static_cast<std::size_t>(bm.height) * 4;
    std::size_t n = std::min(static_cast<std::size_t>(size), total);
    if (bm.bits)
        std::memcpy(bits, bm.bits->data(), n);
    else
        std::memset(bits, 0, n);
    return static_cast<long>(n);
}

std::shared_ptr<const std::vector<std::uint8_t>> SimDesktop::share_bitmap_bits(Handle bitmap) {
    Lock lock(mutex_);
    if (injected("GetBitmapBits"))
        return nullptr;
    auto b = bitmaps_.find(bitmap);
    if (b == bitmaps_.end()) {
        fail(winerror::invalid_handle);
        return nullptr;
    }
    Bitmap &bm = b->second;
    if (!bm.bits)
        bm.bits = std::make_shared<const std::vector<std::uint8_t>>(
            static_cast<std::size_t>(bm.width) * static_cast<std::size_t>(bm.height) * 4, 0);
    return bm.bits;
}

bool SimDesktop::DeleteObject(Handle object) {
    Lock lock(mutex_);
    if (injected("DeleteObject"))
        return false;
    auto b = bitmaps_.find(object);
    if (b == bitmaps_.end()) {
        fail(winerror::invalid_handle);
        return false;
    }
    // Still selected into a DC: the bitmap goes when the DC lets go of it.
    if (b->second.selected_into != 0)
        b->second.delete_pending = true;
    else
        free_bitmap(b);
    return true;
}

bool SimDesktop::DeleteDC(Handle dc) {
    Lock lock(mutex_);
    if (injected("DeleteDC"))
        return false;
    auto d = dcs_.find(dc);
    if (d == dcs_.end()) {
        fail(winerror::invalid_handle);
        return false;
    }
    release_bitmap_from(d->second);
    dcs_.erase(d);
    return true;
}

// ---------------------------------------------------------------- clipboard and global memory

bool SimDesktop::OpenClipboard(Handle owner) {
    Lock lock(mutex_);
    record("OpenClipboard", {owner});
    if (injected("OpenClipboard"))
        return false;
    if (owner != 0 && find(owner) == nullptr) {
        fail(winerror::invalid_window_handle);
        return false;
    }
    std::size_t me = this_thread_key();
    if (clipboard_held_ || (clipboard_open_ && clipboard_thread_ != me)) {
        fail(winerror::access_denied);
        return false;
    }
    clipboard_open_ = true;
    clipboard_thread_ = me;
    return true;
}

bool SimDesktop::EmptyClipboard() {
    Lock lock(mutex_);
    record("EmptyClipboard", {});
    if (injected("EmptyClipboard"))
        return false;
    if (!clipboard_open_ || clipboard_thread_ != this_thread_key()) {
        fail(winerror::clipboard_not_open);
        return false;
    }
    clipboard_.reset();
    return true;
}

Handle SimDesktop::SetClipboardData(unsigned format, Handle memory) {
    Lock lock(mutex_);
    auto block = memory_.find(memory);
    std::optional<std::u16string> text;
    if (block != memory_.end() && format == CF_UNICODETEXT) {
        // Zero-terminated UTF-16 within the block (the end of the block ends an unterminated text).
        const auto *units = reinterpret_cast<const char16_t *>(block->second.data.get());
        std::size_t count = block->second.size / 2;
        std::u16string t;
        for (std::size_t i = 0; i < count && units[i] != 0; ++i)
            t.push_back(units[i]);
        text = std::move(t);
    }
    if (text)
        record("SetClipboardData", {static_cast<std::int64_t>(format), *text});
    else
        record("SetClipboardData", {static_cast<std::int64_t>(format), memory});
    if (injected("SetClipboardData"))
        return 0;
    if (!clipboard_open_ || clipboard_thread_ != this_thread_key()) {
        fail(winerror::clipboard_not_open);
        return 0;
    }
    if (block == memory_.end()) {
        fail(winerror::invalid_handle);
        return 0;
    }
    if (text)
        clipboard_ = std::move(text);
    memory_.erase(block);  // the system owns the block now
    return memory;
}

bool SimDesktop::CloseClipboard() {
    Lock lock(mutex_);
    record("CloseClipboard", {});
    if (injected("CloseClipboard"))
        return false;
    if (!clipboard_open_ || clipboard_thread_ != this_thread_key()) {
        fail(winerror::clipboard_not_open);
        return false;
    }
    clipboard_open_ = false;
    clipboard_thread_ = 0;
    return true;
}

Handle SimDesktop::GlobalAlloc(unsigned, std::size_t bytes) {
    Lock lock(mutex_);
    if (injected("GlobalAlloc"))
        return 0;
    if (bytes > max_block_bytes) {
        fail(winerror::not_enough_memory);
        return 0;
    }
    Handle h = new_handle();
    MemoryBlock &block = memory_[h];
    block.data = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(bytes, 1));  // zero-filled
    block.size = bytes;
    return h;
}

void *SimDesktop::GlobalLock(Handle memory) {
    Lock lock(mutex_);
    if (injected("GlobalLock"))
        return nullptr;
    auto it = memory_.find(memory);
    if (it == memory_.end()) {
        fail(winerror::invalid_handle);
        return nullptr;
    }
    ++it->second.locks;
    return it->second.data.get();
}

bool SimDesktop::GlobalUnlock(Handle memory) {
    Lock lock(mutex_);
    if (injected("GlobalUnlock"))
        return false;
    auto it = memory_.find(memory);
    if (it == memory_.end()) {
        fail(winerror::invalid_handle);
        return false;
    }
    if (it->second.locks > 0)
        --it->second.locks;
    if (it->second.locks == 0) {
        fail(0);  // FALSE with NO_ERROR: the block is now unlocked
        return false;
    }
    return true;
}

std::size_t SimDesktop::GlobalSize(Handle memory) {
    Lock lock(mutex_);
    if (injected("GlobalSize"))
        return 0;
    auto it = memory_.find(memory);
    if (it == memory_.end()) {
        fail(winerror::invalid_handle);
        return 0;
    }
    return it->second.size;
}

Handle SimDesktop::GlobalFree(Handle memory) {
    Lock lock(mutex_);
    if (injected("GlobalFree"))
        return memory;
    auto it = memory_.find(memory);
    if (it == memory_.end()) {
        fail(winerror::invalid_handle);
        return memory;
    }
    memory_.erase(it);
    return 0;
}

// ---------------------------------------------------------------- toolkit windows

void SimDesktop::adopt_toolkit_window(Handle client, Handle frame, const Rect &frame_rect) {
    Lock lock(mutex_);
    Window *f = find(frame);
    if (f == nullptr) {
        Window &fresh = add_window(frame);
        fresh.class_name = u"TkTopLevel";
        fresh.rect = frame_rect;
        fresh.client_offset = Point{0, 0};
        raise_in_z_order(frame);
    } else {
        f->rect = frame_rect;
        f->parent = 0;
    }
    if (client == frame)
        return;
    Window *c = find(client);
    if (c == nullptr) {
        Window &fresh = add_window(client);
        fresh.class_name = u"TkChild";
        fresh.rect = frame_rect;
        fresh.client_offset = Point{0, 0};
        fresh.parent = frame;
    } else {
        c->parent = frame;
        remove_from_z_order(client);
    }
}

void SimDesktop::release_toolkit_window(Handle frame) {
    Lock lock(mutex_);
    if (find(frame) != nullptr)  // else a reset() in between already took it
        destroy_with_children(frame);  // the client window is its child
}

}  // namespace deskwand::platform::sim
