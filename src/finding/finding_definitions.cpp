// Finding windows from Python: find_windows, find_window, wait_window, their errors and the Win32 accessors.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "finding/definitions.hpp"
#include "finding/window_search.hpp"
#include "platform/python/calls.hpp"
#include "platform/python/win_error.hpp"
#include "python/class_builder.hpp"
#include "python/error_type.hpp"
#include "python/host.hpp"
#include "python/object_text.hpp"
#include "python/raise.hpp"
#include "python/truth.hpp"

namespace deskwand {

namespace finding {

namespace {

using platform::api;

// wait_window looks again this often (seconds).
constexpr double wait_poll_seconds = 0.1;

// The two lookup errors; made once at import and kept for the life of the process, like
// the module's Windows error type.
PyObject *not_found_type = nullptr;
// Both lookup error types stay null until define_finding makes them, and find_window raises with
// them. define_finding must therefore run before any find_window call. A second define_finding
// reuses the types already made, so earlier `except` clauses keep matching.
PyObject *ambiguous_type = nullptr;

// What the caller asked for, checked and converted before any Windows call.
struct Search {
    // What matching() tests on each listed handle. It is filled only from arguments that were not
    // None, so an empty criterion matches every window.
    Criteria criteria;
    // Held as the compiled object so that run() can call its fullmatch on each candidate's title;
    // left None when no title_re was given.
    nb::object pattern;     // the compiled title_re, or None
    // Criteria in argument order, joined by ", ": "title=…, class_name=…, visible_only=True".
    // visible_only is always the last entry, because it is always mentioned.
    std::string described;  // the criteria as the caller wrote them, for messages
};

// Checks the arguments in a fixed order (title, title_re, class_name, process_id, visible_only),
// and the first bad one raises. No Windows call is made, so a wrong argument fails before any
// window is enumerated.
Search parse(nb::handle title, nb::handle title_re, nb::handle class_name, nb::handle process_id,
             nb::handle visible_only) {
    Search search;
    // Set explicitly so that run() can tell "no pattern" by is_none().
    search.pattern = nb::none();
    std::string described;
    auto mention = [&](const char *name, const std::string &value) {
        // Only the first entry has no leading separator, so the text never starts with ", ".
        described += (described.empty() ? "" : ", ") + std::string(name) + "=" + value;
    };
    // title and class_name: a str, or None for any.
    auto text_criterion = [&](const char *name, nb::handle value, std::optional<std::u16string> &into) {
        // None leaves the optional empty, which means any value matches.
        if (value.is_none())
            return;
        // PyUnicode_Check also accepts subclasses of str.
        if (!PyUnicode_Check(value.ptr()))
            raise_wrong_type(name, "a str or None", value);
        into = to_utf16(value);
        mention(name, repr_text(value));
    };
    text_criterion("title", title, search.criteria.title);
    // A str is compiled here. re.compile also accepts a Pattern, so both forms end up as one
    // compiled object.
    if (!title_re.is_none()) {
        nb::object re = module_attr("re");
        if (!PyUnicode_Check(title_re.ptr()) && !nb::isinstance(title_re, re.attr("Pattern")))
            raise_wrong_type("title_re", "a str, a compiled pattern or None", title_re);
        nb::object compiled = re.attr("compile")(title_re);  // a bad pattern raises re.error here
        nb::object text = compiled.attr("pattern");
        // A bytes Pattern passes the isinstance check above, so the str-only rule can be checked
        // only on the compiled pattern's source.
        if (!PyUnicode_Check(text.ptr()))
            raise(PyExc_TypeError, "title_re must be a str pattern: titles are str, not bytes");
        search.pattern = compiled;
        // Makes matching() fetch each candidate's title even without a title criterion, because
        // the fullmatch in run() reads candidate.title.
        search.criteria.read_titles = true;
        // The pattern's source text is mentioned, so a compiled pattern and the same pattern given
        // as a str describe alike.
        mention("title_re", repr_text(text));
    }
    text_criterion("class_name", class_name, search.criteria.class_name);
    if (!process_id.is_none()) {
        // bool is a subclass of int and is refused on purpose, so that True is not taken as
        // process 1.
        if (!PyLong_Check(process_id.ptr()) || PyBool_Check(process_id.ptr()))
            raise_wrong_type("process_id", "an int or None", process_id);
        // Accepts 0 to 4294967295 inclusive. Anything outside gives nullopt, which becomes
        // ValueError.
        std::optional<long long> pid = platform::integer_within(process_id, 0, UINT32_MAX);
        if (!pid)
            raise_wrong_value("process_id", "from 0 to 4294967295", process_id);
        search.criteria.process_id = static_cast<unsigned long>(*pid);
        mention("process_id", repr_text(process_id));
    }
    // Any object's truth value is accepted, so visible_only=0 or "" means False.
    const bool visible = truth(visible_only);
    search.criteria.visible_only = visible;
    mention("visible_only", visible ? "True" : "False");
    search.described = described;
    return search;
}

// Runs the search (the GIL released while Windows is asked), then the title pattern.
std::vector<Candidate> run(const Search &search, std::optional<Handle> parent) {
    std::vector<Candidate> found;
    bool listed = false;
    unsigned long error = 0;
    {
        // Only Windows calls run inside this block; the Python-level raise waits until the GIL is
        // held again.
        nb::gil_scoped_release unlocked;
        std::vector<Handle> handles;
        // With a parent, every descendant of that window is listed; without one, the top-level
        // windows are.
        listed = parent ? descendant_windows(api(), *parent, handles) : top_level_windows(api(), handles);
        if (listed)
            found = matching(api(), handles, search.criteria);
        else
            error = api().last_error();
    }
    // The failing call is named after the enumeration that was actually used.
    if (!listed)
        platform::raise_win_error(parent ? "EnumChildWindows" : "EnumWindows", error);
    if (search.pattern.is_none())
        return found;
    // fullmatch needs the whole title to match. Candidates that pass keep their enumeration order.
    nb::object fullmatch = search.pattern.attr("fullmatch");
    std::vector<Candidate> kept;
    for (Candidate &candidate : found)
        if (!fullmatch(from_utf16(candidate.title)).is_none())
            kept.push_back(std::move(candidate));
    return kept;
}

// Looks up the module's Win32 class at each call and builds one from the integer handle.
nb::object window_object(Handle hwnd) { return module_attr("Win32")(nb::int_(hwnd)); }

nb::list window_objects(const std::vector<Candidate> &found) {
    nb::list windows;
    for (const Candidate &candidate : found)
        windows.append(window_object(candidate.hwnd));
    return windows;
}

// One line per window for the messages: handle, title, class and process as they are now.
std::string describe_windows(const std::vector<Candidate> &found) {
    // Each window is read again now, not taken from the search, so the message shows its state
    // when the error is raised.
    std::string lines;
    for (const Candidate &candidate : found) {
        std::optional<std::u16string> title, cls;
        std::optional<unsigned long> process;
        {
            nb::gil_scoped_release unlocked;
            title = window_title(api(), candidate.hwnd);
            cls = window_class(api(), candidate.hwnd);
            process = window_process(api(), candidate.hwnd);
        }
        char handle[32];
        // The handle is printed in uppercase hex, e.g. 0x10010.
        std::snprintf(handle, sizeof handle, "0x%" PRIXPTR, static_cast<std::uintptr_t>(candidate.hwnd));
        lines += "\n  hwnd=" + std::string(handle);
        // All three reads failing means the window closed after the search. A single failed read
        // shows "?" for that field only.
        if (!title && !cls && !process) {
            lines += " (closed since)";
            continue;
        }
        lines += " title=" + (title ? repr_text(from_utf16(*title)) : std::string("?"));
        lines += " class_name=" + (cls ? repr_text(from_utf16(*cls)) : std::string("?"));
        lines += " process_id=" + (process ? std::to_string(*process) : std::string("?"));
    }
    return lines;
}

// count_of(1) is "1 window" and count_of(3) is "3 windows".
std::string count_of(std::size_t n) { return std::to_string(n) + (n == 1 ? " window" : " windows"); }

nb::list find_windows(nb::handle title, nb::handle title_re, nb::handle class_name, nb::handle process_id,
                      nb::handle visible_only) {
    // An empty result is returned as an empty list; only find_window and wait_window treat it as
    // an error.
    Search search = parse(title, title_re, class_name, process_id, visible_only);
    return window_objects(run(search, std::nullopt));
}

nb::object find_window(nb::handle title, nb::handle title_re, nb::handle class_name, nb::handle process_id,
                       nb::handle visible_only) {
    Search search = parse(title, title_re, class_name, process_id, visible_only);
    std::vector<Candidate> found = run(search, std::nullopt);
    // With no match the message holds only the criteria. With several matches it adds one line per
    // window from describe_windows.
    if (found.empty())
        raise(not_found_type, "no window matches " + search.described);
    if (found.size() > 1)
        raise(ambiguous_type, count_of(found.size()) + " match " + search.described + ":" + describe_windows(found));
    return window_object(found.front().hwnd);
}

nb::object wait_window(nb::handle title, nb::handle title_re, nb::handle class_name, nb::handle process_id,
                       nb::handle visible_only, nb::handle timeout) {
    Search search = parse(title, title_re, class_name, process_id, visible_only);
    double limit = platform::to_double(timeout);
    // The negated comparison also catches NaN, which fails every comparison. Infinity is refused
    // separately.
    if (!(limit >= 0) || std::isinf(limit))
        raise_wrong_value("timeout", "a finite number of seconds >= 0", timeout);
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    // Time passes by the clock or by the pauses asked of time.sleep, whichever says more, so
    // that a replaced sleep (a test's recorder) still ends the wait after `timeout`.
    double slept = 0;
    // The first search runs before any time is checked, so timeout=0 still searches once.
    for (;;) {
        std::vector<Candidate> found = run(search, std::nullopt);
        // Only exactly one match ends the wait; none or several keep it going.
        if (found.size() == 1)
            return window_object(found.front().hwnd);
        double elapsed = std::max(std::chrono::duration<double>(clock::now() - started).count(), slept);
        if (elapsed >= limit) {
            // The TimeoutError describes what the last search saw: nothing, or the count and the
            // current state of each match.
            std::string seen = found.empty() ? "no window" : count_of(found.size()) + ":" + describe_windows(found);
            raise(PyExc_TimeoutError, "no single window matched " + search.described + " within " +
                                          repr_text(nb::float_(limit)) + " s; last seen: " + seen);
        }
        // The last pause is cut to the time left. With timeout=0.25 and a sleep that returns at
        // once, the pauses are 0.1, 0.1 and 0.05, and the next check (slept 0.25) raises.
        double pause = std::min(wait_poll_seconds, limit - elapsed);
        host_sleep(pause);
        slept += pause;
    }
}

// ---------------------------------------------------------------- Win32 members

// Reads one thing of the window with the GIL released; a vanished window raises `error` (1400).
template <typename Read>
auto read_or_raise(nb::handle self, const char *funcname, Read read) {
    // `read` returns an optional-like value; an empty one means the Windows call failed.
    Handle hwnd = window_handle(self);
    decltype(read(hwnd)) value;
    unsigned long error = 0;
    {
        nb::gil_scoped_release unlocked;
        value = read(hwnd);
        // A window that is gone is reported as such, whatever code the failing call left
        // (Wine's GetClassNameW says ERROR_INVALID_PARAMETER).
        if (!value)
            error = api().IsWindow(hwnd) ? api().last_error() : platform::winerror::invalid_window_handle;
    }
    // A failure whose code came back as 0 is still raised, as ERROR_INVALID_WINDOW_HANDLE.
    if (!value)
        platform::raise_win_error(funcname, error ? error : platform::winerror::invalid_window_handle);
    return *value;
}

nb::str title(nb::handle self) {
    return from_utf16(read_or_raise(self, "GetWindowTextW", [](Handle h) { return window_title(api(), h); }));
}

nb::str class_name(nb::handle self) {
    return from_utf16(read_or_raise(self, "GetClassNameW", [](Handle h) { return window_class(api(), h); }));
}

nb::int_ process_id(nb::handle self) {
    return nb::int_(read_or_raise(self, "GetWindowThreadProcessId", [](Handle h) { return window_process(api(), h); }));
}

// Returned as a plain (left, top, right, bottom) tuple of screen pixels.
nb::tuple rect(nb::handle self) {
    platform::Rect r = platform::get_window_rect(window_handle(self));
    return nb::make_tuple(r.left, r.top, r.right, r.bottom);
}

nb::list children(nb::handle self, nb::handle title, nb::handle title_re, nb::handle class_name,
                  nb::handle visible_only) {
    // Children have no process criterion; process_id is always None here.
    Search search = parse(title, title_re, class_name, nb::none(), visible_only);
    return window_objects(run(search, window_handle(self)));
}

nb::object child_at(nb::handle self, nb::handle x, nb::handle y) {
    // Both coordinates are converted before the window is touched, so a bad x or y raises before
    // any Windows call.
    platform::Point point{platform::screen_coordinate(x, "x"), platform::screen_coordinate(y, "y")};
    Handle hwnd = window_handle(self);
    platform::Rect r = platform::get_window_rect(hwnd);
    // The rectangle is half-open: a point on the right or bottom edge is outside. With rect (0, 0,
    // 100, 50), the point (100, 10) raises.
    if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom)
        raise(PyExc_ValueError, "the point (%ld, %ld) is outside the window's rectangle (%ld, %ld, %ld, %ld)", point.x,
              point.y, r.left, r.top, r.right, r.bottom);
    Handle found = 0;
    {
        nb::gil_scoped_release unlocked;
        found = deepest_child_at(api(), hwnd, point);
    }
    // Whatever handle deepest_child_at gives, this window or a child of it, is wrapped as a new
    // Win32.
    return window_object(found);
}

// Shared by all four signatures below, so the criteria read alike in each.
#define DESKWAND_CRITERIA_SIGNATURE                                                                                    \
    "title: Optional[str] = None, *, title_re: Optional[str | re.Pattern[str]] = None, "                               \
    "class_name: Optional[str] = None"

constexpr const char *find_windows_signature =
    "(" DESKWAND_CRITERIA_SIGNATURE ", process_id: Optional[int] = None, visible_only: bool = True) -> list[Win32]";
constexpr const char *find_window_signature =
    "(" DESKWAND_CRITERIA_SIGNATURE ", process_id: Optional[int] = None, visible_only: bool = True) -> Win32";
constexpr const char *wait_window_signature = "(" DESKWAND_CRITERIA_SIGNATURE
                                              ", process_id: Optional[int] = None, visible_only: bool = True, "
                                              "timeout: float = 10.0) -> Win32";
constexpr const char *children_signature =
    "(self, " DESKWAND_CRITERIA_SIGNATURE ", visible_only: bool = True) -> list[Win32]";

// Argument text shared by the module docstrings; children_doc has its own version.
#define DESKWAND_CRITERIA_DOC                                                                                          \
    "        title: the whole title, exactly.\n"                                                                       \
    "        title_re: a regular expression the whole title must match (re.fullmatch); a str or\n"                     \
    "            a compiled pattern. A bad pattern raises re.error before any window is looked at.\n"                  \
    "        class_name: the window class name (compared ignoring ASCII case, as Windows does).\n"

#define DESKWAND_PROCESS_DOC                                                                                           \
    "        process_id: the id of the process that owns the window.\n"                                                \
    "        visible_only: only windows Windows calls visible (IsWindowVisible: shown, and inside\n"                   \
    "            no hidden parent; minimized windows count as visible).\n"

constexpr const char *find_windows_doc =
    "Find the top-level windows matching every given criterion, front to back.\n"
    "\n"
    "    Args:\n" DESKWAND_CRITERIA_DOC DESKWAND_PROCESS_DOC
    "\n"
    "    Windows that close while the search runs are left out. Titles of this process's windows\n"
    "    are asked by a message that waits at most 0.1 s (a hung window yields its stored caption);\n"
    "    other processes' titles are read without a message, so no window can hang the search.\n"
    "    ";

constexpr const char *find_window_doc =
    "Find the one top-level window matching every given criterion (see find_windows).\n"
    "\n"
    "    Raises WindowNotFoundError when none matches and AmbiguousWindowError when several do;\n"
    "    both are LookupErrors whose messages name the criteria (and list the matches).\n"
    "    ";

constexpr const char *wait_window_doc =
    "Wait until exactly one top-level window matches (see find_windows), and return it.\n"
    "\n"
    "    Searches every 0.1 s, pausing with time.sleep, for at most `timeout` seconds; then raises\n"
    "    TimeoutError naming the criteria and what the last search found.\n"
    "    ";

constexpr const char *children_doc =
    "\n"
    "        All descendant windows (child controls) matching every given criterion, in the order\n"
    "        Windows enumerates them (each child, then its own children; siblings top first).\n"
    "\n"
    "        Args:\n"
    "            title: the whole window text, exactly.\n"
    "            title_re: a regular expression the whole text must match (re.fullmatch).\n"
    "            class_name: the window class name, e.g. 'Button' (ASCII case ignored).\n"
    "            visible_only: only windows that are visible, parents included.\n"
    "\n"
    "        The title criteria read each window's stored caption, which for an edit control of\n"
    "        another process is not what it holds; a control's own text is text().\n"
    "        ";

}  // namespace
}  // namespace finding

void define_finding(nb::module_ &m) {
    using namespace finding;
    using nb::arg;
    // The keyword defaults must match the signature strings above. title is the only positional
    // argument, and .none() lets an explicit None through to parse().
    auto criteria_function = [&](const char *name, const char *signature, const char *doc, auto function) {
        m.attr(name) = module_function(name, signature, doc, function, arg("title").none() = nb::none(), nb::kw_only(),
                                       arg("title_re").none() = nb::none(), arg("class_name").none() = nb::none(),
                                       arg("process_id").none() = nb::none(), arg("visible_only").none() = true);
    };
    criteria_function("find_windows", find_windows_signature, find_windows_doc, &find_windows);
    criteria_function("find_window", find_window_signature, find_window_doc, &find_window);
    // Registered separately because of its extra timeout argument; its other defaults match
    // criteria_function.
    m.attr("wait_window") = module_function(
        "wait_window", wait_window_signature, wait_window_doc, &wait_window, arg("title").none() = nb::none(),
        nb::kw_only(), arg("title_re").none() = nb::none(), arg("class_name").none() = nb::none(),
        arg("process_id").none() = nb::none(), arg("visible_only").none() = true, arg("timeout").none() = 10.0);
    // The type is made only on the first call, so a repeated define_finding keeps the same class
    // objects.
    if (not_found_type == nullptr)
        not_found_type = make_error_type("deskwand.WindowNotFoundError", PyExc_LookupError,
                                         "No window matched the criteria of find_window.");
    if (ambiguous_type == nullptr)
        ambiguous_type = make_error_type("deskwand.AmbiguousWindowError", PyExc_LookupError,
                                         "Several windows matched the criteria of find_window.");
    m.attr("WindowNotFoundError") = nb::handle(not_found_type);
    m.attr("AmbiguousWindowError") = nb::handle(ambiguous_type);
}

// Adds the Win32 members, each reading its window by handle when called.
void add_finding_methods(ClassBuilder &win32) {
    using namespace finding;
    using nb::arg;
    win32.method("title", "(self) -> str",
                 "\n"
                 "        The window's title (its window text).\n"
                 "        ",
                 &title, arg("self"));
    win32.method("class_name", "(self) -> str",
                 "\n"
                 "        The window's class name.\n"
                 "        ",
                 &class_name, arg("self"));
    win32.method("process_id", "(self) -> int",
                 "\n"
                 "        The id of the process that owns the window.\n"
                 "        ",
                 &process_id, arg("self"));
    win32.method("rect", "(self) -> Tuple[int, int, int, int]",
                 "\n"
                 "        The window rectangle (left, top, right, bottom) in screen pixels.\n"
                 "        ",
                 &rect, arg("self"));
    // The arguments mirror children_signature, with no process_id.
    win32.method("children", finding::children_signature, finding::children_doc, &children, arg("self"),
                 arg("title").none() = nb::none(), nb::kw_only(), arg("title_re").none() = nb::none(),
                 arg("class_name").none() = nb::none(), arg("visible_only").none() = true);
    // x and y accept None here, so screen_coordinate can reject them with its own message.
    win32.method("child_at", "(self, x: int, y: int) -> Win32",
                 "\n"
                 "        The deepest visible child window under the screen point (x, y), or this window\n"
                 "        when no child is there. A point outside the window raises ValueError.\n"
                 "        ",
                 &child_at, arg("self"), arg("x").none(), arg("y").none());
}

}  // namespace deskwand
