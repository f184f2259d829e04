// Finding windows: enumeration, matching and the bounded title read, through the WinApi calls only.
#include "finding/window_search.hpp"

#include <algorithm>
#include <memory>

#include "finding/parked_buffers.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::finding {

namespace {

using platform::LParam;
using platform::WParam;

constexpr int class_name_capacity = 257;  // class names have at most 256 characters
constexpr int first_text_capacity = 256;
constexpr int largest_text_capacity = 1 << 22;

char16_t ascii_upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Reads a text with a call that copies at most capacity - 1 units, growing the buffer until
// the text fits. Nothing if the window is gone. The call may take the buffer away from `read`
// (a message that timed out parks it) and then reports nothing read.
template <typename Read>
std::optional<std::u16string> read_growing(WinApi &api, Handle hwnd, Read read) {
    for (int capacity = first_text_capacity;; capacity *= 2) {
        auto buffer = std::make_unique<char16_t[]>(static_cast<std::size_t>(capacity));
        int copied = read(buffer, capacity);
        if (copied <= 0) {
            // 0 is also the length of an empty title; only a vanished window is a failure.
            if (!api.IsWindow(hwnd))
                return std::nullopt;
            return std::u16string();
        }
        if (copied < capacity - 1 || capacity >= largest_text_capacity)
            return std::u16string(buffer.get(), static_cast<std::size_t>(std::min(copied, capacity - 1)));
    }
}

bool collect(std::vector<Handle> &out, Handle hwnd) {
    try {
        out.push_back(hwnd);
        return true;
    } catch (...) {  // nothing may escape into the system's enumeration
        return false;
    }
}

}  // namespace

bool top_level_windows(WinApi &api, std::vector<Handle> &out) {
    out.clear();
    out.reserve(256);
    bool completed = api.EnumWindows([&out](Handle hwnd) { return collect(out, hwnd); });
    return completed || api.last_error() == 0;
}

bool descendant_windows(WinApi &api, Handle parent, std::vector<Handle> &out) {
    out.clear();
    bool completed = api.EnumChildWindows(parent, [&out](Handle hwnd) { return collect(out, hwnd); });
    return completed || api.last_error() == 0;
}

bool same_class_name(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char16_t x, char16_t y) { return ascii_upper(x) == ascii_upper(y); });
}

std::optional<std::u16string> window_title(WinApi &api, Handle hwnd) {
    unsigned long process = 0;
    if (api.GetWindowThreadProcessId(hwnd, &process) == 0)
        return std::nullopt;
    if (process != api.GetCurrentProcessId()) {
        // Another process's window: GetWindowTextW reads the stored caption without a message.
        return read_growing(api, hwnd, [&](std::unique_ptr<char16_t[]> &buffer, int capacity) {
            return api.GetWindowTextW(hwnd, buffer.get(), capacity);
        });
    }
    // One of ours answers WM_GETTEXT itself; its thread may be stuck, so the wait is bounded.
    // The window writes into our buffer, even after the wait has ended if its thread had taken
    // the message by then: a buffer whose message timed out is parked, never freed.
    // A window that still owes the answer to such a message is first asked a WM_NULL, which
    // lends nothing: a window's thread takes sent messages in order, so its answer means the
    // owed message is behind it. Until then its stored caption stands in.
    if (ParkedBuffers::owes(hwnd)) {
        WParam ignored = 0;
        if (!api.SendMessageTimeoutW(hwnd, platform::WM_NULL, 0, 0, platform::SMTO_ABORTIFHUNG, text_read_timeout_ms,
                                     &ignored) &&
            api.IsWindow(hwnd))
            return read_growing(api, hwnd, [&](std::unique_ptr<char16_t[]> &buffer, int capacity) {
                return api.InternalGetWindowText(hwnd, buffer.get(), capacity);
            });
        ParkedBuffers::settled(hwnd);
    }
    bool answered = true;
    auto title = read_growing(api, hwnd, [&](std::unique_ptr<char16_t[]> &buffer, int capacity) {
        const auto units = static_cast<std::size_t>(capacity);
        if (!ParkedBuffers::reserve(units)) {  // too much parked already: read without a message
            answered = false;
            return 0;
        }
        WParam copied = 0;
        if (!api.SendMessageTimeoutW(hwnd, platform::WM_GETTEXT, static_cast<WParam>(capacity),
                                     reinterpret_cast<LParam>(buffer.get()), platform::SMTO_ABORTIFHUNG,
                                     text_read_timeout_ms, &copied)) {
            // Whatever the reason (a window closing meanwhile may be inside its answer too),
            // the window may still write: the buffer stays.
            answered = false;
            ParkedBuffers::park(std::move(buffer));
            ParkedBuffers::owe(hwnd);
            return 0;
        }
        ParkedBuffers::release(units);
        return static_cast<int>(copied);
    });
    if (answered || !title)
        return title;
    return read_growing(api, hwnd, [&](std::unique_ptr<char16_t[]> &buffer, int capacity) {
        return api.InternalGetWindowText(hwnd, buffer.get(), capacity);
    });
}

std::optional<std::u16string> window_class(WinApi &api, Handle hwnd) {
    char16_t buffer[class_name_capacity];
    int copied = api.GetClassNameW(hwnd, buffer, class_name_capacity);
    if (copied <= 0)
        return std::nullopt;
    return std::u16string(buffer, static_cast<std::size_t>(copied));
}

std::optional<unsigned long> window_process(WinApi &api, Handle hwnd) {
    unsigned long process = 0;
    if (api.GetWindowThreadProcessId(hwnd, &process) == 0)
        return std::nullopt;
    return process;
}

std::vector<Candidate> matching(WinApi &api, const std::vector<Handle> &handles, const Criteria &criteria) {
    std::vector<Candidate> found;
    char16_t class_buffer[class_name_capacity];
    // Cheapest reads first; the title, which may mean a message, only for what is left.
    for (Handle hwnd : handles) {
        if (criteria.visible_only && !api.IsWindowVisible(hwnd))
            continue;
        if (criteria.process_id) {
            auto process = window_process(api, hwnd);
            if (!process || *process != *criteria.process_id)
                continue;
        }
        if (criteria.class_name) {
            int copied = api.GetClassNameW(hwnd, class_buffer, class_name_capacity);
            if (copied <= 0 || !same_class_name(std::u16string_view(class_buffer, static_cast<std::size_t>(copied)),
                                                *criteria.class_name))
                continue;
        }
        Candidate candidate{hwnd, {}};
        if (criteria.read_titles || criteria.title) {
            auto title = window_title(api, hwnd);
            if (!title || (criteria.title && *title != *criteria.title))
                continue;
            candidate.title = std::move(*title);
        }
        found.push_back(std::move(candidate));
    }
    return found;
}

Handle deepest_child_at(WinApi &api, Handle hwnd, Point screen) {
    Handle current = hwnd;
    // Bounded: a window tree is never this deep, and a backend answering in a cycle must not
    // keep the caller here.
    for (int depth = 0; depth < 256; ++depth) {
        Point client = screen;
        if (!api.ScreenToClient(current, client))
            break;  // closed meanwhile: the deepest window found so far stands
        Handle child = api.ChildWindowFromPointEx(current, client, platform::CWP_SKIPINVISIBLE);
        if (child == 0 || child == current)
            break;
        current = child;
    }
    return current;
}

}  // namespace deskwand::finding
