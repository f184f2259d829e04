// The simulated desktop's answers for finding windows: enumeration, texts, classes, owners, visibility.
#include "platform/sim/sim_desktop.hpp"

#include <algorithm>

#include "platform/sim/sim_call.hpp"
#include "platform/sim/sim_internal.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::platform::sim {

namespace {

// Every simulated window runs on one made-up thread of its process.

}  // namespace

// As on Windows, the windows are listed first and each is called back only if it still
// exists by then; the desktop's lock is not held during the callbacks, which may call back in.
// False when the callback stopped the enumeration.
bool SimDesktop::call_back_existing(const std::vector<Handle> &listed, const WindowCallback &callback) {
    for (Handle hwnd : listed) {
        bool exists;
        {
            Lock lock(mutex_);
            exists = find(hwnd) != nullptr;
        }
        if (!exists)
            continue;
        if (!callback(hwnd))
            return false;
    }
    return true;
}

bool SimDesktop::EnumWindows(const WindowCallback &callback) {
    std::vector<Handle> listed;
    {
        Call call(*this, "EnumWindows");
        if (call.injected_failure())
            return false;
        listed = z_order_;
    }
    return call_back_existing(listed, callback);
}

bool SimDesktop::EnumChildWindows(Handle parent, const WindowCallback &callback) {
    std::vector<Handle> listed;
    {
        Call call(*this, "EnumChildWindows");
        if (call.injected_failure())
            return false;
        if (window_or_fail(parent) == nullptr)
            return false;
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
        Call call(*this, "GetWindowTextW");
        if (call.injected_failure())
            return 0;
        const Window *w = window_or_fail(hwnd);
        if (w == nullptr)
            return 0;
        own = w->process_id == own_process_id();
        if (!own)  // another process's window: its stored caption, no message
            return copy_text(w->caption ? *w->caption : w->text, buffer, max_count);
    }
    if (buffer == nullptr || max_count <= 0)
        return 0;
    buffer[0] = 0;
    // A window of this process is asked with WM_GETTEXT, and a slow one keeps the caller waiting.
    return static_cast<int>(
        SendMessageW(hwnd, WM_GETTEXT, static_cast<WParam>(max_count), reinterpret_cast<LParam>(buffer)));
}

int SimDesktop::InternalGetWindowText(Handle hwnd, char16_t *buffer, int max_count) {
    Call call(*this, "InternalGetWindowText");
    if (call.injected_failure())
        return 0;
    const Window *w = window_or_fail(hwnd);
    if (w == nullptr)
        return 0;
    return copy_text(w->caption ? *w->caption : w->text, buffer, max_count);
}

int SimDesktop::GetClassNameW(Handle hwnd, char16_t *buffer, int max_count) {
    Call call(*this, "GetClassNameW");
    if (call.injected_failure())
        return 0;
    const Window *w = window_or_fail(hwnd);
    if (w == nullptr)
        return 0;
    if (buffer == nullptr || max_count <= 0) {
        fail(winerror::invalid_parameter);
        return 0;
    }
    return copy_text(w->class_name, buffer, max_count);
}

unsigned long SimDesktop::GetWindowThreadProcessId(Handle hwnd, unsigned long *process_id) {
    Call call(*this, "GetWindowThreadProcessId");
    if (call.injected_failure())
        return 0;
    const Window *w = window_or_fail(hwnd);
    if (w == nullptr)
        return 0;
    if (process_id != nullptr)
        *process_id = w->process_id;
    return thread_of(*w);
}

// Visible when the window and every ancestor are shown; a minimized window counts as visible.
// Neither query has a failure of its own on Windows: an injected failure answers false.
bool SimDesktop::IsWindowVisible(Handle hwnd) {
    Call call(*this, "IsWindowVisible");
    if (call.injected_failure())
        return false;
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
    Call call(*this, "IsWindow");
    if (call.injected_failure())
        return false;
    return find(hwnd) != nullptr;
}

Handle SimDesktop::ChildWindowFromPointEx(Handle parent, Point client_point, unsigned flags) {
    Call call(*this, "ChildWindowFromPointEx");
    if (call.injected_failure())
        return 0;
    const Window *p = window_or_fail(parent);
    if (p == nullptr)
        return 0;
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

}  // namespace deskwand::platform::sim
