// The simulated desktop's core: its state, the record of calls, injected failures, the last error and its texts.
#include "platform/sim/sim_desktop.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <stdexcept>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "platform/sim/call_names.hpp"
#include "platform/sim/sim_call.hpp"
#include "platform/sim/sim_internal.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::platform::sim {

namespace {

// Last errors are per thread, as GetLastError is.
thread_local unsigned long t_last_error = 0;

// new_handle starts here after each reset and steps by handle_step.
constexpr Handle first_handle = 0x10010;
constexpr Handle handle_step = 4;

double now_seconds() {
    // Event times are steady-clock seconds, unaffected by changes to the wall clock.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

unsigned long own_process_id() {
#ifdef _WIN32
    return static_cast<unsigned long>(::_getpid());
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

SimDesktop::SimDesktop() {
    // This runs without the mutex, since no other thread can reach the desktop before its
    // constructor returns.
    reset_locked();
    register_live_desktop(this, true);
}

SimDesktop::~SimDesktop() { register_live_desktop(this, false); }

// ---------------------------------------------------------------- state

void SimDesktop::reset() {
    Lock lock(mutex_);
    reset_locked();
}

void SimDesktop::reset_locked() {
    // One primary monitor of 1920 by 1080 at the origin, which satisfies what set_monitors
    // demands.
    monitors_ = {Monitor{0, 0, 1920, 1080}};
    dpi_aware_ = false;
    windows_.clear();
    z_order_.clear();
    cursor_ = Point{0, 0};
    keys_.fill(false);
    thread_inputs_.clear();
    mutexes_.clear();
    mutex_handles_.clear();
    mutexes_changed_.notify_all();  // waiters find a fresh, unowned mutex
    clipboard_.reset();
    clipboard_held_ = false;
    clipboard_open_ = false;
    clipboard_thread_ = 0;
    dcs_.clear();
    bitmaps_.clear();
    memory_.clear();
    menus_.clear();
    own_console_ = 0;
    console_handles_.clear();
    // Pending injected failures and the record are cleared too, so a test starts with neither.
    failures_.clear();
    events_.clear();
    sent_answers_.clear();
    ended_threads_.clear();
    // Handle numbering restarts, so handles from before a reset may name new objects afterwards.
    next_handle_ = first_handle;
    created_ = 0;
    loops_changed_.notify_all();  // senders waiting for a mouse loop: their window is gone
}

void SimDesktop::set_monitors(const std::vector<Monitor> &monitors) {
    // The checks run before the lock is taken and leave the monitors unchanged when one throws.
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

Handle SimDesktop::new_handle() {
    // Adopted toolkit windows bring their own handles; never hand out one of theirs.
    Handle h;
    // Skips handles already used by windows, DCs, bitmaps or memory blocks; candidates are
    // handle_step apart.
    do {
        h = next_handle_;
        next_handle_ += handle_step;
    } while (windows_.count(h) || dcs_.count(h) || bitmaps_.count(h) || memory_.count(h));
    return h;
}

Rect virtual_screen_of(const std::vector<Monitor> &monitors) {
    // Starts from the primary and widens. A primary {0,0,1920,1080} and a monitor
    // {-1280,0,1280,1024} give left -1280, top 0, right 1920, bottom 1080.
    Rect r{monitors.front().left, monitors.front().top, monitors.front().left + monitors.front().width,
           monitors.front().top + monitors.front().height};
    for (const Monitor &m : monitors) {
        r.left = std::min(r.left, m.left);
        r.top = std::min(r.top, m.top);
        r.right = std::max(r.right, m.left + m.width);
        r.bottom = std::max(r.bottom, m.top + m.height);
    }
    return r;
}

Rect SimDesktop::virtual_screen() const { return virtual_screen_of(monitors_); }

// ---------------------------------------------------------------- record and injected failures

std::vector<Event> SimDesktop::events() const {
    Lock lock(mutex_);
    return events_;
}

void SimDesktop::clear_events() {
    Lock lock(mutex_);
    events_.clear();
}

void SimDesktop::fail_next(const std::string &name, unsigned long error, int count) {
    const auto known = std::find_if(std::begin(call_names), std::end(call_names), [&](const CallName &call) {
        // A call matches by either of its table names, but only if the table marks it as failable.
        return call.can_fail && (call.name == name || call.w_name == name);
    });
    if (known == std::end(call_names))
        throw std::invalid_argument("'" + name + "' is not a simulated Windows call that can fail");
    if (count < 0)
        throw std::invalid_argument("count must not be negative");
    const auto index = static_cast<std::size_t>(known - std::begin(call_names));
    Lock lock(mutex_);
    // A count of 0 cancels a pending injection. Any other count replaces the one pending rather
    // than adding to it.
    if (count == 0)
        failures_.erase(index);
    else
        failures_[index] = Injected{error, count};
}

void SimDesktop::Call::record(std::vector<EventArg> args) {
    // This runs under the Call's lock and reads a steady clock, so events_ stays in time order.
    desktop_.events_.push_back(Event{now_seconds(), std::string(id_.entry().name), std::move(args)});
}

bool SimDesktop::Call::injected_failure() {
    auto it = desktop_.failures_.find(id_.index());
    if (it == desktop_.failures_.end())
        return false;
    fail(it->second.error);
    // After fail_next(name, E, 2), the next two calls fail with last error E. The entry is then
    // gone, so the third call runs normally.
    if (--it->second.count <= 0)
        desktop_.failures_.erase(it);
    return true;
}

unsigned long SimDesktop::record_call(CallId id, std::vector<EventArg> args) {
    Call call(*this, id, std::move(args));
    // The Call's lock is released when this returns. The answer is the injected error, which
    // injected_failure has just stored as the last error.
    return call.injected_failure() ? t_last_error : 0;
}

// ---------------------------------------------------------------- last error

void SimDesktop::fail(unsigned long code) { t_last_error = code; }

// Reads the calling thread's value, so errors set on other threads never show here.
unsigned long SimDesktop::last_error() const { return t_last_error; }

std::u16string SimDesktop::FormatMessageW(unsigned long code) {
    const char16_t *text = nullptr;
    switch (code) {
    case 0: text = u"The operation completed successfully."; break;
    case winerror::access_denied: text = u"Access is denied."; break;
    case winerror::invalid_handle: text = u"The handle is invalid."; break;
    case winerror::not_enough_memory:
        text = u"Not enough memory resources are available to process this command.";
        break;
    case winerror::invalid_parameter: text = u"The parameter is incorrect."; break;
    case winerror::invalid_window_handle: text = u"Invalid window handle."; break;
    case winerror::invalid_menu_handle: text = u"Invalid menu handle."; break;
    case winerror::clipboard_not_open: text = u"Thread does not have a clipboard open."; break;
    case winerror::timeout: text = u"This operation returned because the timeout period expired."; break;
    case winerror::message_sync_only: text = u"The message can be used only with synchronous operations."; break;
    case winerror::invalid_index: text = u"Invalid index."; break;
    // Codes without a text give an empty string; every known text ends with a carriage return and
    // line feed.
    default: return {};
    }
    return std::u16string(text) + u"\r\n";
}

// ---------------------------------------------------------------- user32: screen and process

int SimDesktop::GetSystemMetrics(int index) {
    Call call(*this, "GetSystemMetrics");
    if (call.injected_failure())
        return 0;
    // The primary monitor is the first. virtual_screen() reads monitors_ directly, which is valid
    // because the Call holds the mutex.
    const Monitor &primary = monitors_.front();
    Rect v = virtual_screen();
    switch (index) {
    case SM_CXSCREEN: return static_cast<int>(primary.width);
    case SM_CYSCREEN: return static_cast<int>(primary.height);
    case SM_XVIRTUALSCREEN: return static_cast<int>(v.left);
    case SM_YVIRTUALSCREEN: return static_cast<int>(v.top);
    // With the two monitors in the example above, this gives a width of 3200, and
    // SM_XVIRTUALSCREEN gives -1280.
    case SM_CXVIRTUALSCREEN: return static_cast<int>(v.right - v.left);
    case SM_CYVIRTUALSCREEN: return static_cast<int>(v.bottom - v.top);
    case SM_CMONITORS: return static_cast<int>(monitors_.size());
    // Unknown indexes answer 0, as an injected failure does.
    default: return 0;
    }
}

bool SimDesktop::SetProcessDPIAware() {
    Call call(*this, "SetProcessDPIAware", {});
    if (call.injected_failure())
        return false;
    // Nothing turns this off again except reset.
    dpi_aware_ = true;
    return true;
}

// Neither recorded nor failable.
unsigned long SimDesktop::GetCurrentProcessId() { return own_process_id(); }

}  // namespace deskwand::platform::sim
