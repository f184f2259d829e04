// The simulated desktop's window messages: sent, posted and sent with a timeout, to slow and hung windows too.
#include "platform/sim/sim_desktop.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/sim/sim_call.hpp"
#include "platform/sim/sim_internal.hpp"
#include "platform/virtual_keys.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::platform::sim {

namespace {

// Windows calls a window hung when it has not taken a message for five seconds;
// SendMessageTimeout with SMTO_ABORTIFHUNG gives up on such a window at once.
constexpr double hung_after_seconds = 5.0;

constexpr WParam vk_escape = virtual_key("VK_ESCAPE");
constexpr WParam vk_menu = virtual_key("VK_MENU");  // Alt, and its left and right keys
constexpr WParam vk_lmenu = virtual_key("VK_LMENU");
constexpr WParam vk_rmenu = virtual_key("VK_RMENU");
constexpr WParam vk_f10 = virtual_key("VK_F10");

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

bool SimDesktop::close_if_closing(Handle hwnd) {
    const Window *w = find(hwnd);
    if (w == nullptr || !w->closing)
        return false;
    destroy_with_children(hwnd);
    loops_changed_.notify_all();  // senders waiting on the window: it is gone
    return true;
}

void SimDesktop::note_taken(Window &w, unsigned msg, WParam wparam, LParam lparam) {
    if (w.taken.size() >= taken_limit)
        w.taken.pop_front();
    w.taken.push_back(
        {static_cast<std::int64_t>(msg), static_cast<std::int64_t>(wparam), static_cast<std::int64_t>(lparam)});
}

// A multi-line edit control's handling of one character: Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V
// arrive as the control characters 1, 3, 24 and 22 (TranslateMessage makes them of the
// letter with Ctrl down); Enter arrives as 13 and breaks the line as "\r\n".
void SimDesktop::edit_char(Window &w, char16_t unit) {
    const bool replace = w.selected_all;
    switch (unit) {
    case 1: w.selected_all = !w.text.empty(); return;
    case 3:
        if (replace)
            clipboard_ = w.text;
        return;
    case 24:
        if (replace) {
            clipboard_ = w.text;
            w.text.clear();
        }
        w.selected_all = false;
        return;
    case 22:
        if (!clipboard_)
            return;
        if (replace)
            w.text.clear();
        w.text += *clipboard_;
        w.selected_all = false;
        return;
    default: break;
    }
    if (unit < 0x20 && unit != 8 && unit != 9 && unit != 13)
        return;  // other control characters leave an edit control as it was
    w.selected_all = false;
    if (replace) {
        w.text.clear();
        if (unit == 8)
            return;
    }
    if (unit == 8) {
        if (!w.text.empty()) {
            bool pair = w.text.size() >= 2 && (w.text.back() & 0xFC00) == 0xDC00 &&
                        (w.text[w.text.size() - 2] & 0xFC00) == 0xD800;
            w.text.resize(w.text.size() - (pair ? 2 : 1));
        }
    } else if (unit == 13) {
        w.text += u"\r\n";
    } else {
        w.text.push_back(unit);
    }
}

// The window behaves like a multi-line edit control.
LParam SimDesktop::handle_message(Window &w, unsigned msg, WParam wparam, LParam lparam) {
    note_taken(w, msg, wparam, lparam);
    switch (msg) {
    case WM_CHAR: edit_char(w, static_cast<char16_t>(wparam & 0xFFFF)); return 0;
    case WM_SETTEXT: w.text = read_wide(lparam); return 1;
    case WM_GETTEXT: {
        if (wparam == 0 || lparam == 0)
            return 0;
        std::size_t n = std::min<std::size_t>(w.text.size(), wparam - 1);
        auto *out = reinterpret_cast<char16_t *>(lparam);
        std::copy_n(w.text.data(), n, out);
        out[n] = 0;
        return static_cast<LParam>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LParam>(w.text.size());
    case WM_COMMAND:
        if (lparam == 0 && (wparam >> 16) == 0)  // from a menu (accelerators say 1, controls give their handle)
            w.commands.push_back(static_cast<unsigned>(wparam & 0xFFFF));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (w.loop == MouseLoop::none &&
            (w.mouse_handler == MouseHandler::drag || w.mouse_handler == MouseHandler::menu)) {
            w.loop = MouseLoop::tracking;
            w.loop_up = msg + 1;  // WM_xBUTTONUP follows its WM_xBUTTONDOWN
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        if (w.mouse_handler == MouseHandler::navigate)
            w.closing = true;
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        if (w.loop == MouseLoop::none && w.mouse_handler == MouseHandler::dialog)
            w.loop = MouseLoop::modal;
        return 0;
    default: return 0;
    }
}

bool SimDesktop::take_into_loop(Window &w, unsigned msg, WParam wparam, LParam lparam) {
    if (w.loop == MouseLoop::tracking && msg == w.loop_up) {
        w.loop = w.mouse_handler == MouseHandler::menu ? MouseLoop::modal : MouseLoop::none;
    } else if (w.loop == MouseLoop::modal && msg == WM_KEYDOWN && wparam == vk_escape) {
        w.loop = MouseLoop::none;
    } else {
        return false;
    }
    note_taken(w, msg, wparam, lparam);
    loops_changed_.notify_all();
    return true;
}

bool SimDesktop::wait_for_loop_end(Call &call, Handle hwnd, double budget) {
    return call.wait(loops_changed_, budget, [&] {
        const Window *w = find(hwnd);
        return w == nullptr || w->loop == MouseLoop::none;
    });
}

bool SimDesktop::wait_while_busy(Call &call, Handle hwnd, std::chrono::steady_clock::time_point until) {
    // A time already passed is no wait: a timed wait on the condition would still sleep in the
    // system (a scheduler tick under Wine) for every message answered at once.
    if (until > std::chrono::steady_clock::now())
        call.wait_until(loops_changed_, until, [&] { return find(hwnd) == nullptr; });
    return receiver_or_fail(hwnd) != nullptr;
}

bool SimDesktop::take_sent(Call &call, std::unique_lock<SentQueue> &serial, Handle hwnd, unsigned msg, WParam wparam,
                           LParam lparam, std::vector<EventArg> args, LParam &result) {
    // A message the window took from a sender that gave up is answered first.
    call.wait(loops_changed_, -1, [&] {
        const Window *late = find(hwnd);
        return late == nullptr || late->late_answers == 0;
    });
    if (Window *busy = find(hwnd); busy != nullptr && busy->busy_until > std::chrono::steady_clock::now()) {
        // Still handling a message whose sender stopped waiting for it; a window destroyed
        // meanwhile ends the wait.
        const auto until = busy->busy_until;
        call.wait_until(loops_changed_, until, [&] { return find(hwnd) == nullptr; });
    }
    if (!args.empty())
        call.record(std::move(args));
    Window *w = receiver_or_fail(hwnd);
    if (w == nullptr)  // destroyed while the message waited
        return false;
    const bool idle = w->loop == MouseLoop::none;
    const double delay = w->message_delay;  // as the window was when it took the message
    result = handle_message(*w, msg, wparam, lparam);
    if (close_if_closing(hwnd)) {
        call.unlock();
        return true;
    }
    if (idle && w->loop != MouseLoop::none) {
        // The handler runs a loop that pumps messages: the window's thread answers other
        // senders meanwhile, and this one waits as long as the loop lasts.
        serial.unlock();
        wait_for_loop_end(call, hwnd, -1);
    }
    if (delay > 0) {
        // The handling time; a window destroyed meanwhile ends it (its thread's handler is gone).
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(std::min(delay, 1e6)));
        if (Window *still = find(hwnd))
            still->busy_until = until;
        wait_while_busy(call, hwnd, until);
    }
    call.unlock();
    return true;
}

LParam SimDesktop::SendMessageW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) {
    // Recorded when the window's thread takes the message (at once when the call fails), so
    // that the record lists messages in the order the window handled them.
    Call call(*this, "SendMessage");
    std::vector<EventArg> args{hwnd, msg, as_arg(wparam), lparam};
    Window *w = find(hwnd);
    bool failing = call.injected_failure();
    if (failing || w == nullptr) {
        call.record(std::move(args));
        if (!failing)
            receiver_or_fail(hwnd);
        return 0;
    }
    std::shared_ptr<SentQueue> handling = w->handling;
    // The window's thread handles one message at a time; the wait for it and the handling
    // time pass outside the desktop's lock so that other calls go on meanwhile.
    call.unlock();
    std::unique_lock<SentQueue> serial(*handling);
    call.lock();
    LParam result = 0;
    take_sent(call, serial, hwnd, msg, wparam, lparam, std::move(args), result);
    return result;
}

// The message takes its place in the window thread's queue now, in the caller's thread, so
// that a message sent after it is served after it; a thread of its own then stands in for
// the sender's wait (the desktop is never destroyed, so it may outlive the call). Recorded
// when it is queued (messages_taken lists when the window took it). The answer goes to the sending thread's list, where
// sent_answered finds it; a message whose window went away before taking it is never answered.
bool SimDesktop::SendMessageCallbackW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, std::uintptr_t token) {
    Call call(*this, "SendMessageCallback", {hwnd, msg, as_arg(wparam), lparam});
    if (call.injected_failure())
        return false;
    if (msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH) {
        fail(winerror::message_sync_only);  // pointers cannot be sent without a wait
        return false;
    }
    Window *w = receiver_or_fail(hwnd);
    if (w == nullptr)
        return false;
    std::shared_ptr<SentQueue> handling = w->handling;
    const unsigned long sender = calling_thread_id();
    if (take_at_once(*w, hwnd, msg, wparam, lparam, sender, token))
        return true;
    const SentQueue::Ticket ticket = handling->take_ticket();
    try {
        std::thread([this, handling, ticket, sender, token, hwnd, msg, wparam, lparam] {
            handling->wait_turn(ticket);
            std::unique_lock<SentQueue> serial(*handling, std::adopt_lock);
            Call taken(*this, "SendMessageCallback");
            LParam result = 0;
            if (take_sent(taken, serial, hwnd, msg, wparam, lparam, {}, result)) {
                taken.lock();
                sent_answers_[sender].push_back(token);
            }
        }).detach();
    } catch (const std::system_error &) {
        handling->wait_turn(ticket);  // no thread to stand in: the place is given up
        handling->unlock();
        fail(winerror::not_enough_memory);
        return false;
    }
    return true;
}

// An idle window with nothing queued takes the message at once, in the caller's thread, as
// its thread would at its next look at the queue; no thread needs to stand in for the wait
// (which keeps a simulated click at a few microseconds). A handler that opens a loop keeps
// its answer until the loop ends: a thread waits for that.
bool SimDesktop::take_at_once(Window &w, Handle hwnd, unsigned msg, WParam wparam, LParam lparam, unsigned long sender,
                              std::uintptr_t token) {
    if (w.message_delay > 0 || w.late_answers != 0 || w.busy_until > std::chrono::steady_clock::now())
        return false;
    std::shared_ptr<SentQueue> handling = w.handling;
    std::unique_lock<SentQueue> serial(*handling, std::try_to_lock);
    if (!serial.owns_lock())
        return false;
    const bool idle = w.loop == MouseLoop::none;
    handle_message(w, msg, wparam, lparam);
    if (!close_if_closing(hwnd) && idle && w.loop != MouseLoop::none) {
        serial.unlock();
        try {
            std::thread([this, hwnd, sender, token] {
                Call waiting(*this, "SendMessageCallback");
                wait_for_loop_end(waiting, hwnd, -1);
                sent_answers_[sender].push_back(token);
            }).detach();
        } catch (const std::system_error &) {
            // No thread to wait for the loop: the message stays unanswered, as one whose
            // handler never returns.
        }
        return true;
    }
    sent_answers_[sender].push_back(token);
    return true;
}

bool SimDesktop::sent_answered(std::uintptr_t token) {
    Lock lock(mutex_);
    auto found = sent_answers_.find(calling_thread_id());
    if (found == sent_answers_.end())
        return false;
    auto &answers = found->second;
    const bool answered = std::find(answers.begin(), answers.end(), token) != answers.end();
    answers.erase(std::remove_if(answers.begin(), answers.end(), [&](std::uintptr_t t) { return t <= token; }),
                  answers.end());
    return answered;
}

bool SimDesktop::PostMessageW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam) {
    Call call(*this, "PostMessage", {hwnd, msg, as_arg(wparam), lparam});
    if (call.injected_failure())
        return false;
    if (msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH) {
        fail(winerror::message_sync_only);  // pointers cannot be posted
        return false;
    }
    if (hwnd == 0)  // a thread message: nothing in the simulation receives it
        return true;
    Window *w = receiver_or_fail(hwnd);
    if (w == nullptr)
        return false;
    if (take_into_menu(*w, msg, wparam, lparam) || take_into_loop(*w, msg, wparam, lparam))
        return true;
    if (msg == WM_KEYDOWN && w->closing_key != 0 && w->closing_key == wparam) {
        // The dialog's key: the dialog ends, its window is destroyed by the key's handling.
        take_posted_key(*w, msg, wparam, lparam);
        destroy_with_children(hwnd);
        loops_changed_.notify_all();
    } else if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN)
        take_posted_key(*w, msg, wparam, lparam);
    else if (msg == WM_SYSKEYUP)
        take_posted_system_key_up(*w, wparam, lparam);
    else
        handle_message(*w, msg, wparam, lparam);
    close_if_closing(hwnd);
    return true;
}

void SimDesktop::enter_menu_mode(Window &w, char16_t character) {
    if (w.menu == 0)
        return;
    take_into_menu(w, WM_SYSCOMMAND, SC_KEYMENU, character);
}

// DefWindowProc's part: Alt or F10 released with no other key since its press opens the menu
// bar (SC_KEYMENU).
void SimDesktop::take_posted_system_key_up(Window &w, WParam vk, LParam lparam) {
    handle_message(w, WM_SYSKEYUP, vk, lparam);
    const bool menu_key = vk == vk_menu || vk == vk_lmenu || vk == vk_rmenu || vk == vk_f10;
    if (menu_key && w.menu_key_pending)
        enter_menu_mode(w, 0);
    w.menu_key_pending = false;
}

// TranslateMessage's part: letters, digits, space, Enter, Tab, Backspace and Escape make a
// character; with Ctrl down a letter makes its control character (Ctrl+A is 1). A system
// key-down (Alt held, Ctrl not) makes a system character of a letter or digit, which the
// default procedure turns into the menu of that mnemonic (menu mode, for a window with a menu).
void SimDesktop::take_posted_key(Window &w, unsigned msg, WParam vk, LParam lparam) {
    handle_message(w, msg, vk, lparam);
    const KeyState &state = thread_state(thread_of(w));
    if (msg == WM_SYSKEYDOWN) {
        w.menu_key_pending = vk == vk_menu || vk == vk_lmenu || vk == vk_rmenu || vk == vk_f10;
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
            enter_menu_mode(w, static_cast<char16_t>(vk));  // WM_SYSCHAR -> WM_SYSCOMMAND SC_KEYMENU
        return;
    }
    w.menu_key_pending = false;
    if (modifier_down(state.data(), virtual_key("VK_MENU")))  // a WM_KEYDOWN with Alt makes no character
        return;
    const bool ctrl = modifier_down(state.data(), virtual_key("VK_CONTROL"));
    const bool shift = modifier_down(state.data(), virtual_key("VK_SHIFT"));
    char16_t unit = 0;
    if (vk >= 'A' && vk <= 'Z')
        unit = ctrl ? static_cast<char16_t>(vk - 'A' + 1) : static_cast<char16_t>(shift ? vk : vk - 'A' + 'a');
    else if (ctrl)
        return;
    else if (vk >= '0' && vk <= '9')
        unit = static_cast<char16_t>(vk);
    else if (vk == 0x20 || vk == 0x0D || vk == 0x09 || vk == 0x08 || vk == 0x1B)  // space, Enter, Tab, Backspace, Esc
        unit = static_cast<char16_t>(vk);
    if (unit != 0)
        handle_message(w, WM_CHAR, unit, lparam);
}

// The window has taken a message but takes longer than its sender waits. As on Windows, the
// sender stops waiting when its time is up and the window finishes the message all the same:
// it answers at the end of its handling time, writing WM_GETTEXT's text to where the lParam
// pointed, whether or not the sender still owns that memory. A thread of its own stands in for
// the window's thread until then (the window stays busy meanwhile: busy_until). The desktop is
// never destroyed, so the thread may outlive the call.
void SimDesktop::answer_late(Handle hwnd, unsigned msg, WParam wparam, LParam lparam,
                             std::chrono::steady_clock::time_point finished) {
    Window &w = existing(hwnd);
    const SentQueue *window_identity = w.handling.get();  // not a later window of the same handle
    ++w.late_answers;
    try {
        std::thread([this, hwnd, msg, wparam, lparam, finished, window_identity] {
            std::this_thread::sleep_until(finished);
            Lock lock(mutex_);
            Window *late = find(hwnd);
            if (late != nullptr && late->handling.get() == window_identity) {
                handle_message(*late, msg, wparam, lparam);
                --late->late_answers;
            }
            loops_changed_.notify_all();  // senders wait for the late answer (wait_for_late_answers)
        }).detach();
    } catch (const std::system_error &) {
        --w.late_answers;  // no thread to stand in: the message is dropped
    }
}

bool SimDesktop::wait_for_late_answers(Call &call, Handle hwnd, std::chrono::steady_clock::time_point until) {
    return call.wait_until(loops_changed_, until, [&] {
        const Window *w = find(hwnd);
        return w == nullptr || w->late_answers == 0;
    });
}

LParam SimDesktop::SendMessageTimeoutW(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, unsigned flags,
                                       unsigned timeout_ms, WParam *result) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(timeout_ms));
    Call call(
        *this, "SendMessageTimeout",
        {hwnd, msg, as_arg(wparam), lparam, static_cast<std::int64_t>(flags), static_cast<std::int64_t>(timeout_ms)});
    if (call.injected_failure())
        return 0;
    Window *w = receiver_or_fail(hwnd);
    if (w == nullptr)
        return 0;
    if ((flags & SMTO_ABORTIFHUNG) && w->message_delay >= hung_after_seconds) {
        fail(winerror::timeout);
        return 0;
    }
    std::shared_ptr<SentQueue> handling = w->handling;
    call.unlock();
    // A message that does not reach the window's thread within the time is given up (the
    // simulation drops it). One that reaches it is handled, and the thread stays busy for the
    // whole handling time even when the sender stops waiting before the end, as on Windows.
    std::unique_lock<SentQueue> serial(*handling, std::defer_lock);
    if (!serial.try_lock_until(deadline)) {
        fail(winerror::timeout);
        return 0;
    }
    call.lock();
    if (!wait_for_late_answers(call, hwnd, deadline)) {
        fail(winerror::timeout);
        return 0;
    }
    w = receiver_or_fail(hwnd);
    if (w == nullptr)
        return 0;
    if (const Clock::time_point busy = w->busy_until; busy > Clock::now()) {
        if (!wait_while_busy(call, hwnd, std::min(busy, deadline)))
            return 0;
        if (busy > deadline) {
            fail(winerror::timeout);
            return 0;
        }
        w = &existing(hwnd);
    }
    const bool idle = w->loop == MouseLoop::none;
    const Clock::time_point finished =
        Clock::now() +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(w->message_delay, 1e6)));
    w->busy_until = finished;
    if (finished > deadline && idle) {
        answer_late(hwnd, msg, wparam, lparam, finished);
        wait_while_busy(call, hwnd, deadline);
        fail(winerror::timeout);
        return 0;
    }
    LParam answer = handle_message(*w, msg, wparam, lparam);
    if (close_if_closing(hwnd)) {
        if (result != nullptr)
            *result = static_cast<WParam>(answer);
        return 1;  // the handler returned; its window is gone since
    }
    if (idle && w->loop != MouseLoop::none) {
        // The handler runs a loop that pumps: other senders are answered meanwhile, and this
        // one waits for the loop's end at most the rest of its time. Given up, the loop goes on.
        serial.unlock();
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (!wait_for_loop_end(call, hwnd, std::max(left, 0.0))) {
            fail(winerror::timeout);
            return 0;
        }
    }
    if (!wait_while_busy(call, hwnd, std::min(finished, deadline)))
        return 0;
    call.unlock();
    if (finished > deadline) {
        fail(winerror::timeout);
        return 0;
    }
    if (result != nullptr)
        *result = static_cast<WParam>(answer);
    return 1;
}

}  // namespace deskwand::platform::sim
