// The deskwand.simulated submodule: set up the simulated desktop and read what the module did to it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "platform/python/calls.hpp"
#include "platform/python/definitions.hpp"
#include "platform/python/sim_elements_module.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "python/class_builder.hpp"
#include "python/raise.hpp"
#include "python/truth.hpp"

namespace deskwand {

namespace {

namespace sim = platform::sim;
using platform::Handle;

sim::SimDesktop &desk() { return platform::simulated_desktop(); }

std::vector<long> numbers(nb::handle sequence, std::size_t count, const char *what) {
    nb::object items = nb::steal(PySequence_Tuple(sequence.ptr()));
    if (!items.is_valid())
        throw nb::python_error();
    if (nb::len(items) != count)
        raise(PyExc_ValueError, "%s needs %zu numbers", what, count);
    std::vector<long> out;
    for (nb::handle item : items)
        out.push_back(platform::to_long(item));
    return out;
}

sim::Color to_color(nb::handle value) {
    std::vector<long> rgb = numbers(value, 3, "a colour (red, green, blue)");
    for (long c : rgb)
        if (c < 0 || c > 255)
            raise(PyExc_ValueError, "colour components go from 0 to 255");
    return sim::Color{static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                      static_cast<std::uint8_t>(rgb[2])};
}

std::string text_arg(nb::handle value, const char *function, const char *name);

// A menu as the set-up function takes it: a list of items, each None (a separator) or a tuple
// (text, id or a list of items[, flags]) where flags is a str of "disabled" and "checked".
std::vector<sim::MenuSpec> menu_specs(nb::handle items, int depth) {
    if (depth > 16)
        raise(PyExc_ValueError, "menus nest at most 16 deep");
    if (!PyList_Check(items.ptr()))
        raise(PyExc_TypeError, "a menu is a list of items");
    std::vector<sim::MenuSpec> specs;
    for (nb::handle item : items) {
        sim::MenuSpec spec;
        if (item.is_none()) {
            specs.push_back(std::move(spec));
            continue;
        }
        if (!PyTuple_Check(item.ptr()) || nb::len(item) < 2 || nb::len(item) > 3 ||
            !PyUnicode_Check(nb::borrow<nb::tuple>(item)[0].ptr()))
            raise(PyExc_TypeError, "a menu item is None or a tuple (text, id or items[, flags])");
        nb::tuple t = nb::borrow<nb::tuple>(item);
        spec.text = to_utf16(t[0]);
        if (PyList_Check(t[1].ptr())) {
            spec.popup = true;
            spec.items = menu_specs(t[1], depth + 1);
        } else {
            spec.id = platform::c_uint(t[1]) & 0xFFFF;
        }
        if (nb::len(t) == 3) {
            std::string flags = text_arg(t[2], "set_menu", "flags");
            for (std::size_t start = 0; start < flags.size();) {
                std::size_t end = flags.find(' ', start);
                std::string word = flags.substr(start, end == std::string::npos ? std::string::npos : end - start);
                if (word == "disabled")
                    spec.disabled = true;
                else if (word == "checked")
                    spec.checked = true;
                else if (!word.empty())
                    raise(PyExc_ValueError, "menu item flags are 'disabled' and 'checked', not '" + word + "'");
                start = end == std::string::npos ? flags.size() : end + 1;
            }
        }
        specs.push_back(std::move(spec));
    }
    return specs;
}

sim::MouseHandler mouse_handler(const std::string &name) {
    if (name == "plain")
        return sim::MouseHandler::plain;
    if (name == "drag")
        return sim::MouseHandler::drag;
    if (name == "menu")
        return sim::MouseHandler::menu;
    if (name == "dialog")
        return sim::MouseHandler::dialog;
    if (name == "navigate")
        return sim::MouseHandler::navigate;
    raise(PyExc_ValueError, "mouse handler must be 'plain', 'drag', 'menu', 'dialog' or 'navigate', not '%s'",
          name.c_str());
}

const char *show_name(sim::ShowState s) {
    switch (s) {
    case sim::ShowState::minimized: return "minimized";
    case sim::ShowState::maximized: return "maximized";
    case sim::ShowState::hidden: return "hidden";
    default: return "normal";
    }
}

sim::ShowState show_state(const std::string &name) {
    if (name == "normal")
        return sim::ShowState::normal;
    if (name == "minimized")
        return sim::ShowState::minimized;
    if (name == "maximized")
        return sim::ShowState::maximized;
    if (name == "hidden")
        return sim::ShowState::hidden;
    raise(PyExc_ValueError, "show must be 'normal', 'minimized', 'maximized' or 'hidden'");
}

nb::object arg_object(const sim::EventArg &arg) {
    if (const auto *n = std::get_if<std::int64_t>(&arg))
        return nb::int_(*n);
    return from_utf16(std::get<std::u16string>(arg));
}

nb::tuple event_args(const sim::Event &e, bool with_name) {
    nb::list items;
    if (with_name)
        items.append(nb::str(e.name.c_str()));
    for (const sim::EventArg &a : e.args)
        items.append(arg_object(a));
    return nb::tuple(items);
}

Handle create_window(nb::handle rect, nb::handle client_offset, Handle parent, bool topmost, const std::string &show,
                     long exstyle, nb::handle color, nb::handle text, nb::handle class_name, nb::handle process_id) {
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
    spec.text = to_utf16(text);
    spec.class_name = to_utf16(class_name);
    if (spec.class_name.empty() || spec.class_name.size() > 255)
        raise(PyExc_ValueError, "class_name must have 1 to 255 characters");
    if (!process_id.is_none()) {
        std::optional<long long> pid = platform::integer_within(process_id, 1, UINT32_MAX);
        if (!pid)
            raise(PyExc_ValueError, "process_id must be a positive 32-bit number, or None for this process");
        spec.process_id = static_cast<unsigned long>(*pid);
    }
    return desk().create_window(spec);
}

nb::dict window_info(Handle hwnd) {
    sim::WindowInfo info = desk().window_info(hwnd);
    nb::dict d;
    d["rect"] = nb::make_tuple(info.rect.left, info.rect.top, info.rect.right, info.rect.bottom);
    d["client_origin"] = nb::make_tuple(info.client_origin.x, info.client_origin.y);
    d["parent"] = info.parent;
    d["topmost"] = info.topmost;
    d["show"] = show_name(info.show);
    d["exstyle"] = info.exstyle;
    d["text"] = from_utf16(info.text);
    d["class_name"] = from_utf16(info.class_name);
    d["process_id"] = info.process_id;
    return d;
}

void set_pixels(Handle hwnd, nb::handle pixels) {
    if (PyObject_CheckBuffer(pixels.ptr()) && !PyUnicode_Check(pixels.ptr())) {
        Py_buffer view;
        if (PyObject_GetBuffer(pixels.ptr(), &view, PyBUF_SIMPLE) != 0)
            throw nb::python_error();
        struct Release {
            Py_buffer *v;
            ~Release() { PyBuffer_Release(v); }
        } release{&view};
        desk().set_pixels(hwnd, static_cast<const std::uint8_t *>(view.buf), static_cast<std::size_t>(view.len));
        return;
    }
    desk().set_pixels(hwnd, to_color(pixels));
}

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

nb::list calls(nb::args names) {
    std::vector<std::string> wanted;
    for (nb::handle n : names)
        wanted.push_back(nb::cast<std::string>(n));
    nb::list out;
    for (const sim::Event &e : desk().events()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), e.name) == wanted.end())
            continue;
        out.append(event_args(e, true));
    }
    return out;
}

nb::list events() {
    nb::list out;
    for (const sim::Event &e : desk().events())
        out.append(nb::make_tuple(e.time, nb::str(e.name.c_str()), event_args(e, false)));
    return out;
}

nb::object clipboard_text() {
    auto text = desk().clipboard_text();
    if (!text)
        return nb::none();
    return from_utf16(*text);
}

nb::list int_list(const std::vector<int> &codes) {
    nb::list out;
    for (int vk : codes)
        out.append(vk);
    return out;
}

void fail_next(const std::string &name, unsigned long error, int count) { desk().fail_next(name, error, count); }

const char *const module_doc =
    "The simulated desktop: a Windows-like desktop kept in memory.\n"
    "\n"
    "Every Windows call the module makes goes to it (on Linux always; on Windows after use()).\n"
    "Set up monitors and windows, run the code under test, then read the record of calls\n"
    "(calls(), events()) and the desktop's state (window_info(), cursor(), clipboard_text()...).\n"
    "reset() gives a fresh desktop: one 1920x1080 monitor, no windows, empty record.";

// Arguments of the simulated desktop's functions, converted with the host's errors.

std::string text_arg(nb::handle value, const char *function, const char *name) {
    if (!PyUnicode_Check(value.ptr()))
        platform::raise_argument_type(function, "'" + std::string(name) + "'", "str", value);
    return nb::cast<std::string>(value);
}

}  // namespace

void define_simulated_module(nb::module_ &m) {
    nb::object module_type = nb::module_::import_("types").attr("ModuleType");
    nb::object simulated = module_type("deskwand.simulated", module_doc);
    using nb::arg;
    using platform::to_handle;
    constexpr const char *sim_module = "deskwand.simulated";
    auto def = [&](const char *name, const char *signature, const char *doc, auto &&fn, auto... args) {
        simulated.attr(name) = submodule_function(sim_module, name, signature, doc, fn, args...);
    };

    def("reset", "() -> None",
        "Fresh desktop: one 1920x1080 monitor at (0, 0), not DPI aware, no windows, cursor at (0, 0), all keys up, "
        "clipboard empty and free, no live DCs or bitmaps, empty record, no injected failures, no element trees.",
        [] {
            desk().reset();
            reset_simulated_elements();
        });
    def(
        "set_monitors", "(monitors) -> None",
        "Replace the monitors with [(left, top, width, height), ...]; the first is the primary and sits at (0, 0).",
        [](nb::handle monitors) { set_monitors(monitors); }, arg("monitors"));
    def("monitors", "()", "The monitors as [(left, top, width, height), ...], primary first.",
        [] { return monitors(); });
    def("is_dpi_aware", "() -> bool", "Whether SetProcessDPIAware has been called since reset().",
        [] { return desk().is_dpi_aware(); });
    def(
        "create_window",
        "(rect=(100, 100, 900, 700), *, client_offset=(8, 31), parent: int = 0, topmost: bool = False, "
        "show='normal', exstyle: int = 0, color=(255, 255, 255), text='', class_name='SimulatedWindow', "
        "process_id=None) -> int",
        "Create a window and return its handle. rect is (left, top, right, bottom) in screen coordinates (child "
        "windows too); the client area starts at the rect's top-left corner plus client_offset. A top-level window "
        "goes to the front of its band of the z-order (topmost windows stay in front of the others). show is "
        "'normal', 'minimized', 'maximized' or 'hidden'; color fills the picture PrintWindow draws; text is the "
        "window text (a top-level window's title). class_name is the window class; process_id the owning process "
        "(None: this process, whose windows answer title reads by message; other processes' titles are read "
        "without one). Child windows enumerate in creation order.",
        [](nb::handle rect, nb::handle client_offset, nb::handle parent, nb::handle topmost, nb::handle show,
           nb::handle exstyle, nb::handle color, nb::handle text, nb::handle class_name, nb::handle process_id) {
            Handle parent_handle = to_handle(parent);
            bool on_top = truth(topmost);
            std::string show_name = text_arg(show, "create_window", "show");
            long style = platform::to_long(exstyle);
            return create_window(rect, client_offset, parent_handle, on_top, show_name, style, color, text, class_name,
                                 process_id);
        },
        arg("rect") = nb::make_tuple(100, 100, 900, 700), nb::kw_only(), arg("client_offset") = nb::make_tuple(8, 31),
        arg("parent") = 0, arg("topmost") = false, arg("show") = "normal", arg("exstyle") = 0,
        arg("color") = nb::make_tuple(255, 255, 255), arg("text") = "", arg("class_name") = "SimulatedWindow",
        arg("process_id") = nb::none());
    def(
        "destroy_window", "(hwnd: int) -> None", "Destroy a window and its child windows.",
        [](nb::handle hwnd) { desk().destroy_window(to_handle(hwnd)); }, arg("hwnd"));
    def(
        "window_info", "(hwnd: int)",
        "A dict: rect (l, t, r, b), client_origin (x, y) on the screen, parent, topmost, show, exstyle "
        "(WS_EX_TOPMOST included when topmost), text, class_name and process_id.",
        [](nb::handle hwnd) { return window_info(to_handle(hwnd)); }, arg("hwnd"));
    def("z_order", "() -> list[int]", "Top-level window handles, front to back.", [] { return desk().z_order(); });
    def(
        "set_pixels", "(hwnd: int, pixels) -> None",
        "Set what PrintWindow draws for the window: an (r, g, b) colour, or window-rect sized BGRX bytes, rows top "
        "to bottom.",
        [](nb::handle hwnd, nb::handle pixels) { set_pixels(to_handle(hwnd), pixels); }, arg("hwnd"), arg("pixels"));
    def(
        "set_message_delay", "(hwnd: int, seconds: float) -> None",
        "The window takes this long to handle each sent message (and to paint itself for PrintWindow): SendMessage "
        "blocks that long (one message at a time per window, in the order sent); PostMessage does not.",
        [](nb::handle hwnd, nb::handle seconds) {
            Handle target = to_handle(hwnd);
            desk().set_message_delay(target, platform::to_double(seconds));
        },
        arg("hwnd"), arg("seconds"));
    def(
        "set_mouse_handler", "(hwnd: int, handler: str) -> None",
        "How the window's procedure treats mouse buttons: 'plain' (the default), 'drag' (a button-down handler "
        "tracks the mouse until a posted button-up), 'menu' (as 'drag', then a context menu's modal loop until "
        "Escape is posted), 'dialog' (a button-up handler opens a modal loop until Escape is posted), 'navigate' "
        "(WM_LBUTTONDBLCLK destroys the window when its handler returns, as a list that opens what was "
        "double-clicked).",
        [](nb::handle hwnd, nb::handle handler) {
            Handle target = to_handle(hwnd);
            desk().set_mouse_handler(target, mouse_handler(text_arg(handler, "set_mouse_handler", "handler")));
        },
        arg("hwnd"), arg("handler"));
    def(
        "set_closing_key", "(hwnd: int, vk: int) -> None",
        "Make the window a dialog that one key closes (13 Enter, 27 Escape): it is destroyed when it takes that "
        "key's posted key-down; 0 takes it back.",
        [](nb::handle hwnd, nb::handle vk) { desk().set_closing_key(to_handle(hwnd), platform::c_int(vk)); },
        arg("hwnd"), arg("vk"));
    def(
        "move_to_calling_thread", "(hwnd: int) -> None",
        "Make the calling thread the window's thread (children included): a window the script's own thread "
        "created, which only that thread's message loop serves.",
        [](nb::handle hwnd) { desk().move_to_calling_thread(to_handle(hwnd)); }, arg("hwnd"));
    def(
        "leave_killed_delivery", "(hwnd: int, keys: list[int], mutex: str) -> None",
        "Leave what a caller killed in the middle of a key combination leaves: the keys marked down in the "
        "keyboard state of the window's thread, and the named mutex abandoned.",
        [](nb::handle hwnd, nb::handle keys, nb::handle mutex) {
            std::vector<int> codes;
            for (nb::handle vk : keys)
                codes.push_back(platform::c_int(vk));
            desk().leave_killed_delivery(to_handle(hwnd), codes, to_utf16(mutex));
        },
        arg("hwnd"), arg("keys"), arg("mutex"));
    def(
        "window_thread", "(hwnd: int) -> int", "The id of the window's thread, as GetWindowThreadProcessId answers.",
        [](nb::handle hwnd) { return desk().window_thread(to_handle(hwnd)); }, arg("hwnd"));
    def(
        "mutex_owned", "(name: str) -> bool", "Whether the named mutex is owned now.",
        [](nb::handle name) { return desk().mutex_owned(to_utf16(name)); }, arg("name"));
    def(
        "mouse_loop", "(hwnd: int) -> str | None",
        "Where the window's mouse handler is: None (no loop), 'tracking' (waiting for the button-up) or 'modal' (a "
        "menu or message box is open).",
        [](nb::handle hwnd) -> nb::object {
            switch (desk().mouse_loop(to_handle(hwnd))) {
            case sim::MouseLoop::tracking: return nb::str("tracking");
            case sim::MouseLoop::modal: return nb::str("modal");
            default: return nb::none();
            }
        },
        arg("hwnd"));
    def(
        "end_window_thread", "(hwnd: int) -> None",
        "The window's thread ends: the window and its children are destroyed, and messages sent or posted to them "
        "afterwards fail with error 5 (access denied), as Wine answers them, instead of 1400.",
        [](nb::handle hwnd) { desk().end_window_thread(to_handle(hwnd)); }, arg("hwnd"));
    def(
        "window_text", "(hwnd: int) -> str",
        "The window's text, as typed into it by WM_CHAR (a posted key-down is translated as its thread's "
        "keyboard state says), pasted with Ctrl+V or set with WM_SETTEXT.",
        [](nb::handle hwnd) { return from_utf16(desk().window_text(to_handle(hwnd))); }, arg("hwnd"));
    def(
        "messages_taken", "(hwnd: int) -> list[tuple[int, int, int]]",
        "The messages the window's handler ran, oldest first, as (message, wParam, lParam): sent ones when its "
        "thread took them (in the order they were sent), posted ones when its queue or mouse loop took them.",
        [](nb::handle hwnd) {
            nb::list out;
            for (const auto &m : desk().messages_taken(to_handle(hwnd)))
                out.append(nb::make_tuple(m[0], m[1], m[2]));
            return out;
        },
        arg("hwnd"));
    def(
        "set_menu", "(hwnd: int, items: list[object], *, readable: bool = True) -> None",
        "Give the window a menu bar: a list of items, each None (a separator) or (text, id or a list of items"
        "[, flags]), text with its & marks and accelerator ('Save &As...\\tCtrl+S'), flags 'disabled' and/or "
        "'checked'. readable=False makes every read of its menus fail with 1401 (ERROR_INVALID_MENU_HANDLE), "
        "as Wine's reads of another process's menus do; the menu still answers its keys: WM_SYSCOMMAND "
        "SC_KEYMENU with a character opens the bar's menu of that mnemonic, characters choose items, "
        "Escape closes; Alt+letter, Alt alone and F10, posted as system keys, reach it that way as through "
        "the default window procedure. An empty list removes the menu.",
        [](nb::handle hwnd, nb::handle items, nb::handle readable) {
            Handle target = to_handle(hwnd);
            std::vector<sim::MenuSpec> specs = menu_specs(items, 0);
            desk().set_menu(target, specs, truth(readable));
        },
        arg("hwnd"), arg("items"), nb::kw_only(), arg("readable") = true);
    def(
        "menu_commands", "(hwnd: int) -> list[int]",
        "The command ids the window took from its menu (WM_COMMAND sent, posted, or chosen by keys), in order.",
        [](nb::handle hwnd) {
            nb::list out;
            for (unsigned id : desk().menu_commands(to_handle(hwnd)))
                out.append(id);
            return out;
        },
        arg("hwnd"));
    def(
        "set_console", "(hwnd: int, clients: list[int]) -> None",
        "Make the window a console's window (as the console host's \"ConsoleWindowClass\" window is), with the "
        "ids of the processes attached to that console; its input buffer starts empty.",
        [](nb::handle hwnd, nb::handle clients) {
            Handle target = to_handle(hwnd);
            std::vector<unsigned long> ids;
            for (nb::handle c : clients)
                ids.push_back(platform::c_uint(c));
            desk().set_console(target, ids);
        },
        arg("hwnd"), arg("clients"));
    def(
        "console_input", "(hwnd: int) -> str",
        "The characters of the key-down events written into the console's input buffer (Enter as '\\r').",
        [](nb::handle hwnd) {
            std::u16string text;
            for (const platform::ConsoleKeyEvent &e : desk().console_events(to_handle(hwnd)))
                if (e.key_down)
                    text.push_back(e.character);
            return from_utf16(text);
        },
        arg("hwnd"));
    def(
        "set_own_console", "(hwnd: int) -> None",
        "Attach this process to the console of that window (0: no console): AttachConsole then fails with 5 "
        "until FreeConsole.",
        [](nb::handle hwnd) { desk().set_own_console(to_handle(hwnd)); }, arg("hwnd"));
    def("own_console", "() -> int", "The console window this process is attached to, 0 for none.",
        [] { return desk().own_console(); });
    def(
        "menu_open", "(hwnd: int) -> bool", "Whether a menu of the window is open, its keyboard loop taking keys.",
        [](nb::handle hwnd) { return desk().menu_open(to_handle(hwnd)); }, arg("hwnd"));
    def("cursor", "()", "The cursor position (x, y).", [] {
        platform::Point p = desk().cursor();
        return nb::make_tuple(p.x, p.y);
    });
    def(
        "key_down", "(vk: int) -> bool", "Whether the virtual key (mouse buttons included) is down.",
        [](nb::handle vk) { return desk().key_down(platform::c_int(vk)); }, arg("vk"));
    def("keys_down", "()", "The virtual-key codes that are down, in ascending order.",
        [] { return int_list(desk().keys_down()); });
    def(
        "thread_keys_down", "(hwnd: int)",
        "The virtual-key codes down in the keyboard state of the window's thread (what GetKeyState reads there).",
        [](nb::handle hwnd) { return int_list(desk().thread_keys_down(to_handle(hwnd))); }, arg("hwnd"));
    def("foreground", "() -> int",
        "The window whose thread takes keyboard input: the front-most visible top-level window that is not "
        "click-through, or 0.",
        [] { return desk().foreground(); });
    def("clipboard_text", "()", "The clipboard's CF_UNICODETEXT text, or None when empty.",
        [] { return clipboard_text(); });
    def(
        "set_clipboard_text", "(text) -> None", "Put a text on the clipboard, as another program would.",
        [](nb::handle text) { desk().set_clipboard_text(to_utf16(text)); }, arg("text"));
    def(
        "hold_clipboard", "(held: bool) -> None",
        "While held, another owner keeps the clipboard open and OpenClipboard fails (returns 0, last error 5).",
        [](nb::handle held) { desk().hold_clipboard(truth(held)); }, arg("held"));
    def("live_dcs", "() -> int", "Device contexts obtained and not yet released or deleted.",
        [] { return desk().live_dcs(); });
    def("live_bitmaps", "() -> int", "Bitmaps created and not yet deleted.", [] { return desk().live_bitmaps(); });
    def("live_memory_blocks", "() -> int",
        "Global memory blocks allocated and neither freed nor handed to the clipboard.",
        [] { return desk().live_memory_blocks(); });
    def("calls", "(*args)", "Recorded calls in order as (name, *args) tuples, only those named if names are given.",
        [](nb::args names) {
            for (nb::handle n : names)
                text_arg(n, "calls", "args");
            return calls(names);
        });
    def("events", "()",
        "Recorded calls in order as (timestamp, name, args) with timestamps on the clock of time.monotonic().",
        [] { return events(); });
    def("clear_events", "() -> None", "Forget the recorded calls.", [] { desk().clear_events(); });
    def(
        "fail_next", "(name: str, error: int = 5, count: int = 1) -> None",
        "The next count calls of the named Windows function fail as on Windows: failure value and last error "
        "`error`; the Python-facing calls raise where the host's Windows modules raise.",
        [](nb::handle name, nb::handle error, nb::handle count) {
            std::string function = text_arg(name, "fail_next", "name");
            unsigned code = platform::c_uint(error);
            fail_next(function, code, platform::c_int(count));
        },
        arg("name"), arg("error") = platform::winerror::access_denied, arg("count") = 1);
    def("use", "() -> None", "Send the module's Windows calls to the simulated desktop.", [] {
        if (!platform::select_backend("simulated"))
            raise(PyExc_ValueError, "the simulated desktop is not available");
    });
    def("backend", "() -> str", "The active backend: 'simulated' or 'native'.",
        [] { return std::string(platform::api().backend_name()); });

    add_simulated_elements(simulated);

    nb::module_::import_("sys").attr("modules")["deskwand.simulated"] = simulated;
    m.attr("simulated") = simulated;
}

}  // namespace deskwand
