// The simulated desktop's windows: their set-up, z-order, user32 window calls and toolkit windows.
#include "platform/sim/sim_desktop.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/sim/sim_call.hpp"
#include "platform/sim/sim_internal.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::platform::sim {

namespace {

std::string describe_handle(Handle hwnd) { return "no simulated window with handle " + std::to_string(hwnd); }

}  // namespace

bool edit_like_class(const std::u16string &class_name) {
    std::u16string upper = class_name;
    for (char16_t &c : upper)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
    return upper == u"EDIT" || upper.starts_with(u"RICHEDIT");
}

// ---------------------------------------------------------------- set-up and inspection

Handle SimDesktop::create_window(const WindowSpec &spec) {
    // The rect is checked before taking the lock, and a zero-width or zero-height window is
    // accepted. A rect with right < left or bottom < top throws before any state changes.
    if (spec.rect.right < spec.rect.left || spec.rect.bottom < spec.rect.top)
        throw std::invalid_argument("window rect must have right >= left and bottom >= top");
    Lock lock(mutex_);
    // A parent of 0 makes a top-level window. Any other parent must already exist.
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
    // The WS_EX_TOPMOST bit is never stored in exstyle; it lives only in the topmost flag.
    // window_info and GetWindowLongW add it back when they report exstyle. Child windows never
    // become topmost, even when the spec asks for it.
    w.topmost = spec.parent == 0 && (spec.topmost || (spec.exstyle & WS_EX_TOPMOST) != 0);
    w.show = spec.show;
    w.exstyle = spec.exstyle & ~WS_EX_TOPMOST;
    w.color = spec.color;
    w.text = spec.text;
    // Edit-like windows also start with their text as the caption.
    if (edit_like_class(spec.class_name))
        w.caption = spec.text;
    // Only top-level windows join z_order_. Children are ordered among their siblings by their
    // place numbers instead.
    if (w.parent == 0)
        raise_in_z_order(hwnd);
    return hwnd;
}

void SimDesktop::destroy_window(Handle hwnd) {
    Lock lock(mutex_);
    existing(hwnd);
    destroy_with_children(hwnd);
}

// Recording the handle in ended_threads_ makes receiver_or_fail later report access denied for it
// rather than an invalid handle. The condition variable is then woken so any waiter re-checks.
void SimDesktop::end_window_thread(Handle hwnd) {
    Lock lock(mutex_);
    existing(hwnd);
    ended_threads_.insert(hwnd);
    destroy_with_children(hwnd);
    loops_changed_.notify_all();
}

// This collects the descendants breadth-first. The index loop is needed because push_back can
// invalidate iterators into doomed. Each pass scans every window, so a grandchild is found when
// its parent's turn comes.
void SimDesktop::destroy_with_children(Handle hwnd) {
    std::vector<Handle> doomed{hwnd};
    for (std::size_t i = 0; i < doomed.size(); ++i)
        for (const auto &[handle, w] : windows_)
            if (w.parent == doomed[i])
                doomed.push_back(handle);
    for (Handle h : doomed) {
        remove_from_z_order(h);
        windows_.erase(h);
        // Menus owned by any removed window go with it.
        std::erase_if(menus_, [h](const auto &entry) { return entry.second.owner == h; });
    }
    loops_changed_.notify_all();  // senders waiting for a destroyed window's mouse loop give up
}

WindowInfo SimDesktop::window_info(Handle hwnd) const {
    Lock lock(mutex_);
    const Window &w = existing(hwnd);
    // The client origin is the window's top-left corner plus client_offset. For example, rect.left
    // 100 with client_offset.x 8 gives x 108.
    return WindowInfo{w.rect,      Point{w.rect.left + w.client_offset.x, w.rect.top + w.client_offset.y},
                      w.parent,    w.topmost,
                      w.show,      w.exstyle | (w.topmost ? WS_EX_TOPMOST : 0),
                      w.text,      w.class_name,
                      w.process_id};
}

// The result runs front to back: a lower place number means nearer the front.
std::vector<Handle> SimDesktop::child_windows(Handle parent) const {
    Lock lock(mutex_);
    return children_in_order(parent);
}

// This is a copy of the top-level order, front first; child windows never appear in it.
std::vector<Handle> SimDesktop::z_order() const {
    Lock lock(mutex_);
    return z_order_;
}

// A solid colour replaces any pixel buffer given earlier.
void SimDesktop::set_pixels(Handle hwnd, Color color) {
    Lock lock(mutex_);
    Window &w = existing(hwnd);
    w.color = color;
    w.pixels.reset();
    w.pixels_width = w.pixels_height = 0;
}

// The size is checked against the rect as it is now. A 100 x 50 window needs 100*50*4 = 20000
// bytes. The stored width and height stay fixed if the window is resized later.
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
    // Written as a negated comparison so that NaN is rejected too.
    if (!(seconds >= 0))
        throw std::invalid_argument("the message delay must be a non-negative number of seconds");
    Lock lock(mutex_);
    existing(hwnd).message_delay = seconds;
}

void SimDesktop::set_mouse_handler(Handle hwnd, MouseHandler handler) {
    Lock lock(mutex_);
    Window &w = existing(hwnd);
    // Replacing the handler drops the current mouse loop and wakes everyone waiting on
    // loops_changed_.
    w.mouse_handler = handler;
    w.loop = MouseLoop::none;
    loops_changed_.notify_all();
}

void SimDesktop::set_closing_key(Handle hwnd, int vk) {
    Lock lock(mutex_);
    existing(hwnd).closing_key = static_cast<WParam>(vk);
}

void SimDesktop::move_to_calling_thread(Handle hwnd) {
    Lock lock(mutex_);
    existing(hwnd).owner_thread = calling_thread_id();
}

MouseLoop SimDesktop::mouse_loop(Handle hwnd) const {
    Lock lock(mutex_);
    return existing(hwnd).loop;
}

std::u16string SimDesktop::window_text(Handle hwnd) const {
    Lock lock(mutex_);
    return existing(hwnd).text;
}

std::vector<std::array<std::int64_t, 3>> SimDesktop::messages_taken(Handle hwnd) const {
    Lock lock(mutex_);
    const auto &taken = existing(hwnd).taken;
    return {taken.begin(), taken.end()};
}

// ---------------------------------------------------------------- window records (mutex held)

SimDesktop::Window &SimDesktop::add_window(Handle hwnd) {
    // windows_[hwnd] default-constructs the record. place and created both take the next value of
    // the creation counter. The process id defaults to this process, and create_window overrides
    // it only when the spec gives a nonzero one.
    Window &w = windows_[hwnd];
    w.place = ++created_;
    w.created = created_;
    w.process_id = own_process_id();
    return w;
}

// Sorting pairs orders the children by place, then by handle if two places were ever equal.
std::vector<Handle> SimDesktop::children_in_order(Handle parent) const {
    std::vector<std::pair<std::uint64_t, Handle>> found;
    for (const auto &[handle, w] : windows_)
        if (w.parent == parent)
            found.emplace_back(w.place, handle);
    std::sort(found.begin(), found.end());
    std::vector<Handle> children;
    for (const auto &entry : found)
        children.push_back(entry.second);
    return children;
}

// As Windows orders a child among its siblings: HWND_TOP (and the topmost values, which a
// child has no band for) to the front, HWND_BOTTOM to the back, a sibling's handle right
// behind that sibling. Any other handle leaves the order as it is.
void SimDesktop::place_among_siblings(Handle hwnd, Handle insert_after) {
    std::vector<Handle> siblings = children_in_order(windows_.at(hwnd).parent);
    // Placing a window after itself changes nothing.
    if (insert_after == hwnd)
        return;
    const bool to_front = insert_after == HWND_TOP || insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST;
    // A handle that is neither a special value nor a sibling returns here before anything is
    // erased, so the order is untouched.
    if (!to_front && insert_after != HWND_BOTTOM &&
        std::find(siblings.begin(), siblings.end(), insert_after) == siblings.end())
        return;
    // Trace: siblings A,B,C with places 1,2,3 and SetWindowPos(C, A). Erasing C leaves A,B;
    // inserting after A gives A,C,B; renumbering gives 1,2,3.
    siblings.erase(std::find(siblings.begin(), siblings.end(), hwnd));
    if (to_front)
        siblings.insert(siblings.begin(), hwnd);
    else if (insert_after == HWND_BOTTOM)
        siblings.push_back(hwnd);
    else
        siblings.insert(std::find(siblings.begin(), siblings.end(), insert_after) + 1, hwnd);
    // Renumbered below every place handed out so far, so new children still go behind them.
    std::uint64_t place = 0;
    // Renumbering starts at 1, so every sibling's place stays at or below the creation counter. A
    // child created afterwards therefore sorts behind all of them.
    for (Handle sibling : siblings)
        windows_.at(sibling).place = ++place;
}

// The text is truncated to max_count - 1 characters and always null-terminated. The result counts
// characters without the terminator: "Hello" with max_count 3 writes "He" and returns 2. A null
// buffer or a max_count of 0 or less writes nothing and returns 0.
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

// fail records the last error and returns, so callers must still test for null.
SimDesktop::Window *SimDesktop::window_or_fail(Handle hwnd) {
    Window *w = find(hwnd);
    if (w == nullptr)
        fail(winerror::invalid_window_handle);
    return w;
}

// A window destroyed because its thread ended reports access denied, as a dead receiver does. Any
// other missing handle reports an invalid handle.
SimDesktop::Window *SimDesktop::receiver_or_fail(Handle hwnd) {
    Window *w = find(hwnd);
    if (w == nullptr)
        fail(ended_threads_.count(hwnd) != 0 ? winerror::access_denied : winerror::invalid_window_handle);
    return w;
}

// The set-up and inspection calls use this throwing lookup. The user32 calls use window_or_fail,
// which sets an error code instead.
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

// Front of the window's band: topmost windows always stay ahead of the others.
void SimDesktop::raise_in_z_order(Handle hwnd) {
    // The window is removed first so it is never listed twice. A non-topmost window goes just
    // before the first non-topmost one, or at the end if every window is topmost. Raising N2 in
    // T1,N1,N2 gives T1,N2,N1.
    remove_from_z_order(hwnd);
    auto position = z_order_.begin();
    if (!windows_.at(hwnd).topmost)
        position = std::find_if(z_order_.begin(), z_order_.end(), [this](Handle h) { return !windows_.at(h).topmost; });
    z_order_.insert(position, hwnd);
}

void SimDesktop::remove_from_z_order(Handle hwnd) {
    z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), hwnd), z_order_.end());
}

// Moves a window and, as Windows does, every descendant with it.
void SimDesktop::move_window(Handle hwnd, long dx, long dy) {
    // This collects descendants the same breadth-first way as destroy_with_children, then shifts
    // every rect by the same amount.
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

// A minimized or maximized window also counts as visible. A hidden window carries no show bits at
// all.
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

// ---------------------------------------------------------------- user32: windows

bool SimDesktop::ShowWindow(Handle hwnd, int cmd) {
    // Call records the request and applies any failure a test injected. ShowWindow returns the
    // earlier visibility, not success.
    Call call(*this, "ShowWindow", {hwnd, cmd});
    if (call.injected_failure())
        return false;
    Window *w = window_or_fail(hwnd);
    if (w == nullptr)
        return false;
    bool was_visible = w->show != ShowState::hidden;
    apply_show(*w, cmd);
    return was_visible;
}

// Every simulated window answers at once, so the request is carried out before this returns.
bool SimDesktop::ShowWindowAsync(Handle hwnd, int cmd) {
    Call call(*this, "ShowWindowAsync", {hwnd, cmd});
    if (call.injected_failure())
        return false;
    Window *w = window_or_fail(hwnd);
    if (w == nullptr)
        return false;
    apply_show(*w, cmd);
    return true;
}

// Unknown commands change nothing. SW_SHOW and SW_SHOWNA only unhide a window and keep it
// minimized or maximized if it was.
void SimDesktop::apply_show(Window &w, int cmd) {
    switch (cmd) {
    case SW_HIDE: w.show = ShowState::hidden; break;
    case SW_SHOWNORMAL:
    case SW_SHOWNOACTIVATE:
    case SW_RESTORE:
    case SW_SHOWDEFAULT: w.show = ShowState::normal; break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: w.show = ShowState::minimized; break;
    case SW_SHOWMAXIMIZED: w.show = ShowState::maximized; break;
    case SW_SHOW:
    case SW_SHOWNA:
        if (w.show == ShowState::hidden)
            w.show = ShowState::normal;
        break;
    default: break;
    }
}

bool SimDesktop::SetWindowPos(Handle hwnd, Handle insert_after, int x, int y, int cx, int cy, unsigned flags) {
    Call call(*this, "SetWindowPos", {hwnd, insert_after, x, y, cx, cy, static_cast<std::int64_t>(flags)});
    if (call.injected_failure())
        return false;
    Window *w = window_or_fail(hwnd);
    if (w == nullptr)
        return false;
    // Unless SWP_NOZORDER is given, insert_after must be a special value or an existing window.
    // Otherwise the call fails before anything moves.
    bool special_after = insert_after == HWND_TOP || insert_after == HWND_BOTTOM || insert_after == HWND_TOPMOST ||
                         insert_after == HWND_NOTOPMOST;
    if (!(flags & SWP_NOZORDER) && !special_after && window_or_fail(insert_after) == nullptr)
        return false;
    if (!(flags & SWP_NOMOVE)) {
        long target_x = x, target_y = y;
        // Example: a parent at left 100 with client_offset.x 8 and x = 10 gives target_x 118.
        if (w->parent != 0) {  // child windows are placed in their parent's client coordinates
            const Window &p = windows_.at(w->parent);
            target_x += p.rect.left + p.client_offset.x;
            target_y += p.rect.top + p.client_offset.y;
        }
        // move_window takes the descendants along, so the children keep their place relative to
        // this window.
        move_window(hwnd, target_x - w->rect.left, target_y - w->rect.top);
    }
    if (!(flags & SWP_NOSIZE)) {
        // A negative size clamps to 0. Resizing keeps the top-left corner and moves no children.
        w->rect.right = w->rect.left + std::max(0, cx);
        w->rect.bottom = w->rect.top + std::max(0, cy);
    }
    if (flags & SWP_SHOWWINDOW)
        w->show = w->show == ShowState::hidden ? ShowState::normal : w->show;
    if (flags & SWP_HIDEWINDOW)
        w->show = ShowState::hidden;
    if (!(flags & SWP_NOZORDER) && w->parent != 0)
        place_among_siblings(hwnd, insert_after);
    // Top-level windows are reordered in z_order_, and children are reordered by place, just
    // above.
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
            // Sending a window to the bottom also drops its topmost state.
            w->topmost = false;
            remove_from_z_order(hwnd);
            z_order_.push_back(hwnd);
        } else if (insert_after != hwnd) {
            // This lookup cannot fail: insert_after was checked with window_or_fail above, since
            // SWP_NOZORDER is not set in this branch.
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
    Call call(*this, "ScreenToClient");
    if (call.injected_failure())
        return false;
    const Window *w = window_or_fail(hwnd);
    if (w == nullptr)
        return false;
    // This is the inverse of window_info's client origin. The point (150, 60) against origin (108,
    // 30) becomes (42, 30).
    point.x -= w->rect.left + w->client_offset.x;
    point.y -= w->rect.top + w->client_offset.y;
    return true;
}

bool SimDesktop::GetWindowRect(Handle hwnd, Rect &rect) {
    Call call(*this, "GetWindowRect");
    if (call.injected_failure())
        return false;
    const Window *w = window_or_fail(hwnd);
    if (w == nullptr)
        return false;
    rect = w->rect;
    return true;
}

Handle SimDesktop::GetParent(Handle hwnd) {
    Call call(*this, "GetParent");
    if (call.injected_failure())
        return 0;
    const Window *w = window_or_fail(hwnd);
    if (w == nullptr)
        return 0;
    // 0 is also the answer for a top-level window; Windows then reports "no error".
    if (w->parent == 0)
        fail(0);
    return w->parent;
}

long SimDesktop::GetWindowLongW(Handle hwnd, int index) {
    Call call(*this, "GetWindowLongW");
    if (call.injected_failure())
        return 0;
    const Window *w = window_or_fail(hwnd);
    if (w == nullptr)
        return 0;
    // A 0 result is ambiguous, so a success leaves the last error cleared.
    if (index == GWL_EXSTYLE) {
        fail(0);
        return w->exstyle | (w->topmost ? WS_EX_TOPMOST : 0);
    }
    if (index == GWL_STYLE) {
        fail(0);
        return style_of(*w);
    }
    fail(winerror::invalid_index);
    return 0;
}

long SimDesktop::SetWindowLongW(Handle hwnd, int index, long value) {
    Call call(*this, "SetWindowLongW", {hwnd, index, static_cast<std::int64_t>(value)});
    if (call.injected_failure())
        return 0;
    Window *w = window_or_fail(hwnd);
    if (w == nullptr)
        return 0;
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
    fail(winerror::invalid_index);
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
    // A toolkit window that is its own frame has no separate client.
    if (client == frame)
        return;
    Window *c = find(client);
    // A new client covers the whole frame and stays out of z_order_ as a child. An existing client
    // is reparented and leaves z_order_ but keeps its rect.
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

// Destroying the frame also takes the client, since the client is the frame's child.
void SimDesktop::release_toolkit_window(Handle frame) {
    Lock lock(mutex_);
    if (find(frame) != nullptr)        // else a reset() in between already took it
        destroy_with_children(frame);  // the client window is its child
}

}  // namespace deskwand::platform::sim
