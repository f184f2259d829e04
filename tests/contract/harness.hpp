// What the platform contract cases need from a backend beyond the WinApi calls themselves.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_api.hpp"

namespace contract {

using deskwand::platform::Handle;
using deskwand::platform::LParam;
using deskwand::platform::Point;
using deskwand::platform::Rect;
using deskwand::platform::WinApi;
using deskwand::platform::WParam;

// A top-level window with a child edit control and a push button (at the top-left of the
// client area, leaving its centre free for capture checks).
struct TestWindows {
    Handle top = 0;
    Handle edit = 0;
    Handle button = 0;
};

// What the test windows are called: the top-level window's class and title, and the text of
// the push button (the edit control starts empty). Child controls are of the system classes
// "Edit" and "Button".
inline constexpr const char16_t *top_class_name = u"DeskwandContractTop";
inline constexpr const char16_t *top_title = u"deskwand contract";
inline constexpr const char16_t *button_text = u"Press";

// A message as the window saw it.
struct Seen {
    unsigned msg = 0;
    WParam wparam = 0;
    LParam lparam = 0;
};

enum class ShowState { normal, minimized, maximized, hidden };

// Behaviour a backend cannot reproduce faithfully; the harness answers why, and the case is
// skipped with that reason instead of failing on the backend's limits.
enum class Limit {
    print_window,                // PrintWindow draws the window's own painting
    print_window_other_process,  // ... also for a window of another process
    clipboard_owner_exclusion,   // OpenClipboard fails while another window holds it
    clipboard_null_exclusion,    // ... or another thread that opened it with no window
    button_controls,             // a real push button that notifies its parent
    class_name_error_code,       // GetClassNameW on a destroyed window: ERROR_INVALID_WINDOW_HANDLE
    system_message_texts,        // FormatMessageW words the texts as Windows does
};

// The command-line switch that starts the test program as the owner of windows that the
// test drives from another process.
inline constexpr const char *foreign_window_flag = "--contract-window-owner";
int run_foreign_window_owner(int argc, char **argv);  // Windows builds only

// Sets up and observes the windows the cases drive; one implementation per backend.
class Harness {
public:
    virtual ~Harness() = default;

    virtual WinApi &api() = 0;

    // Monitor rectangles (left, top, right, bottom), primary first, from the harness's own
    // knowledge of the desktop rather than from GetSystemMetrics.
    virtual std::vector<Rect> monitors() = 0;

    virtual TestWindows create_windows(const Rect &rect) = 0;
    // The same windows, painting this colour, owned by another process where the backend
    // has processes (messages and capture then cross a process boundary).
    virtual TestWindows foreign_windows(const Rect &rect, std::uint8_t red, std::uint8_t green, std::uint8_t blue) = 0;
    virtual void destroy_window(Handle hwnd) = 0;

    // Where the window's client area starts, in screen coordinates.
    virtual Point client_origin(Handle hwnd) = 0;
    virtual ShowState show_state(Handle hwnd) = 0;

    // Messages of the given kinds that the window has handled, oldest first.
    virtual std::vector<Seen> seen(Handle hwnd, std::vector<unsigned> kinds) = 0;
    // Returns once every message posted to the window before the call has been handled.
    virtual void settle(Handle hwnd) = 0;
    // How many BN_CLICKED notifications the top window has received from its button.
    virtual int button_clicks(const TestWindows &windows) = 0;

    // The window takes `delay` to handle each message sent to it from another thread.
    virtual void set_busy(Handle hwnd, std::chrono::milliseconds delay) = 0;
    // The window's client area paints itself in this colour (red, green, blue).
    virtual void paint(Handle hwnd, std::uint8_t red, std::uint8_t green, std::uint8_t blue) = 0;

    // CF_UNICODETEXT on the clipboard, or nothing if it holds no text.
    virtual std::optional<std::u16string> clipboard_text() = 0;
    // Another thread holds the clipboard open, with a window of its own as the owner or with
    // none, until release_clipboard().
    virtual void hold_clipboard(bool with_owner_window) = 0;
    virtual void release_clipboard() = 0;

    // Empty if the backend reproduces `limit` faithfully, else the reason it does not.
    virtual std::string differs(Limit limit) = 0;
};

// The harnesses this build offers, by backend name.
struct HarnessFactory {
    std::string name;
    std::function<std::unique_ptr<Harness>()> make;
};
HarnessFactory simulated_harness();
HarnessFactory native_harness();  // Windows builds only
std::vector<HarnessFactory> available_harnesses();

}  // namespace contract
