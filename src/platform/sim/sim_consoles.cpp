// The simulated desktop's consoles: console windows with attached processes and an input buffer, and the kernel32
// console calls.
#include <algorithm>
#include <set>
#include <stdexcept>

#include "platform/sim/sim_call.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "platform/sim/sim_internal.hpp"

namespace deskwand::platform::sim {

namespace {

// The failure answer of CreateFileW: a handle that names nothing, distinct from the 0 that other
// calls fail with.
constexpr Handle invalid_handle_value = -1;

}  // namespace

// ---------------------------------------------------------------- set-up and inspection

void SimDesktop::set_console(Handle hwnd, const std::vector<unsigned long> &clients) {
    Lock lock(mutex_);
    // existing throws std::invalid_argument for an unknown window; the clients list replaces any
    // earlier one.
    Window &w = existing(hwnd);
    w.console = true;
    w.console_clients = clients;
}

std::vector<ConsoleKeyEvent> SimDesktop::console_events(Handle hwnd) const {
    Lock lock(mutex_);
    return existing(hwnd).console_input;
}

void SimDesktop::set_own_console(Handle console) {
    Lock lock(mutex_);
    // Any handle is accepted. One that names no console window leaves GetConsoleWindow answering 0
    // and CreateFileW refusing CONIN$.
    own_console_ = console;
}

Handle SimDesktop::own_console() const {
    Lock lock(mutex_);
    return own_console_;
}

// ---------------------------------------------------------------- kernel32

bool SimDesktop::AttachConsole(unsigned long process_id) {
    Call call(*this, "AttachConsole", {static_cast<std::int64_t>(process_id)});
    if (call.injected_failure())
        return false;
    // There is no re-attaching: the process must call FreeConsole first.
    if (own_console_ != 0) {
        fail(winerror::access_denied);  // attached to one already
        return false;
    }
    // windows_ is ordered by handle, so when several consoles list the process, the one with the
    // lowest handle wins.
    for (const auto &[handle, w] : windows_) {
        if (w.console &&
            std::find(w.console_clients.begin(), w.console_clients.end(), process_id) != w.console_clients.end()) {
            own_console_ = handle;
            return true;
        }
    }
    // A process without a console answers ERROR_INVALID_HANDLE, one that does not exist
    // ERROR_INVALID_PARAMETER; the simulation knows only the processes of its windows.
    bool exists = false;
    // Only the windows' own process ids count as existing; ids named only in console_clients do
    // not.
    for (const auto &entry : windows_)
        exists = exists || entry.second.process_id == process_id;
    fail(exists ? winerror::invalid_handle : winerror::invalid_parameter);
    return false;
}

bool SimDesktop::FreeConsole() {
    Call call(*this, "FreeConsole", {});
    if (call.injected_failure())
        return false;
    if (own_console_ == 0) {
        fail(winerror::invalid_parameter);
        return false;
    }
    own_console_ = 0;
    return true;
}

Handle SimDesktop::GetConsoleWindow() {
    Call call(*this, "GetConsoleWindow");
    // This call is not failable: it only records, and answers 0 when there is no console or the
    // handle names no console window.
    const Window *w = find(own_console_);
    return w != nullptr && w->console ? own_console_ : 0;
}

Handle SimDesktop::CreateFileW(const char16_t *name, unsigned long, unsigned long, unsigned long) {
    Call call(*this, "CreateFileW");
    if (call.injected_failure())
        return invalid_handle_value;
    const std::u16string device = name == nullptr ? std::u16string() : std::u16string(name);
    // A null name counts as an empty one and gets access denied. CONIN$ without a live attached
    // console gets invalid handle.
    if (device != u"CONIN$" || own_console_ == 0 || find(own_console_) == nullptr) {
        fail(device == u"CONIN$" ? winerror::invalid_handle : winerror::access_denied);
        return invalid_handle_value;
    }
    Handle handle = new_handle();
    // Each call makes a new handle bound to the console it opened, so input still goes to that
    // window after FreeConsole.
    console_handles_[handle] = own_console_;
    return handle;
}

bool SimDesktop::WriteConsoleInputW(Handle input, const ConsoleKeyEvent *events, unsigned long count,
                                    unsigned long *written) {
    Call call(*this, "WriteConsoleInputW", {input, static_cast<std::int64_t>(count)});
    if (call.injected_failure())
        return false;
    auto it = console_handles_.find(input);
    // A handle from CreateFileW whose console window has since gone fails here with invalid
    // handle.
    Window *w = it == console_handles_.end() ? nullptr : find(it->second);
    if (w == nullptr) {
        fail(winerror::invalid_handle);
        return false;
    }
    // Events are appended in order and count is taken as given; written reports all of them.
    w->console_input.insert(w->console_input.end(), events, events + count);
    if (written != nullptr)
        *written = count;
    return true;
}

bool SimDesktop::EnumProcesses(std::vector<unsigned long> &process_ids) {
    Call call(*this, "EnumProcesses");
    if (call.injected_failure())
        return false;
    // The set sorts and removes duplicates, and it always holds the calling process even when
    // there are no windows.
    std::set<unsigned long> seen{own_process_id()};
    for (const auto &entry : windows_) {
        seen.insert(entry.second.process_id);
        seen.insert(entry.second.console_clients.begin(), entry.second.console_clients.end());
    }
    process_ids.assign(seen.begin(), seen.end());
    return true;
}

}  // namespace deskwand::platform::sim
