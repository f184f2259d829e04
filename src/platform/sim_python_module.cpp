// The deskwand.simulated submodule: set up the simulated desktop and read what the module did to it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "module/subsystems.hpp"
#include "platform/calls.hpp"
#include "platform/sim/sim_desktop.hpp"

namespace deskwand {

namespace {

namespace sim = platform::sim;
using platform::Handle;

// Every function below reads or changes this one simulated desktop, whichever backend is active.
// use() decides whether the module's Windows calls reach it.
sim::SimDesktop &desk() { return platform::simulated_desktop(); }

std::u16string to_u16(nb::handle text) { return platform::to_utf16(text); }

nb::str from_u16(const std::u16string &text) { return platform::from_utf16(text); }

// Accepts any Python sequence, because PySequence_Tuple copies lists, tuples and other sequences
// into one tuple. The length must match `count` exactly, and every item is converted with to_long.
// For example, numbers((1, 2), 4, "rect (left, top, right, bottom)") raises "rect (left, top,
// right, bottom) needs 4 numbers".
std::vector<long> numbers(nb::handle sequence, std::size_t count, const char *what) {
    // PySequence_Tuple returns a new reference, so it is stolen, not borrowed. On failure it
    // returns null with a Python error set, and that error is rethrown as is.
    nb::object items = nb::steal(PySequence_Tuple(sequence.ptr()));
    if (!items.is_valid())
        throw nb::python_error();
    if (nb::len(items) != count)
        throw nb::value_error((std::string(what) + " needs " + std::to_string(count) + " numbers").c_str());
    std::vector<long> out;
    for (nb::handle item : items)
        out.push_back(platform::to_long(item));
    return out;
}

// Checks every component before narrowing to uint8. Without the check, 256 would wrap to 0 and -1
// to 255 silently.
sim::Color to_color(nb::handle value) {
    std::vector<long> rgb = numbers(value, 3, "a colour (red, green, blue)");
    for (long c : rgb)
        if (c < 0 || c > 255)
            throw nb::value_error("colour components go from 0 to 255");
    return sim::Color{static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                      static_cast<std::uint8_t>(rgb[2])};
}

// The inverse of show_state. The default branch maps normal, and any other value, to "normal".
const char *show_name(sim::ShowState s) {
    switch (s) {
    case sim::ShowState::minimized: return "minimized";
    case sim::ShowState::maximized: return "maximized";
    case sim::ShowState::hidden: return "hidden";
    default: return "normal";
    }
}

// Only the four exact lowercase names match. "Normal" or "min" raise ValueError.
sim::ShowState show_state(const std::string &name) {
    if (name == "normal") return sim::ShowState::normal;
    if (name == "minimized") return sim::ShowState::minimized;
    if (name == "maximized") return sim::ShowState::maximized;
    if (name == "hidden") return sim::ShowState::hidden;
    throw nb::value_error("show must be 'normal', 'minimized', 'maximized' or 'hidden'");
}

// A recorded argument is either an int64, which becomes a Python int, or else it is read as UTF-16
// text and becomes a str.
nb::object arg_object(const sim::EventArg &arg) {
    if (const auto *n = std::get_if<std::int64_t>(&arg))
        return nb::int_(*n);
    return from_u16(std::get<std::u16string>(arg));
}

// With with_name set, the event name goes first, giving the ("Name", arg1, arg2) form of calls().
// events() passes false because it puts the name in its own field.
nb::tuple event_args(const sim::Event &e, bool with_name) {
    nb::list items;
    if (with_name)
        items.append(nb::str(e.name.c_str()));
    for (const sim::EventArg &a : e.args)
        items.append(arg_object(a));
    return nb::tuple(items);
}

// Every argument is parsed and validated into a WindowSpec before the desktop is touched. Any bad
// value (wrong count, colour out of range, unknown show, bad class_name or process_id) raises
// before create_window runs, so no half-made window is left behind.
Handle create_window(nb::handle rect, nb::handle client_offset, Handle parent, bool topmost,
                     const std::string &show, long exstyle, nb::handle color, nb::handle text, nb::handle class_name,
                     nb::handle process_id) {
    std::vector<long> r = numbers(rect, 4, "rect (left, top, right, bottom)");
    std::vector<long> off = numbers(client_offset, 2, "client_offset (x, y)");
    sim::WindowSpec spec;
    spec.rect = platform::Rect{r[0], r[1], r[2], r[3]};
    spec.client_offset = platform::Point{off[0], off[1]};
    spec.parent = parent;
    spec.topmost = topmost;
    spec.show = show_state(show);
    spec.exstyle = exstyle;
    spec.color = to_color(color);
    spec.text = to_u16(text);
    spec.class_name = to_u16(class_name);
    // The length is counted in UTF-16 code units. The default "SimulatedWindow" has 15, and an
    // empty string raises.
    if (spec.class_name.empty() || spec.class_name.size() > 255)
        throw nb::value_error("class_name must have 1 to 255 characters");
    // With None, spec.process_id keeps whatever WindowSpec initializes it to.
    if (!process_id.is_none()) {
        // PyNumber_Index accepts ints and objects with __index__, but raises TypeError for floats
        // such as 12.0.
        nb::object index = nb::steal(PyNumber_Index(process_id.ptr()));
        if (!index.is_valid())
            throw nb::python_error();
        int overflow = 0;
        // Values outside long long set `overflow` instead of raising. A result of -1 with an error
        // set means the conversion itself failed.
        long long pid = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
        if (pid == -1 && PyErr_Occurred())
            throw nb::python_error();
        // The allowed range is 1 to 0xFFFFFFFF. For example, 0, -5 and 2**32 all raise, while
        // 4294967295 passes.
        if (overflow != 0 || pid <= 0 || pid > 0xFFFFFFFFLL)
            throw nb::value_error("process_id must be a positive 32-bit number, or None for this process");
        spec.process_id = static_cast<unsigned long>(pid);
    }
    return desk().create_window(spec);
}

// show is converted back to its name, so window_info(h)["show"] can be passed straight to
// create_window's show argument.
nb::dict window_info(Handle hwnd) {
    sim::WindowInfo info = desk().window_info(hwnd);
    nb::dict d;
    d["rect"] = nb::make_tuple(info.rect.left, info.rect.top, info.rect.right, info.rect.bottom);
    d["client_origin"] = nb::make_tuple(info.client_origin.x, info.client_origin.y);
    d["parent"] = info.parent;
    d["topmost"] = info.topmost;
    d["show"] = show_name(info.show);
    d["exstyle"] = info.exstyle;
    d["text"] = from_u16(info.text);
    d["class_name"] = from_u16(info.class_name);
    d["process_id"] = info.process_id;
    return d;
}

// Takes one of two forms. Any object with the buffer protocol (bytes, bytearray, memoryview),
// except str, is handed over as raw bytes. Anything else must be an (r, g, b) colour.
void set_pixels(Handle hwnd, nb::handle pixels) {
    if (PyObject_CheckBuffer(pixels.ptr()) && !PyUnicode_Check(pixels.ptr())) {
        Py_buffer view;
        // PyBUF_SIMPLE asks for one contiguous block of bytes, and view.len is its total size in
        // bytes.
        if (PyObject_GetBuffer(pixels.ptr(), &view, PyBUF_SIMPLE) != 0)
            throw nb::python_error();
        // The guard releases the buffer when the scope ends, even if desk().set_pixels throws.
        // Until then the exporter stays locked, and a bytearray, for instance, cannot be resized.
        struct Release {
            Py_buffer *v;
            ~Release() { PyBuffer_Release(v); }
        } release{&view};
        desk().set_pixels(hwnd, static_cast<const std::uint8_t *>(view.buf), static_cast<std::size_t>(view.len));
        return;
    }
    desk().set_pixels(hwnd, to_color(pixels));
}

// The whole list is built before the desktop is changed. A malformed entry raises and leaves the
// current monitors as they were.
void set_monitors(nb::handle monitors) {
    std::vector<sim::Monitor> list;
    for (nb::handle m : monitors) {
        std::vector<long> v = numbers(m, 4, "a monitor (left, top, width, height)");
        list.push_back(sim::Monitor{v[0], v[1], v[2], v[3]});
    }
    desk().set_monitors(list);
}

nb::list monitors() {
    nb::list out;
    for (const sim::Monitor &m : desk().monitors())
        out.append(nb::make_tuple(m.left, m.top, m.width, m.height));
    return out;
}

// Each name must be a str, or the cast raises. With no names every recorded call is returned.
// Otherwise only exact name matches are returned, so calls("OpenClipboard", "CloseClipboard")
// keeps both kinds in their recorded order.
nb::list calls(nb::args names) {
    std::vector<std::string> wanted;
    for (nb::handle n : names)
        wanted.push_back(nb::cast<std::string>(n));
    nb::list out;
    for (const sim::Event &e : desk().events()) {
        // An empty `wanted` means no filter, not "match nothing".
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), e.name) == wanted.end())
            continue;
        out.append(event_args(e, true));
    }
    return out;
}

// Each entry is (time, name, args), where args is a tuple of the arguments without the name.
nb::list events() {
    nb::list out;
    for (const sim::Event &e : desk().events())
        out.append(nb::make_tuple(e.time, nb::str(e.name.c_str()), event_args(e, false)));
    return out;
}

nb::object clipboard_text() {
    auto text = desk().clipboard_text();
    // None only when the desktop's result tests false. An empty text that is present still comes
    // back as "".
    if (!text)
        return nb::none();
    return from_u16(*text);
}

nb::list keys_down() {
    nb::list out;
    for (int vk : desk().keys_down())
        out.append(vk);
    return out;
}

// The defaults, error access_denied and count 1, come from the binding in define_simulated_module.
void fail_next(const std::string &name, unsigned long error, int count) { desk().fail_next(name, error, count); }

const char *const module_doc =
    "The simulated desktop: a Windows-like desktop kept in memory.\n"
    "\n"
    "Every Windows call the module makes goes to it (on Linux always; on Windows after use()).\n"
    "Set up monitors and windows, run the code under test, then read the record of calls\n"
    "(calls(), events()) and the desktop's state (window_info(), cursor(), clipboard_text()...).\n"
    "reset() gives a fresh desktop: one 1920x1080 monitor, no windows, empty record.";

}  // namespace

// Builds the submodule as a plain types.ModuleType object and attaches each function as an
// attribute. It then registers the object in sys.modules and on `m`. nb::name sets each function's
// __name__, and the last string argument is its docstring.
void define_simulated_module(nb::module_ &m) {
    nb::object module_type = nb::module_::import_("types").attr("ModuleType");
    nb::object simulated = module_type("deskwand.simulated", module_doc);
    // Captures `simulated` by reference, so it is only used while this function runs.
    auto def = [&](const char *name, nb::object fn) { simulated.attr(name) = fn; };
    using nb::arg;

    def("reset", nb::cpp_function([] { desk().reset(); }, nb::name("reset"),
                                  ("Fresh desktop: one 1920x1080 monitor at (0, 0), not DPI aware, no windows, "
                                          "cursor at (0, 0), all keys up, clipboard empty and free, no live DCs or "
                                          "bitmaps, empty record, no injected failures.")));
    def("set_monitors", nb::cpp_function(&set_monitors, nb::name("set_monitors"), arg("monitors"),
                                         ("Replace the monitors with [(left, top, width, height), ...]; "
                                                 "the first is the primary and sits at (0, 0).")));
    def("monitors", nb::cpp_function(&monitors, nb::name("monitors"),
                                     ("The monitors as [(left, top, width, height), ...], primary first.")));
    def("is_dpi_aware", nb::cpp_function([] { return desk().is_dpi_aware(); }, nb::name("is_dpi_aware"),
                                         ("Whether SetProcessDPIAware has been called since reset().")));
    // With the default rect the window is 800 by 600, and its client area starts at (108, 131)
    // because of the default client_offset (8, 31). nb::kw_only makes every argument after rect
    // keyword-only. .none() on process_id lets None through to create_window instead of being
    // rejected by the binding.
    def("create_window",
        nb::cpp_function(&create_window, nb::name("create_window"), arg("rect") = nb::make_tuple(100, 100, 900, 700),
                         nb::kw_only(), arg("client_offset") = nb::make_tuple(8, 31), arg("parent") = 0,
                         arg("topmost") = false, arg("show") = "normal", arg("exstyle") = 0,
                         arg("color") = nb::make_tuple(255, 255, 255), arg("text") = "",
                         arg("class_name") = "SimulatedWindow", arg("process_id").none() = nb::none(),
                         ("Create a window and return its handle. rect is (left, top, right, bottom) in "
                                 "screen coordinates (child windows too); the client area starts at the rect's "
                                 "top-left corner plus client_offset. A top-level window goes to the front of "
                                 "its band of the z-order (topmost windows stay in front of the others). show is "
                                 "'normal', 'minimized', 'maximized' or 'hidden'; color fills the picture "
                                 "PrintWindow draws; text is the window text (a top-level window's title). "
                                 "class_name is the window class; process_id the owning process (None: this "
                                 "process, whose windows answer title reads by message; other processes' "
                                 "titles are read without one). Child windows enumerate in creation order.")));
    def("destroy_window", nb::cpp_function([](Handle hwnd) { desk().destroy_window(hwnd); }, nb::name("destroy_window"),
                                           arg("hwnd"), ("Destroy a window and its child windows.")));
    def("window_info", nb::cpp_function(&window_info, nb::name("window_info"), arg("hwnd"),
                                        ("A dict: rect (l, t, r, b), client_origin (x, y) on the screen, "
                                                "parent, topmost, show, exstyle (WS_EX_TOPMOST included when "
                                                "topmost), text, class_name and process_id.")));
    def("z_order", nb::cpp_function([] { return desk().z_order(); }, nb::name("z_order"),
                                    ("Top-level window handles, front to back.")));
    def("set_pixels", nb::cpp_function(&set_pixels, nb::name("set_pixels"), arg("hwnd"), arg("pixels"),
                                       ("Set what PrintWindow draws for the window: an (r, g, b) colour, or "
                                               "window-rect sized BGRX bytes, rows top to bottom.")));
    def("set_message_delay",
        nb::cpp_function([](Handle hwnd, double seconds) { desk().set_message_delay(hwnd, seconds); },
                         nb::name("set_message_delay"), arg("hwnd"), arg("seconds"),
                         ("The window takes this long to handle each sent message: SendMessage blocks "
                                 "that long (one message at a time per window); PostMessage does not.")));
    def("window_text", nb::cpp_function([](Handle hwnd) { return from_u16(desk().window_text(hwnd)); },
                                        nb::name("window_text"), arg("hwnd"),
                                        ("The window's text, as typed into it by WM_CHAR, pasted with "
                                                "Ctrl+V or set with WM_SETTEXT.")));
    def("cursor", nb::cpp_function(
                      [] {
                          platform::Point p = desk().cursor();
                          return nb::make_tuple(p.x, p.y);
                      },
                      nb::name("cursor"), ("The cursor position (x, y).")));
    def("key_down", nb::cpp_function([](int vk) { return desk().key_down(vk); }, nb::name("key_down"), arg("vk"),
                                     ("Whether the virtual key (mouse buttons included) is down.")));
    def("keys_down", nb::cpp_function(&keys_down, nb::name("keys_down"),
                                      ("The virtual-key codes that are down, in ascending order.")));
    def("clipboard_text", nb::cpp_function(&clipboard_text, nb::name("clipboard_text"),
                                           ("The clipboard's CF_UNICODETEXT text, or None when empty.")));
    def("set_clipboard_text",
        nb::cpp_function([](nb::handle text) { desk().set_clipboard_text(to_u16(text)); }, nb::name("set_clipboard_text"),
                         arg("text"), ("Put a text on the clipboard, as another program would.")));
    def("hold_clipboard", nb::cpp_function([](bool held) { desk().hold_clipboard(held); }, nb::name("hold_clipboard"),
                                           arg("held"),
                                           ("While held, another owner keeps the clipboard open and "
                                                   "OpenClipboard fails (returns 0, last error 5).")));
    def("live_dcs", nb::cpp_function([] { return desk().live_dcs(); }, nb::name("live_dcs"),
                                     ("Device contexts obtained and not yet released or deleted.")));
    def("live_bitmaps", nb::cpp_function([] { return desk().live_bitmaps(); }, nb::name("live_bitmaps"),
                                         ("Bitmaps created and not yet deleted.")));
    def("live_memory_blocks",
        nb::cpp_function([] { return desk().live_memory_blocks(); }, nb::name("live_memory_blocks"),
                         ("Global memory blocks allocated and neither freed nor handed to the clipboard.")));
    def("calls", nb::cpp_function(&calls, nb::name("calls"),
                                  ("Recorded calls in order as (name, *args) tuples, only those named if "
                                          "names are given.")));
    def("events", nb::cpp_function(&events, nb::name("events"),
                                   ("Recorded calls in order as (timestamp, name, args) with timestamps on "
                                           "the clock of time.monotonic().")));
    def("clear_events", nb::cpp_function([] { desk().clear_events(); }, nb::name("clear_events"),
                                         ("Forget the recorded calls.")));
    def("fail_next", nb::cpp_function(&fail_next, nb::name("fail_next"), arg("name"),
                                      arg("error") = platform::winerror::access_denied, arg("count") = 1,
                                      ("The next count calls of the named Windows function fail as on "
                                              "Windows: failure value and last error `error`; the Python-facing "
                                              "calls raise where the host's Windows modules raise.")));
    // select_backend returns false when the simulated backend cannot be chosen, and that is turned
    // into ValueError.
    def("use", nb::cpp_function(
                   [] {
                       if (!platform::select_backend("simulated"))
                           throw nb::value_error("the simulated desktop is not available");
                   },
                   nb::name("use"), ("Send the module's Windows calls to the simulated desktop.")));
    // backend_name is copied into a std::string so the result reaches Python as a str.
    def("backend", nb::cpp_function([] { return std::string(platform::api().backend_name()); }, nb::name("backend"),
                                    ("The active backend: 'simulated' or 'native'.")));

    // Registering under the dotted name is what lets `import deskwand.simulated` find this object.
    // The same object is also reachable as the `simulated` attribute of `m`.
    nb::module_::import_("sys").attr("modules")["deskwand.simulated"] = simulated;
    m.attr("simulated") = simulated;
}

}  // namespace deskwand
