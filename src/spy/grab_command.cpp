// `deskwand grab HWND|--screen [--rect l,t,r,b] OUT`: the picture saved, and the line that searches for it.
#include "spy/grab_command.hpp"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include <nanobind/nanobind.h>

#include "finding/definitions.hpp"
#include "platform/python/win_error.hpp"
#include "python/host.hpp"

namespace deskwand::spy {

namespace {

namespace nb = nanobind;

// These are the exit codes promised by run_grab's declaration: done, window gone, and usage error.
constexpr int exit_done = 0, exit_gone = 1, exit_usage = 2;

constexpr const char *grab_help =
    "usage: deskwand grab HWND|--screen [--rect L,T,R,B] OUT.png\n"
    "\n"
    "Saves the window's own picture (as Win32.capture takes it: covered parts too), or the\n"
    "screen's, to OUT (the format from its extension), and prints the line that finds it\n"
    "again. Cut a needle for find_image this way.\n"
    "\n"
    "options:\n"
    "  --screen          the screen instead of a window\n"
    "  --rect L,T,R,B    only this rectangle, in screen pixels (default: the whole window or screen)\n"
    "\n"
    "examples:\n"
    "  deskwand grab 0x000A01F2 button.png\n"
    "  deskwand grab --screen --rect 100,100,164,132 icon.png\n"
    "\n"
    "Exit code 1 when the window does not exist.\n";

// Writes through Python's sys streams, so the text goes wherever Python has them redirected. A
// stream that is None, as in a windowless interpreter, is silently skipped. The flush makes the
// text appear before the process exits.
void write(const char *stream, const std::string &text) {
    nb::object s = nb::module_::import_("sys").attr(stream);
    if (s.is_none())
        return;
    s.attr("write")(nb::str(text.c_str()));
    s.attr("flush")();
}

int usage(const std::string &message) {
    write("stderr", "deskwand grab: " + message + " (see deskwand grab --help)\n");
    return exit_usage;
}

// Each non-ASCII code point becomes '?', so messages and number parsing see only ASCII, and a
// non-ASCII digit makes parsing fail.
std::string ascii(const std::u32string &text) {
    std::string out;
    for (char32_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The whole text must be consumed, so "12abc" gives nullopt. Invalid and out-of-range numbers from
// std::stoll are caught and also give nullopt.
std::optional<long long> whole_number(const std::string &text, int base) {
    if (text.empty())
        return std::nullopt;
    std::size_t used = 0;
    try {
        long long v = std::stoll(text, &used, base);
        return used == text.size() ? std::optional<long long>(v) : std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The 0x prefix needs at least one digit after it, so "0x" alone is read as decimal and fails. A
// negative value is rejected whichever base is used.
std::optional<std::intptr_t> parse_handle(const std::string &text) {
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::optional<long long> v = whole_number(hex ? text.substr(2) : text, hex ? 16 : 10);
    if (!v || *v < 0)
        return std::nullopt;
    return static_cast<std::intptr_t>(*v);
}

// Exactly four fields are required: a comma must follow each of the first three and none may
// follow the fourth, so "1,2,3" and "1,2,3,4,5" both fail. Each field must fit 32 bits, and a
// rectangle that is empty or inverted is refused; "100,100,164,132" gives a 64x32 box.
std::optional<ScreenBox> parse_rect(const std::string &text) {
    long long v[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t comma = text.find(',', start);
        if ((comma == std::string::npos) != (i == 3))
            return std::nullopt;
        std::optional<long long> n = whole_number(text.substr(start, comma - start), 10);
        if (!n || *n < INT32_MIN || *n > INT32_MAX)
            return std::nullopt;
        v[i] = *n;
        start = comma + 1;
    }
    if (v[2] <= v[0] || v[3] <= v[1])
        return std::nullopt;
    return ScreenBox{static_cast<long>(v[0]), static_cast<long>(v[1]), static_cast<long>(v[2]),
                     static_cast<long>(v[3])};
}

}  // namespace

int run_grab(const std::vector<std::u32string> &args) {
    bool screen = false;
    std::optional<ScreenBox> rect;
    std::vector<std::u32string> positionals;
    // args[0] is "grab". A help flag anywhere prints the help and returns before any other error
    // is reported.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::u32string &a = args[i];
        if (a == U"-h" || a == U"--help") {
            write("stdout", grab_help);
            return exit_done;
        }
        if (a == U"--screen") {
            screen = true;
        } else if (a == U"--rect") {
            // Catches --rect given as the last argument, with no value after it.
            if (i + 1 == args.size())
                return usage("--rect needs L,T,R,B");
            rect = parse_rect(ascii(args[++i]));
            if (!rect)
                return usage("--rect needs four whole numbers L,T,R,B with R > L and B > T, not '" + ascii(args[i]) +
                             "'");
        } else if (a.size() > 1 && a[0] == U'-' && !(a[1] >= U'0' && a[1] <= U'9')) {
            // A dash followed by a digit is kept as a positional, so "-5" reaches HWND parsing and
            // is reported there.
            return usage("unknown option '" + ascii(a) + "'");
        } else {
            positionals.push_back(a);
        }
    }
    // With --screen only OUT is expected; otherwise HWND then OUT. Either way the last positional
    // is the output path.
    if (positionals.size() != (screen ? 1u : 2u))
        return usage(screen ? "give --screen and OUT" : "give HWND (or --screen) and OUT");
    // The Python str is built straight from the UTF-32 code points, so the path keeps the
    // non-ASCII characters that ascii() would turn into '?'.
    nb::object out_path = nb::steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, positionals.back().data(),
                                                              static_cast<Py_ssize_t>(positionals.back().size())));
    if (!out_path.is_valid())
        throw nb::python_error();

    nb::object picture;
    std::string source;
    if (screen) {
        // Without --rect, the whole box returned by virtual_screen() is grabbed.
        picture = grab_screen_box(rect ? *rect : virtual_screen());
        source = "deskwand";
    } else {
        std::optional<std::intptr_t> hwnd = parse_handle(ascii(positionals[0]));
        if (!hwnd)
            return usage("HWND must be a window handle in decimal or 0x hexadecimal, not '" + ascii(positionals[0]) +
                         "'");
        try {
            // Only a Win32 error from creating or capturing the window is taken to mean the window
            // is gone (exit 1); any other Python error propagates.
            nb::object win = module_attr("Win32")(*hwnd);
            nb::object box =
                rect ? nb::make_tuple(rect->left, rect->top, rect->right, rect->bottom) : win.attr("rect")();
            picture = win.attr("capture")(box);
        } catch (nb::python_error &e) {
            if (!e.matches(platform::win_error_type()))
                throw;
            write("stderr", "deskwand grab: no window " + ascii(positionals[0]) + "\n");
            return exit_gone;
        }
        char text[64];
        // The handle is printed as at least eight uppercase hex digits: 655858 gives
        // deskwand.Win32(0x000A01F2).
        std::snprintf(text, sizeof text, "deskwand.Win32(0x%08" PRIXPTR ")", static_cast<std::uintptr_t>(*hwnd));
        source = text;
    }
    try {
        picture.attr("save")(out_path);
    } catch (nb::python_error &e) {
        // An extension Pillow knows no format for, or a file it cannot write.
        if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_OSError) && !e.matches(PyExc_KeyError))
            throw;
        // The message is str() of the exception. An invalid result means str() itself raised, and
        // that error is re-raised.
        nb::object text = nb::steal(PyObject_Str(e.value().ptr()));
        if (!text.is_valid())
            throw nb::python_error();
        return usage("cannot save " + std::string(nb::repr(out_path).c_str()) + ": " +
                     std::string(nb::borrow<nb::str>(text).c_str()));
    }
    // The path is shown with repr, so the find_image_one line can be pasted as a Python literal.
    write("stdout", "saved " + std::to_string(nb::cast<long>(picture.attr("width"))) + "x" +
                        std::to_string(nb::cast<long>(picture.attr("height"))) + " pixels to " +
                        std::string(nb::repr(out_path).c_str()) + "\n");
    write("stdout", source + ".find_image_one(" + std::string(nb::repr(out_path).c_str()) + ")\n");
    return exit_done;
}

}  // namespace deskwand::spy
