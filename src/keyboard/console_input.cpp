// Text into a console window's input buffer: attached to its console, CONIN$, key-event records, detached on every
// path.
#include "keyboard/console_input.hpp"

#include <string>
#include <vector>

#include "platform/python/calls.hpp"
#include "platform/python/win_error.hpp"
#include "python/gil.hpp"
#include "python/host.hpp"
#include "python/raise.hpp"
#include "python/utf16.hpp"

namespace deskwand::keyboard {

namespace {

using platform::api;
using platform::ConsoleKeyEvent;
using platform::Handle;

constexpr Handle invalid_handle_value = -1;
constexpr unsigned long generic_read_write = 0xC0000000;  // GENERIC_READ | GENERIC_WRITE
constexpr unsigned long share_read_write = 0x3;           // FILE_SHARE_READ | FILE_SHARE_WRITE
constexpr unsigned long open_existing = 3;                // OPEN_EXISTING
constexpr unsigned long events_per_write = 512;
constexpr unsigned long detached_process = 0x8;  // DETACHED_PROCESS: started without a console
// A process of our own that types for us when this one has a console of its own: its bound.
constexpr double helper_timeout_seconds = 60.0;

// The key events a user's typing of `text` leaves in a console's input buffer.
std::vector<ConsoleKeyEvent> key_events(const std::u16string &text) {
    std::vector<ConsoleKeyEvent> events;
    events.reserve(text.size() * 2);
    for (char16_t unit : text) {
        ConsoleKeyEvent down;
        if (unit == u'\n' || unit == u'\r') {
            down.virtual_key = 0x0D;  // VK_RETURN
            down.scan_code = 0x1C;
            down.character = u'\r';
        } else {
            down.character = unit;
        }
        ConsoleKeyEvent up = down;
        up.key_down = false;
        events.push_back(down);
        events.push_back(up);
    }
    return events;
}

// Each closes what it holds on every path: the console's input handle, the attachment.
struct InputHandle {
    Handle handle = invalid_handle_value;
    ~InputHandle() {
        if (handle != invalid_handle_value)
            api().CloseHandle(handle);
    }
};
struct Attachment {
    bool attached = false;
    ~Attachment() {
        if (attached)
            api().FreeConsole();
    }
};

struct Outcome {
    const char *call = nullptr;  // the call that failed, nullptr on success
    unsigned long error = 0;
    bool own_console = false;  // this process has another console: the helper types instead
};

Outcome fail(const char *call) { return Outcome{call, api().last_error(), false}; }

// Into the console this process is attached to now.
Outcome write_attached(const std::vector<ConsoleKeyEvent> &events) {
    InputHandle input;
    input.handle = api().CreateFileW(u"CONIN$", generic_read_write, share_read_write, open_existing);
    if (input.handle == invalid_handle_value)
        return fail("CreateFileW");
    for (std::size_t at = 0; at < events.size();) {
        const auto count = static_cast<unsigned long>(std::min<std::size_t>(events_per_write, events.size() - at));
        unsigned long written = 0;
        if (!api().WriteConsoleInputW(input.handle, events.data() + at, count, &written))
            return fail("WriteConsoleInputW");
        at += written == 0 ? count : written;
    }
    return {};
}

// Runs with the GIL released. The console's window does not say which processes share the
// console (under Wine it belongs to the console host, not to them), so its owner is tried
// first and then every process, until one whose console has this window.
Outcome write_to_console(Handle hwnd, const std::vector<ConsoleKeyEvent> &events) {
    platform::WinApi &w = api();
    if (w.GetConsoleWindow() == hwnd)
        return write_attached(events);
    unsigned long owner = 0;
    if (w.GetWindowThreadProcessId(hwnd, &owner) == 0)
        return Outcome{"GetWindowThreadProcessId", platform::winerror::invalid_window_handle, false};
    std::vector<unsigned long> candidates{owner};
    std::vector<unsigned long> all;
    if (!w.EnumProcesses(all))
        return fail("EnumProcesses");
    const unsigned long self = w.GetCurrentProcessId();
    for (auto it = all.rbegin(); it != all.rend(); ++it)  // the newest first
        if (*it != owner && *it != self && *it != 0)
            candidates.push_back(*it);
    for (unsigned long process : candidates) {
        Attachment attachment;
        attachment.attached = w.AttachConsole(process);
        if (!attachment.attached) {
            if (w.last_error() == platform::winerror::access_denied)
                return Outcome{nullptr, 0, true};  // attached to a console of our own
            continue;                              // no console there, or gone
        }
        if (w.GetConsoleWindow() == hwnd)
            return write_attached(events);
    }
    return Outcome{"AttachConsole", platform::winerror::invalid_handle, false};
}

// This process has a console of its own and may attach to no other: a process of ours
// without a console types the text (it finds the console as above), within a bound.
void type_through_helper(Handle hwnd, nb::handle content) {
    // The helper has no console; should it meet one anyway, it must not start another helper.
    if (!host_environ_get("DESKWAND_CONSOLE_HELPER").is_none())
        platform::raise_win_error("AttachConsole", platform::winerror::access_denied);
    nb::object sys = nb::module_::import_("sys");
    nb::object os = nb::module_::import_("os");
    nb::object subprocess = nb::module_::import_("subprocess");
    nb::object env = nb::module_::import_("builtins").attr("dict")(os.attr("environ"));
    env["DESKWAND_CONSOLE_HELPER"] = "1";
    env["PYTHONPATH"] = nb::str(os.attr("pathsep")).attr("join")(sys.attr("path"));
    nb::list command;
    command.append(sys.attr("executable"));
    command.append("-c");
    command.append(
        "import sys, deskwand; deskwand.Win32(int(sys.argv[1])).input("
        "sys.stdin.buffer.read().decode('utf-8', 'surrogatepass'))");
    command.append(nb::str(nb::int_(hwnd)));
    nb::object data = content.attr("encode")("utf-8", "surrogatepass");
    nb::object done = subprocess.attr("run")(command, nb::arg("input") = data, nb::arg("capture_output") = true,
                                             nb::arg("env") = env, nb::arg("timeout") = helper_timeout_seconds,
                                             nb::arg("creationflags") = detached_process);
    if (!done.attr("returncode").equal(nb::int_(0))) {
        nb::object lines = done.attr("stderr").attr("decode")("utf-8", "replace").attr("strip")().attr("splitlines")();
        std::string last = nb::len(lines) ? nb::cast<std::string>(lines[nb::len(lines) - 1]) : "no message";
        raise(PyExc_RuntimeError, "typing into the console failed in the helper process: " + last);
    }
}

}  // namespace

bool is_console_window(Handle hwnd) {
    char16_t name[32];
    const int n = api().GetClassNameW(hwnd, name, 32);
    const std::u16string cls(name, n > 0 ? static_cast<std::size_t>(n) : 0);
    return cls == u"ConsoleWindowClass" || cls == u"WineConsoleClass";
}

void console_input(nb::handle self, nb::handle content) {
    if (!PyUnicode_Check(content.ptr()))
        raise(PyExc_TypeError,
              std::string("content must be a str, not '") + nb::type_name(content.type()).c_str() + "'");
    const Handle hwnd = window_handle(self);
    const std::vector<ConsoleKeyEvent> events = key_events(to_utf16(content));
    Outcome outcome;
    {
        ReleasedGil unlocked;
        outcome = write_to_console(hwnd, events);
    }
    if (outcome.own_console) {
        type_through_helper(hwnd, content);
        return;
    }
    if (outcome.call != nullptr)
        platform::raise_window_failure(outcome.call, hwnd, 0, false, outcome.error);
}

}  // namespace deskwand::keyboard
