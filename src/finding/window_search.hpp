// Finding windows: enumeration, matching and the title read that never hangs, on any WinApi backend.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_api.hpp"

namespace deskwand::finding {

using platform::Handle;
using platform::Point;
using platform::WinApi;

// How long a window of this process may take to answer WM_GETTEXT before its stored caption
// is taken instead. Windows of other processes are never asked by message.
inline constexpr unsigned text_read_timeout_ms = 100;

// What a search asks of a window; absent criteria match every window.
struct Criteria {
    std::optional<std::u16string> title;       // the whole title, exactly
    bool read_titles = false;                  // titles are needed (exact title or a pattern above)
    std::optional<std::u16string> class_name;  // as Windows compares class names: ASCII case ignored
    std::optional<unsigned long> process_id;
    bool visible_only = true;  // IsWindowVisible: the window and all its ancestors shown
};

struct Candidate {
    Handle hwnd = 0;
    std::u16string title;  // filled only when the criteria read titles
};

// The top-level windows front to back; false (last error set) when the enumeration failed.
bool top_level_windows(WinApi &api, std::vector<Handle> &out);
// Every descendant of `parent` in the order EnumChildWindows gives; false when it failed
// (a parent that does not exist: ERROR_INVALID_WINDOW_HANDLE).
bool descendant_windows(WinApi &api, Handle parent, std::vector<Handle> &out);

// The windows of `handles` that match, in the same order. A window that closes meanwhile is
// left out: every failing read of a window skips it.
std::vector<Candidate> matching(WinApi &api, const std::vector<Handle> &handles, const Criteria &criteria);

// The window's title, or nothing when the window does not exist (last error set). A window of
// this process is asked with a bounded WM_GETTEXT, falling back to its stored caption when it
// does not answer in time; another process's window is read without any message.
std::optional<std::u16string> window_title(WinApi &api, Handle hwnd);
std::optional<std::u16string> window_class(WinApi &api, Handle hwnd);
std::optional<unsigned long> window_process(WinApi &api, Handle hwnd);

// Whether two class names are the same to Windows (which ignores case in class names).
bool same_class_name(std::u16string_view a, std::u16string_view b);

// The deepest visible descendant of `hwnd` whose rectangle holds the screen point, or `hwnd`
// itself when no child does. The caller checks that the point lies in the window.
Handle deepest_child_at(WinApi &api, Handle hwnd, Point screen);

}  // namespace deskwand::finding
