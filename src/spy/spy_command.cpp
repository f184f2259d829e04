// The `deskwand` console command (`deskwand.main`): lists, locates, writes lookups for and
// outlines windows through the module's own finding functions and overlay.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <variant>

#include "platform/python/calls.hpp"
#include "platform/python/win_error.hpp"
#include "platform/win_constants.hpp"
#include "python/class_builder.hpp"
#include "python/host.hpp"
#include "python/ordinary_errors.hpp"
#include "python/raise.hpp"
#include "python/truth.hpp"
#include "spy/command_line.hpp"
#include "spy/definitions.hpp"
#include "spy/grab_command.hpp"
#include "spy/snippet_choice.hpp"
#include "spy/spy_session.hpp"
#include "spy/spy_text.hpp"
#include "window/definitions.hpp"

namespace deskwand {

namespace spy {

namespace {
// Pause between polls while following the cursor: about ten readings a second.
constexpr double follow_poll_seconds = 0.1;
// Length of one shown or hidden phase of a highlight flash; run_highlight divides the requested
// seconds by it, so 2 seconds gives 8 phases.
constexpr double flash_step_seconds = 0.25;
}  // namespace

// ------------------------------------------------------------------ host text and output

std::u32string text_of(nb::handle value) {
    // Any value is passed through str() first, so non-string results such as numbers are converted
    // too.
    nb::str text = nb::str(value);
    // The copy is a fresh buffer of UCS4 units that this function owns; its length is taken from
    // the string itself and not from the terminator.
    Py_UCS4 *units = PyUnicode_AsUCS4Copy(text.ptr());
    if (units == nullptr)
        throw nb::python_error();
    std::u32string out(reinterpret_cast<const char32_t *>(units),
                       static_cast<std::size_t>(PyUnicode_GET_LENGTH(text.ptr())));
    // Freed only after the u32string has copied the units out.
    PyMem_Free(units);
    return out;
}

nb::object host_text(const std::u32string &text) {
    // Builds a str straight from 4-byte code points, the inverse of text_of; the new reference is
    // stolen so it is released exactly once.
    PyObject *str = PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, text.data(), static_cast<Py_ssize_t>(text.size()));
    if (str == nullptr)
        throw nb::python_error();
    return nb::steal(str);
}

// Writes UTF-8 whatever the stream's own encoding is: through its binary buffer when it has
// one (consoles, pipes, files), as text otherwise (an io.StringIO put in its place).
void write_stream(const char *name, const std::string &text) {
    // sys.stdout or sys.stderr is looked up on every call, so a stream swapped in by the caller is
    // honoured.
    nb::object stream = nb::module_::import_("sys").attr(name);
    // A missing stream (None, as with no console) swallows the output silently.
    if (stream.is_none())
        return;
    if (nb::hasattr(stream, "buffer")) {
        // The text layer is flushed before bytes go to its buffer, so text already written through
        // it keeps its place ahead of this output.
        stream.attr("flush")();
        nb::object buffer = stream.attr("buffer");
        buffer.attr("write")(nb::bytes(text.data(), text.size()));
        buffer.attr("flush")();
    } else {
        stream.attr("write")(nb::str(text.data(), text.size()));
        stream.attr("flush")();
    }
}

void out(const std::string &text) { write_stream("stdout", text); }

// Prefixes the message with the program and subcommand, for example "deskwand windows: ...", and
// hands back the exit code so callers can return it directly.
int fail(const std::string &subcommand, const std::string &message, int code) {
    const std::string program = subcommand.empty() ? "deskwand" : "deskwand " + subcommand;
    write_stream("stderr", program + ": " + message + "\n");
    return code;
}

// ------------------------------------------------------------------ windows through the module

bool is_gone(nb::python_error &e) {
    // Only the module's Windows error with the invalid-handle code counts as "the window closed";
    // every other error is left to the caller to rethrow.
    if (!e.matches(platform::win_error_type()))
        return false;
    nb::object code = nb::getattr(e.value(), "winerror", nb::none());
    // The code is checked to be an int before converting, so an error without a usable winerror is
    // not taken as gone.
    return !code.is_none() && PyLong_Check(code.ptr()) &&
           PyLong_AsUnsignedLong(code.ptr()) == platform::winerror::invalid_window_handle;
}

nb::object win32(std::intptr_t handle) { return module_attr("Win32")(handle); }

nb::list find_windows(nb::kwargs criteria) { return nb::list(module_attr("find_windows")(**criteria)); }

// Reads handle, title, class, process id and the four rectangle values; a window can close between
// any two of these reads, which yields nullopt instead of an error.
std::optional<WindowRecord> record_of(nb::handle win) {
    try {
        WindowRecord record;
        record.handle = window_handle(win);
        record.title = text_of(win.attr("title")());
        record.class_name = text_of(win.attr("class_name")());
        record.process_id = nb::cast<long long>(win.attr("process_id")());
        nb::object rect = win.attr("rect")();
        for (std::size_t i = 0; i < 4; ++i)
            record.rect[i] = nb::cast<long long>(rect[i]);
        return record;
    } catch (nb::python_error &e) {
        if (is_gone(e))
            return std::nullopt;  // it closed while we looked: not an error
        throw;
    }
}

// The process id is read only when asked for; children are read without it and keep 0. Visibility
// is decided by the caller from a separate visible-only enumeration.
std::optional<Candidate> candidate_of(nb::handle win, bool visible, bool with_process) {
    try {
        Candidate c;
        c.handle = window_handle(win);
        c.title = text_of(win.attr("title")());
        c.class_name = text_of(win.attr("class_name")());
        if (with_process)
            c.process_id = nb::cast<long long>(win.attr("process_id")());
        c.visible = visible;
        return c;
    } catch (nb::python_error &e) {
        if (is_gone(e))
            return std::nullopt;
        throw;
    }
}

std::set<std::intptr_t> handles_of(nb::handle windows) {
    std::set<std::intptr_t> out;
    for (nb::handle win : windows)
        out.insert(window_handle(win));
    return out;
}

// A parent that closed has no children rather than raising, so tree and snippet reads carry on.
nb::list children_of(nb::handle win, bool visible_only) {
    try {
        return nb::list(win.attr("children")(nb::arg("visible_only") = visible_only));
    } catch (nb::python_error &e) {
        if (is_gone(e))
            return nb::list();
        throw;
    }
}

// The window with its descendants nested under their parents, in enumeration order.
WindowRecord with_tree(WindowRecord top, nb::handle win, bool visible_only) {
    // The descendants arrive as one flat list; each one's parent handle is read right after its
    // record so the two lists stay index-aligned.
    std::vector<WindowRecord> found;
    std::vector<std::intptr_t> parents;
    for (nb::handle child : children_of(win, visible_only)) {
        std::optional<WindowRecord> record = record_of(child);
        if (!record)
            continue;
        parents.push_back(platform::api().GetParent(record->handle));
        found.push_back(std::move(*record));
    }
    // Enumeration lists a parent before its descendants, so children can be attached from
    // the last one back; a parent that is not listed (it closed meanwhile) hands its
    // children to the top-level window.
    std::set<std::intptr_t> listed{top.handle};
    for (const WindowRecord &r : found)
        listed.insert(r.handle);
    std::vector<std::vector<WindowRecord>> kids(found.size());
    std::vector<WindowRecord> top_kids;
    // Walking from the end, a child is filed under its parent before the parent itself is moved,
    // so moved subtrees travel along. Example: A, B (under A), C gives C to the top, B into A,
    // then A to the top.
    for (std::size_t i = found.size(); i-- > 0;) {
        // Children were collected in reverse, so they are reversed back into enumeration order;
        // the same holds for the top's children below.
        found[i].children.assign(std::make_move_iterator(kids[i].rbegin()), std::make_move_iterator(kids[i].rend()));
        std::size_t parent_index = found.size();
        // The parent is searched only among earlier entries, since enumeration puts parents first;
        // a parent that is the top window or absent leaves the index at size, meaning "attach to
        // the top".
        if (parents[i] != top.handle && listed.count(parents[i]))
            for (std::size_t j = 0; j < i; ++j)
                if (found[j].handle == parents[i])
                    parent_index = j;
        if (parent_index < found.size())
            kids[parent_index].push_back(std::move(found[i]));
        else
            top_kids.push_back(std::move(found[i]));
    }
    top.children.assign(std::make_move_iterator(top_kids.rbegin()), std::make_move_iterator(top_kids.rend()));
    return top;
}

// ------------------------------------------------------------------ windows

std::string criteria_text(const Command &c) {
    // Rebuilds the filters as command-line options, in a fixed order, to echo them in the "no
    // match" message.
    std::string text;
    auto add = [&](const std::string &part) { text += (text.empty() ? "" : " ") + part; };
    if (c.title)
        add("--title " + python_literal(*c.title));
    if (c.title_re)
        add("--title-re " + python_literal(*c.title_re));
    if (c.class_name)
        add("--class " + python_literal(*c.class_name));
    if (c.process_id)
        add("--pid " + std::to_string(*c.process_id));
    return text;
}

int run_windows(const Command &c) {
    nb::kwargs criteria;
    if (c.title)
        criteria["title"] = host_text(*c.title);
    if (c.title_re)
        criteria["title_re"] = host_text(*c.title_re);
    if (c.class_name)
        criteria["class_name"] = host_text(*c.class_name);
    if (c.process_id)
        criteria["process_id"] = *c.process_id;
    // --all turns off the visible-only default for the search and, with --tree, for the children
    // too.
    criteria["visible_only"] = !c.all;
    nb::list found;
    try {
        found = find_windows(criteria);
    } catch (nb::python_error &e) {
        // Only a regular-expression error from --title-re becomes a usage failure with the pattern
        // quoted; any other error propagates.
        if (!e.matches(module_attr("re").attr("error")))
            throw;
        return fail("windows",
                    "bad --title-re pattern " + python_literal(*c.title_re) + ": " + utf8(text_of(nb::str(e.value()))),
                    exit_usage);
    }
    std::vector<WindowRecord> records;
    for (nb::handle win : found) {
        std::optional<WindowRecord> record = record_of(win);
        // Windows that closed between the search and the read are dropped silently.
        if (!record)
            continue;
        records.push_back(c.tree ? with_tree(std::move(*record), win, !c.all) : std::move(*record));
    }
    // An empty result, whether everything closed or nothing matched, reports failure with
    // exit_nothing and the filters used.
    if (records.empty()) {
        const std::string which = c.all ? "window" : "visible window";
        const std::string criteria_shown = criteria_text(c);
        return fail("windows",
                    criteria_shown.empty() ? "no " + which + " on this desktop"
                                           : "no " + which + " matches " + criteria_shown,
                    exit_nothing);
    }
    std::string text;
    if (c.json) {
        // JSON output is a single array whose entries after the first start with ",\n ".
        text = "[";
        for (std::size_t i = 0; i < records.size(); ++i)
            text += (i ? ",\n " : "") + window_json(records[i], c.tree);
        text += "]\n";
    } else {
        for (const WindowRecord &r : records)
            text += window_lines(r, c.tree);
    }
    out(text);
    return exit_done;
}

// ------------------------------------------------------------------ at

bool contains(const std::array<long long, 4> &r, long x, long y) {
    // Half-open rectangle: left and top edges are inside, right and bottom are not, so for (0, 0,
    // 100, 50) the point (100, 10) misses.
    return r[0] <= x && x < r[2] && r[1] <= y && y < r[3];
}

// What is under a screen point, as a mouse click would find it: the frontmost visible
// top-level window containing it that is not click-through (layered and transparent, such as
// our own overlay), then the deepest visible child there.
std::optional<Chain> window_at(long x, long y) {
    // No criteria: the module's default search, the same one window_snippet uses as its set of
    // visible top-level windows, in front-to-back order.
    nb::kwargs visible;
    for (nb::handle top : find_windows(visible)) {
        const std::intptr_t top_handle = window_handle(top);
        const long exstyle = platform::api().GetWindowLongW(top_handle, platform::GWL_EXSTYLE);
        // Both flags are required; a layered window that is not transparent still takes clicks and
        // is kept.
        if ((exstyle & platform::WS_EX_LAYERED) && (exstyle & platform::WS_EX_TRANSPARENT))
            continue;
        // The rectangle alone first: most windows in front of the one hit are passed over.
        std::array<long long, 4> rect{};
        try {
            nb::object r = top.attr("rect")();
            for (std::size_t i = 0; i < 4; ++i)
                rect[i] = nb::cast<long long>(r[i]);
        } catch (nb::python_error &e) {
            if (is_gone(e))
                continue;
            throw;
        }
        // The cheap rectangle test comes before the full record, so windows that do not contain
        // the point cost one read.
        if (!contains(rect, x, y))
            continue;
        std::optional<WindowRecord> top_record = record_of(top);
        if (!top_record)
            continue;
        nb::object deepest;
        try {
            // child_at may raise ValueError when the point is no longer inside; like a closed
            // window, that moves the search to the next window behind.
            deepest = top.attr("child_at")(x, y);
        } catch (nb::python_error &e) {
            if (is_gone(e) || e.matches(PyExc_ValueError))
                continue;  // closed or moved away since its rectangle was read
            throw;
        }
        std::vector<std::intptr_t> handles{window_handle(deepest)};
        // Climbs from the deepest window to the top one, inserting at the front so the chain runs
        // top first; max_parent_steps bounds the climb.
        while (handles.front() != top_handle && handles.size() < max_parent_steps) {
            const std::intptr_t parent = platform::api().GetParent(handles.front());
            if (parent == 0)
                break;
            handles.insert(handles.begin(), parent);
        }
        // When the climb stopped early (no parent or the step limit), the top window is still put
        // first so the chain always starts with it.
        if (handles.front() != top_handle)
            handles.insert(handles.begin(), top_handle);
        Chain chain{*top_record};
        bool complete = true;
        // Every link is re-read; if any one has closed, this top window is abandoned and the
        // search continues with the windows behind it.
        for (std::size_t i = 1; i < handles.size() && complete; ++i) {
            std::optional<WindowRecord> record = record_of(win32(handles[i]));
            complete = record.has_value();
            if (record)
                chain.push_back(std::move(*record));
        }
        if (complete)
            return chain;
    }
    return std::nullopt;
}

// Parents are the entries strictly between first and last: a chain of three lists only its middle
// window, and a chain of one reports the same window as top_level and deepest with no parents.
std::string chain_json(const Chain &chain, long x, long y) {
    std::string parents;
    for (std::size_t i = 1; i + 1 < chain.size(); ++i)
        parents += (parents.empty() ? "" : ", ") + window_json(chain[i], false);
    return "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
           ", \"top_level\": " + window_json(chain.front(), false) + ", \"parents\": [" + parents +
           "], \"deepest\": " + window_json(chain.back(), false) + "}";
}

std::string chain_lines(const Chain &chain) {
    std::string text;
    // Each window is printed with its position in the chain as the line's level.
    for (std::size_t i = 0; i < chain.size(); ++i)
        text += window_line(chain[i], static_cast<int>(i)) + "\n";
    return text;
}

std::string point_text(long x, long y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

std::string json_text(nb::handle value) {
    nb::object dumps = nb::module_::import_("json").attr("dumps");
    // ensure_ascii=False keeps non-ASCII characters as they are; the result is then encoded as
    // UTF-8.
    return utf8(text_of(dumps(value, nb::arg("ensure_ascii") = false)));
}

// Keys a killed script left marked down for the window's thread, given back (release_keys).
int run_release_keys(const Command &c) {
    nb::list released;
    try {
        // The returned items are virtual-key codes, printed one per line; a window that no longer
        // exists is reported as gone.
        released = nb::list(module_attr("release_keys")(c.hwnd));
    } catch (nb::python_error &e) {
        if (is_gone(e))
            return fail("release-keys", "no window " + handle_text(c.hwnd) + ": it does not exist or has closed",
                        exit_nothing);
        throw;
    }
    for (nb::handle vk : released)
        out(std::to_string(nb::cast<int>(vk)) + "\n");
    return exit_done;
}

// ------------------------------------------------------------------ the overlay

// The process-wide overlay for as long as the command outlines something. An overlay that
// was already running belongs to the caller and stays; one started here is closed again.
// The outline is removed whatever ends the command (done, Ctrl+C, an error).
class Outline {
public:
    // The singleton's weak reference is checked before get_overlay, so started_here_ records
    // whether a running overlay already existed; a dead reference or a stopped overlay counts as
    // none.
    Outline() {
        nb::object singleton = module_attr("_OverlaySingleton");
        nb::object ref = singleton.attr("_instance_ref");
        nb::object existing = ref.is_none() ? nb::none() : ref();
        started_here_ = existing.is_none() || !truth(existing.attr("_running"));
        overlay_ = module_attr("get_overlay")();
    }
    Outline(const Outline &) = delete;
    Outline &operator=(const Outline &) = delete;
    // A destructor must not throw, so any failure while finishing is dropped together with the
    // Python error it left pending.
    ~Outline() {
        try {
            finish();
        } catch (...) {
            // Already unwinding from the error that ended the command; that one is reported.
            PyErr_Clear();
        }
    }

    bool running() const { return truth(overlay_.attr("_running")); }

    // Only one shape is ever made per command: the first call adds a red 4-pixel rectangle, later
    // calls move and reshow it.
    void show(const std::array<long long, 4> &r) {
        if (shape_.is_valid()) {
            shape_.attr("move_to")(r[0], r[1], r[2], r[3]);
            shape_.attr("show")();
        } else {
            shape_ =
                overlay_.attr("add_rect")(r[0], r[1], r[2], r[3], nb::arg("outline") = "red", nb::arg("width") = 4);
        }
    }
    void hide() {
        // Hiding before anything was shown does nothing.
        if (shape_.is_valid())
            shape_.attr("hide")();
    }

    // Runs at most once, whether called directly or by the destructor. The shape is removed only
    // while the overlay still runs, and the overlay is closed only when this command started it.
    void finish() {
        if (finished_)
            return;
        finished_ = true;
        if (shape_.is_valid() && running())
            shape_.attr("remove")();
        if (started_here_)
            module_attr("_OverlaySingleton").attr("close")();
    }

private:
    nb::object overlay_;
    nb::object shape_;
    bool started_here_ = false;
    bool finished_ = false;
};

// Starting the overlay can fail for reasons of the machine (no display): one line, exit 1.
std::unique_ptr<Outline> open_outline(const std::string &subcommand, int &code) {
    // The first function builds the outline; an ordinary error instead reports one line, stores
    // the exit code through the reference and returns null for the caller to check.
    return on_ordinary_error(
        [] { return std::make_unique<Outline>(); },
        [&](nb::python_error &e) -> std::unique_ptr<Outline> {
            code = fail(subcommand, "cannot show the overlay: " + utf8(text_of(nb::str(e.value()))), exit_nothing);
            return nullptr;
        });
}

// A RuntimeError from an overlay call is taken to mean the overlay was closed under the command.
bool is_overlay_gone(nb::python_error &e) { return e.matches(PyExc_RuntimeError); }

int run_follow(const Command &c) {
    int code = exit_done;
    std::unique_ptr<Outline> outline = open_outline("at", code);
    if (!outline)
        return code;
    write_stream("stderr", "deskwand at: following the mouse cursor; press Ctrl+C to stop\n");
    // Starts at -1, unlike the 0 that stands for no window, so the first poll prints even when the
    // cursor is over nothing.
    std::intptr_t last_handle = -1;
    std::array<long long, 4> last_rect{};
    try {
        // Each poll reads the cursor, walks the top-level windows once and the parents of one
        // window: the work does not grow with time, only with the number of windows.
        while (outline->running()) {
            const platform::Point cursor = platform::get_cursor_pos();
            std::optional<Chain> chain = window_at(cursor.x, cursor.y);
            const std::intptr_t handle = chain ? chain->back().handle : 0;
            const std::array<long long, 4> rect = chain ? chain->back().rect : std::array<long long, 4>{};
            // Output and outline change only when the deepest window or its rectangle differs from
            // the last poll, so a still cursor prints once, while a window that moves under it
            // prints again.
            if (handle != last_handle || rect != last_rect) {
                last_handle = handle;
                last_rect = rect;
                if (!chain) {
                    outline->hide();
                    // The "no window" JSON keeps the same keys as chain_json, with nulls, so
                    // readers see one shape.
                    out(c.json ? "{\"x\": " + std::to_string(cursor.x) + ", \"y\": " + std::to_string(cursor.y) +
                                     ", \"top_level\": null, \"parents\": [], \"deepest\": null}\n"
                               : point_text(cursor.x, cursor.y) + "  no window\n");
                } else {
                    outline->show(rect);
                    out(c.json ? chain_json(*chain, cursor.x, cursor.y) + "\n"
                               : point_text(cursor.x, cursor.y) + "  " + window_line(chain->back(), 0) + "\n");
                }
            }
            host_sleep(follow_poll_seconds);
        }
    } catch (nb::python_error &e) {
        // Ctrl+C is how following ends; an overlay closed under us (Escape) ends it too.
        if (!e.matches(PyExc_KeyboardInterrupt) && !is_overlay_gone(e))
            throw;
    }
    // Finished explicitly so the outline is gone before the command returns; the destructor then
    // has nothing left to do.
    outline->finish();
    return exit_done;
}

int run_at(const Command &c) {
    if (c.follow)
        return run_follow(c);
    // Without --follow, the point is read once; with --element, the found chain is handed on for
    // element lookup.
    std::optional<Chain> chain = window_at(c.x, c.y);
    if (!chain)
        return fail("at", "no window at " + point_text(c.x, c.y), exit_nothing);
    if (!c.element) {
        out(c.json ? chain_json(*chain, c.x, c.y) + "\n" : chain_lines(*chain));
        return exit_done;
    }
    return run_at_element(c, *chain);
}

// ------------------------------------------------------------------ highlight

int window_gone(const std::string &subcommand, std::intptr_t hwnd) {
    return fail(subcommand, "no window " + handle_text(hwnd) + ": it does not exist or has closed", exit_nothing);
}

int run_highlight(const Command &c) {
    // The rectangle is read once at the start; the flash does not follow the window if it moves.
    std::optional<WindowRecord> record = record_of(win32(c.hwnd));
    if (!record)
        return window_gone("highlight", c.hwnd);
    int code = exit_done;
    std::unique_ptr<Outline> outline = open_outline("highlight", code);
    if (!outline)
        return code;
    // Flashing is paced here, on the caller's thread, so the command returns exactly when
    // the outline is gone; the overlay only shows and hides it.
    const long steps = std::max(1L, std::lround(c.seconds / flash_step_seconds));
    const double step = c.seconds / static_cast<double>(steps);
    try {
        outline->show(record->rect);
        // Shown first, then toggled after each phase except the last: odd phases end by hiding,
        // even ones by showing. With 8 phases the outline is shown in phases 1, 3, 5 and 7, and
        // the loop stops early if the overlay closes.
        for (long i = 1; i < steps + 1 && outline->running(); ++i) {
            host_sleep(step);
            if (i == steps)
                break;
            if (i % 2 == 1)
                outline->hide();
            else
                outline->show(record->rect);
        }
    } catch (nb::python_error &e) {
        if (!e.matches(PyExc_KeyboardInterrupt) && !is_overlay_gone(e))
            throw;
    }
    outline->finish();
    return exit_done;
}

// ------------------------------------------------------------------ snippet

// The snippet of a window, or the exit code of the reason there is none (already reported).
std::variant<Snippet, int> window_snippet(std::intptr_t hwnd) {
    // The target is read first so a wrong or closed handle is reported before the whole desktop is
    // enumerated.
    std::optional<WindowRecord> record = record_of(win32(hwnd));
    if (!record)
        return window_gone("snippet", hwnd);

    SnippetInput input;
    input.target = hwnd;
    nb::kwargs all;
    all["visible_only"] = false;
    // All top-level windows, hidden ones included, with visibility taken from a second,
    // visible-only search.
    nb::list tops = find_windows(all);
    const std::set<std::intptr_t> visible_tops = handles_of(find_windows(nb::kwargs()));
    std::set<std::intptr_t> top_handles;
    for (nb::handle top : tops) {
        const std::intptr_t h = window_handle(top);
        std::optional<Candidate> candidate = candidate_of(top, visible_tops.count(h) > 0, true);
        if (candidate) {
            input.top_levels.push_back(std::move(*candidate));
            top_handles.insert(h);
        }
    }
    // For a child, GetParent is followed upward, each parent inserted at the front. Example: E
    // under D under T gives [T, D], stopping at T because it is a known top-level window.
    if (!top_handles.count(hwnd)) {
        std::intptr_t h = hwnd;
        for (int steps = 0; steps < max_parent_steps && !top_handles.count(h); ++steps) {
            h = platform::api().GetParent(h);
            if (h == 0)
                break;
            input.ancestors.insert(input.ancestors.begin(), h);
        }
        // A broken chain, or one that hit the step limit without reaching a known top-level
        // window, means no snippet can be built.
        if (h == 0 || !top_handles.count(h))
            return fail("snippet",
                        "window " + handle_text(hwnd) +
                            " is neither a top-level window nor inside one (it may be closing)",
                        exit_nothing);
        // Each ancestor's pool holds all its descendants, hidden ones included, without process
        // ids; visibility comes from a visible-only listing of the same ancestor.
        for (std::intptr_t ancestor : input.ancestors) {
            nb::object anchor = win32(ancestor);
            const std::set<std::intptr_t> visible = handles_of(children_of(anchor, true));
            std::vector<Candidate> &pool = input.descendants[ancestor];
            for (nb::handle child : children_of(anchor, false)) {
                std::optional<Candidate> candidate =
                    candidate_of(child, visible.count(window_handle(child)) > 0, false);
                if (candidate)
                    pool.push_back(std::move(*candidate));
            }
        }
    }
    try {
        return choose_snippet(input);
    } catch (const std::invalid_argument &) {
        // choose_snippet throws when the target is missing from the input, which here means it
        // closed during enumeration.
        return window_gone("snippet", hwnd);  // it closed while the desktop was read
    }
}

// The path of the first enabled command of the window's menu, for a menu_select line; nothing
// for a window without a menu or one whose menu cannot be read from here.
std::optional<std::vector<std::u32string>> first_menu_command(nb::handle window) {
    // Only OSError means "no usable menu"; any other error propagates.
    nb::object items;
    try {
        items = window.attr("menu_items")();
    } catch (nb::python_error &e) {
        if (!e.matches(PyExc_OSError))
            throw;
        return std::nullopt;  // unreadable (another process's menu under Wine), or gone
    }
    std::vector<std::u32string> path;
    // Depth-first, skipping separators and disabled items. A submenu with no enabled command is
    // backed out of and its next sibling tried. Example: File holding a disabled New and then Open
    // gives [File, Open].
    std::function<bool(nb::handle)> walk = [&](nb::handle list) {
        for (nb::handle item : list) {
            if (truth(item["separator"]) || !truth(item["enabled"]))
                continue;
            path.push_back(text_of(item["name"]));
            // An item whose "items" is None is a command and ends the search; otherwise the search
            // descends.
            if (item["items"].is_none() || walk(item["items"]))
                return true;
            path.pop_back();
        }
        return false;
    };
    if (walk(items))
        return path;
    return std::nullopt;
}

int run_snippet(const Command &c) {
    // A point-based snippet goes to the element path; a window snippet prints its line, then an
    // optional cursor hint, then an optional menu line.
    if (c.at_point)
        return run_element_snippet(c);
    std::variant<Snippet, int> snippet = window_snippet(c.hwnd);
    if (const int *code = std::get_if<int>(&snippet))
        return *code;
    std::string lines = snippet_line(std::get<Snippet>(snippet)) + "\n";
    nb::object window = win32(c.hwnd);
    // The class is read from the live window again, after the snippet has been chosen.
    if (hit_tests_real_cursor(text_of(window.attr("class_name")())))
        lines += "# this control may hit-test the real cursor: click with move=True\n";
    if (std::optional<std::vector<std::u32string>> path = first_menu_command(window))
        lines += menu_select_line(*path) + "\n";
    out(lines);
    return exit_done;
}

// ------------------------------------------------------------------ main

std::vector<std::u32string> arguments_of(nb::handle argv) {
    nb::object source = nb::borrow(argv);
    bool skip_program_name = false;
    // None means sys.argv, whose first item, the program name, is skipped.
    if (argv.is_none()) {
        source = nb::module_::import_("sys").attr("argv");
        skip_program_name = true;
    }
    // A single str or bytes is rejected, because iterating it would turn each character into an
    // argument.
    if (PyUnicode_Check(source.ptr()) || PyBytes_Check(source.ptr()))
        raise(PyExc_TypeError, "main() argv must be a list of strings, not a single string");
    std::vector<std::u32string> args;
    for (nb::handle item : nb::iter(source)) {
        if (skip_program_name) {
            skip_program_name = false;
            continue;
        }
        if (!PyUnicode_Check(item.ptr()))
            raise(PyExc_TypeError,
                  ("main() argv items must be str, not " + std::string(Py_TYPE(item.ptr())->tp_name)).c_str());
        args.push_back(text_of(item));
    }
    return args;
}

int run(nb::handle argv) {
    std::vector<std::u32string> args = arguments_of(argv);
    // grab takes the raw arguments, before the general parser sees them.
    if (!args.empty() && args[0] == U"grab")
        return run_grab(args);
    auto parsed = parse_command_line(args);
    // A bad command line is reported under its subcommand and gives exit_usage.
    if (auto *error = std::get_if<UsageError>(&parsed))
        return fail(error->subcommand, error->message, exit_usage);
    const Command &command = std::get<Command>(parsed);
    try {
        switch (command.action) {
        case Action::help: out(help_text(command.topic)); return exit_done;
        case Action::windows: return run_windows(command);
        case Action::at: return run_at(command);
        case Action::snippet: return run_snippet(command);
        case Action::highlight: return run_highlight(command);
        case Action::elements: return run_elements(command);
        case Action::release_keys: return run_release_keys(command);
        }
    } catch (nb::python_error &e) {
        // A reader that stops early (deskwand windows | head -1) is not an error of ours.
        if (e.matches(PyExc_BrokenPipeError))
            return exit_nothing;
        throw;
    }
    // Reached only when the action matches no case in the switch.
    return exit_done;
}

// The docstring of deskwand.main; it states the exit codes 0, 1 and 2 that the run functions
// return.
constexpr const char *main_doc =
    "Run the deskwand console command (the window spy) and return its exit code.\n"
    "\n"
    "argv: the arguments after the program name; None reads sys.argv[1:].\n"
    "Subcommands: windows, at, snippet, highlight, elements, release-keys; main(['--help']) prints them with "
    "examples.\n"
    "Returns 0 when done, 1 when nothing matched or the window is gone, 2 for a wrong\n"
    "command line. Never calls sys.exit; the installed `deskwand` command does.";

}  // namespace spy

void define_spy(nb::module_ &m) {
    // argv is declared as accepting None and defaults to it, which arguments_of turns into
    // sys.argv without its first item.
    m.attr("main") = module_function(
        "main", "(argv=None) -> int", spy::main_doc, [](nb::handle argv) { return spy::run(argv); },
        nb::arg("argv").none() = nb::none());
}

}  // namespace deskwand
