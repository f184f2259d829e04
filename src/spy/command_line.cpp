// Window spy command line: parsing of subcommands, options and numbers, and the help texts.
#include "spy/command_line.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "spy/spy_text.hpp"

namespace deskwand::spy {

namespace {

// Each help text is one literal spliced from adjacent strings. help_text picks one by subcommand
// name, and this general text is its fallback for any other topic.
constexpr const char *general_help =
    "usage: deskwand COMMAND [OPTIONS]\n"
    "\n"
    "Shows the windows of this desktop the way a script finds them, and writes the line that\n"
    "finds one.\n"
    "\n"
    "commands:\n"
    "  windows      list the top-level windows, front to back (add --tree for their children)\n"
    "  at X Y       the window and the deepest child window under a screen point (--follow: the cursor)\n"
    "  snippet HWND print the Python line that finds that window with deskwand's own functions\n"
    "  highlight HWND  outline the window on the overlay, flashing, then gone\n"
    "  elements HWND   the window's UI Automation element tree (--depth N, --json)\n"
    "  release-keys HWND  give back keys a killed script left marked down for the window's thread\n"
    "\n"
    "examples:\n"
    "  deskwand windows\n"
    "  deskwand windows --title-re \".*Notepad\" --tree\n"
    "  deskwand windows --class Notepad --json\n"
    "  deskwand at 400 300\n"
    "  deskwand at 0 0 --follow\n"
    "  deskwand snippet 0x000A01F2\n"
    "  deskwand highlight 0x000A01F2 --seconds 3\n"
    "\n"
    "HWND is a window handle in decimal or 0x hexadecimal, as `windows` and `at` print it.\n"
    "Exit codes: 0 done, 1 nothing matched or the window is gone, 2 the command line is wrong.\n"
    "Run \"deskwand COMMAND --help\" for a command's options.\n";

constexpr const char *windows_help =
    "usage: deskwand windows [--all] [--title TEXT] [--title-re RE] [--class NAME] [--pid N]\n"
    "                        [--tree] [--json]\n"
    "\n"
    "Lists the top-level windows front to back, one a line: handle (hex and decimal), title,\n"
    "class, process id and window rectangle (left, top, right, bottom). Titles with line breaks\n"
    "or control characters are shown escaped, as in a Python string.\n"
    "\n"
    "options:\n"
    "  --all            hidden windows too (visible ones only by default)\n"
    "  --title TEXT     only windows whose whole title is TEXT\n"
    "  --title-re RE    only windows whose whole title matches the regular expression RE\n"
    "  --class NAME     only windows of this window class\n"
    "  --pid N          only windows of this process\n"
    "  --tree           every descendant window too, indented under its parent\n"
    "  --json           one JSON document (a list of windows; children nested under --tree)\n"
    "\n"
    "examples:\n"
    "  deskwand windows\n"
    "  deskwand windows --all --class Notepad\n"
    "  deskwand windows --title-re \"Untitled - .*\" --tree\n"
    "  deskwand windows --pid 4242 --json\n"
    "\n"
    "Exit code 1 when no window matches.\n";

constexpr const char *at_help =
    "usage: deskwand at X Y [--json] [--follow] [--element]\n"
    "\n"
    "Shows the top-level window under the screen point (X, Y), then each child window between it\n"
    "and the deepest child under the point, indented, the deepest last. Click-through windows\n"
    "(such as deskwand's own overlay) are looked through.\n"
    "\n"
    "options:\n"
    "  --json      one JSON document: x, y, top_level, parents (outermost first) and deepest\n"
    "  --follow    ignore X Y and follow the mouse cursor: outline the window under it on the\n"
    "              overlay and print a line whenever it changes, until Ctrl+C\n"
    "  --element   also the UI Automation element under the point and its chain up to the\n"
    "              top-level window's element (\"elements\" in the JSON document)\n"
    "\n"
    "examples:\n"
    "  deskwand at 400 300\n"
    "  deskwand at -200 50 --json\n"
    "  deskwand at 0 0 --follow\n"
    "\n"
    "Exit code 1 when no window is at the point.\n";

constexpr const char *snippet_help =
    "usage: deskwand snippet HWND\n"
    "       deskwand snippet --at X Y\n"
    "\n"
    "Prints the Python line that finds exactly this window with deskwand.find_window, using the\n"
    "fewest criteria that make it unique among the windows present now: title, then class, then\n"
    "process id; a child window is found with children(...) under a parent that is found\n"
    "uniquely. When nothing makes it unique, the line picks it by its position among the\n"
    "matches and a comment says so.\n"
    "\n"
    "With --at X Y it prints the lines that find the UI Automation element under the screen\n"
    "point: its top-level window as above, then .element().find(...) with the fewest criteria\n"
    "that make the element unique in that window (automation id, then name and control type,\n"
    "then name, then control type, then class).\n"
    "\n"
    "examples:\n"
    "  deskwand snippet 0x000A01F2\n"
    "  deskwand snippet --at 400 300\n"
    "  deskwand snippet 655858\n"
    "\n"
    "Exit code 1 when the window does not exist.\n";

constexpr const char *elements_help =
    "usage: deskwand elements HWND [--depth N] [--json]\n"
    "\n"
    "Prints the window's UI Automation element tree, fetched in one request: each element's\n"
    "control type, name, automation id, class and rectangle, indented under its parent, with\n"
    "its window handle when it has one and (offscreen) or (disabled) where so.\n"
    "\n"
    "options:\n"
    "  --depth N   only N levels below the window's element (0: the element alone)\n"
    "  --json      one JSON document: the tree as Element.tree() gives it\n"
    "\n"
    "examples:\n"
    "  deskwand elements 0x000A01F2\n"
    "  deskwand elements 655858 --depth 2 --json\n"
    "\n"
    "Exit code 1 when the window does not exist.\n";

// The 3600 here and in the --seconds error message is written out, not taken from
// highlight_seconds_max, so changing that limit means editing both texts.
constexpr const char *highlight_help =
    "usage: deskwand highlight HWND [--seconds S]\n"
    "\n"
    "Outlines the window's rectangle on deskwand's overlay, flashing, and returns once the\n"
    "outline is gone.\n"
    "\n"
    "options:\n"
    "  --seconds S   how long to flash (default 2, at most 3600)\n"
    "\n"
    "examples:\n"
    "  deskwand highlight 0x000A01F2\n"
    "  deskwand highlight 655858 --seconds 5\n"
    "\n"
    "Exit code 1 when the window does not exist.\n";

constexpr const char *release_keys_help =
    "usage: deskwand release-keys HWND\n"
    "\n"
    "Gives back every key marked down in the keyboard state of the window's thread that is not\n"
    "down on the keyboard (what a script killed in the middle of a key combination left), and\n"
    "prints their virtual-key codes, one a line.\n"
    "\n"
    "examples:\n"
    "  deskwand release-keys 0x000A01F2\n"
    "\n"
    "Exit code 1 when the window does not exist.\n";

// `name` is compared with the whole option text before any '='. `takes_value` decides whether
// split takes a value from "=..." or from the next argument.
struct OptionSpec {
    const char *name;
    bool takes_value;
};

// Command and option names are all ASCII, so text with any other character can never match them;
// callers test this before narrowing. An empty string counts as ASCII.
bool is_ascii(const std::u32string &text) {
    for (char32_t c : text)
        if (c > 0x7F)
            return false;
    return true;
}

std::string narrow(const std::u32string &text) { return utf8(text); }

// The user's text as it is shown inside messages: quoted and escaped, so that a stray control
// character cannot break the one-line error.
std::string shown(const std::u32string &text) { return python_literal(text); }

// Takes an optional '-' (when allowed), an optional 0x/0X prefix (when allowed), then digits only.
// Every character is checked before strtoull, which would otherwise skip leading spaces and accept
// '+'. For example, "0x1F" gives base 16 and 31, and "-12" with negatives allowed gives -12.
std::optional<long long> parse_integer(const std::u32string &text, bool allow_hex, bool allow_negative) {
    if (text.empty() || !is_ascii(text))
        return std::nullopt;
    std::string s = narrow(text);
    bool negative = false;
    std::size_t start = 0;
    if (s[0] == '-') {
        if (!allow_negative)
            return std::nullopt;
        negative = true;
        start = 1;
    }
    int base = 10;
    // The prefix counts only when a digit follows, so "0x" alone stays base 10 and then fails on
    // the 'x'.
    if (allow_hex && s.size() > start + 2 && s[start] == '0' && (s[start + 1] == 'x' || s[start + 1] == 'X')) {
        base = 16;
        start += 2;
    }
    // A lone "-", or "-" followed only by a prefix, leaves no digits to read.
    if (start >= s.size())
        return std::nullopt;
    for (std::size_t i = start; i < s.size(); ++i) {
        const char c = s[i];
        const bool digit = (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit)
            return std::nullopt;
    }
    errno = 0;
    char *end = nullptr;
    unsigned long long magnitude = std::strtoull(s.c_str() + start, &end, base);
    // Capping the magnitude at LLONG_MAX keeps the negation below from overflowing, so
    // "-9223372036854775808" is rejected although it fits a long long.
    if (errno == ERANGE || magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        return std::nullopt;
    const auto value = static_cast<long long>(magnitude);
    return negative ? -value : value;
}

// The character filter keeps out spaces, "inf", "nan" and hexadecimal floats, all of which strtod
// would accept. The end check rejects partial parses such as "1.2.3", and ERANGE or a non-finite
// result rejects values like "1e400". The sign is allowed here; the caller checks the range.
std::optional<double> parse_seconds(const std::u32string &text) {
    if (text.empty() || !is_ascii(text))
        return std::nullopt;
    std::string s = narrow(text);
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return std::nullopt;
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Only a negative decimal integer counts, so "at -200 50" reads -200 as X. "-5.5" or "-0x10" still
// goes on to be treated as an option and fails as unknown.
bool looks_like_number(const std::u32string &text) {
    return text.size() > 1 && text[0] == U'-' && parse_integer(text, false, true).has_value();
}

// Options keep their command-line order, with nullopt as the value of a flag. Positionals keep
// theirs too.
struct Parsed {
    std::vector<std::pair<std::string, std::optional<std::u32string>>> options;
    std::vector<std::u32string> positionals;
    bool help = false;
};

// Splits options from positional arguments. "--name=value" and "--name value" both work;
// "--" ends the options; a negative number is a positional argument (a screen point left of
// or above the primary monitor).
std::variant<Parsed, UsageError> split(const std::string &sub, const std::vector<std::u32string> &args,
                                       const std::vector<OptionSpec> &specs) {
    Parsed parsed;
    bool options_done = false;
    // Starts at 1 because args[0] is the subcommand itself.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::u32string &arg = args[i];
        // After "--" every argument is positional, as are "" and a bare "-".
        if (options_done || arg.empty() || arg[0] != U'-' || arg == U"-" || looks_like_number(arg)) {
            parsed.positionals.push_back(arg);
            continue;
        }
        if (arg == U"--") {
            options_done = true;
            continue;
        }
        // Help is taken anywhere among the arguments, but an error met earlier still wins: in
        // "windows --bogus --help" the unknown option returns before --help is reached.
        if (arg == U"-h" || arg == U"--help") {
            parsed.help = true;
            continue;
        }
        // With no '=', find gives npos and the substr below takes the whole argument.
        const std::size_t equals = arg.find(U'=');
        const std::u32string name32 = arg.substr(0, equals);
        const OptionSpec *spec = nullptr;
        // Matching is exact, with no abbreviations: "--ti" is an unknown option.
        for (const OptionSpec &candidate : specs)
            if (is_ascii(name32) && narrow(name32) == candidate.name)
                spec = &candidate;
        if (spec == nullptr)
            return UsageError{sub, "unknown option " + shown(name32) + " (see deskwand " + sub + " --help)"};
        const std::string name = spec->name;
        // A repeated option is rejected even when both values are the same.
        for (const auto &seen : parsed.options)
            if (seen.first == name)
                return UsageError{sub, name + " is given twice"};
        std::optional<std::u32string> value;
        if (spec->takes_value) {
            if (equals != std::u32string::npos) {
                // Only the first '=' splits, so "--title=a=b" gives "a=b", and "--title=" gives an
                // empty value.
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next argument becomes the value whatever it looks like: "--title --json"
                // sets the title to "--json" and leaves json unset.
                value = args[++i];
            } else {
                return UsageError{sub, name + " needs a value"};
            }
        } else if (equals != std::u32string::npos) {
            return UsageError{sub, name + " takes no value"};
        }
        parsed.options.emplace_back(name, value);
    }
    return parsed;
}

// Returns nothing when the count matches. When there are too many, the message quotes the first
// extra argument.
std::optional<UsageError> expect_positionals(const std::string &sub, const Parsed &parsed, std::size_t count,
                                             const char *what) {
    if (parsed.positionals.size() == count)
        return std::nullopt;
    if (parsed.positionals.size() < count)
        return UsageError{sub, std::string("missing ") + what + " (usage: deskwand " + sub + " " + what + ")"};
    return UsageError{sub, "unexpected argument " + shown(parsed.positionals[count]) + " (usage: deskwand " + sub +
                               " " + what + ")"};
}

// Hex is allowed and negatives are not; zero is rejected. The upper bound is intptr_t's maximum,
// so on a 32-bit build anything above 0x7FFFFFFF is refused.
std::variant<std::intptr_t, UsageError> parse_hwnd(const std::string &sub, const std::u32string &text) {
    std::optional<long long> value = parse_integer(text, true, false);
    if (!value || *value <= 0 ||
        static_cast<unsigned long long>(*value) >
            static_cast<unsigned long long>(std::numeric_limits<std::intptr_t>::max()))
        return UsageError{sub, "HWND must be a window handle in decimal or 0x hexadecimal, not " + shown(text)};
    return static_cast<std::intptr_t>(*value);
}

}  // namespace

std::string help_text(const std::string &topic) {
    if (topic == "windows")
        return windows_help;
    if (topic == "at")
        return at_help;
    if (topic == "snippet")
        return snippet_help;
    if (topic == "highlight")
        return highlight_help;
    if (topic == "elements")
        return elements_help;
    if (topic == "release-keys")
        return release_keys_help;
    return general_help;
}

// args holds the subcommand first, then its arguments. The steps run in order: pick the command
// and its option table, split, answer help, apply options, then check positionals. The first error
// found is returned.
std::variant<Command, UsageError> parse_command_line(const std::vector<std::u32string> &args) {
    Command command;
    if (args.empty())
        return UsageError{"", "missing command: windows, at, snippet or highlight (see deskwand --help)"};
    // Top-level help is recognised only as the first argument; "deskwand --help windows" gives the
    // general text with an empty topic.
    if (args[0] == U"-h" || args[0] == U"--help") {
        command.action = Action::help;
        return command;
    }
    const std::u32string &first = args[0];
    // A non-ASCII subcommand becomes an empty name, which matches no command, while the error
    // still shows the text as typed.
    const std::string sub = is_ascii(first) ? narrow(first) : std::string();
    std::vector<OptionSpec> specs;
    if (sub == "windows") {
        command.action = Action::windows;
        specs = {{"--all", false}, {"--title", true}, {"--title-re", true}, {"--class", true},
                 {"--pid", true},  {"--tree", false}, {"--json", false}};
    } else if (sub == "at") {
        command.action = Action::at;
        specs = {{"--json", false}, {"--follow", false}, {"--element", false}};
    } else if (sub == "snippet") {
        command.action = Action::snippet;
        specs = {{"--at", false}};
    } else if (sub == "highlight") {
        command.action = Action::highlight;
        specs = {{"--seconds", true}};
    } else if (sub == "elements") {
        command.action = Action::elements;
        specs = {{"--depth", true}, {"--json", false}};
    } else if (sub == "release-keys") {
        // release-keys has an empty option table, so any option but -h/--help is unknown for it.
        command.action = Action::release_keys;
    } else {
        return UsageError{"",
                          "unknown command " + shown(first) +
                              ": use windows, at, snippet, highlight, elements or release-keys (see deskwand --help)"};
    }

    // Splitting comes before the help check, so a malformed option is reported even when --help is
    // also given.
    auto split_result = split(sub, args, specs);
    if (auto *error = std::get_if<UsageError>(&split_result))
        return *error;
    const Parsed &parsed = std::get<Parsed>(split_result);
    // Help returns before the positional checks, so "at --help" works without X and Y.
    if (parsed.help) {
        command.action = Action::help;
        command.topic = sub;
        return command;
    }

    // A value-taking option always has a value here, because split returns an error otherwise; so
    // dereferencing value is sound.
    for (const auto &[name, value] : parsed.options) {
        if (name == "--all") {
            command.all = true;
        } else if (name == "--tree") {
            command.tree = true;
        } else if (name == "--json") {
            command.json = true;
        } else if (name == "--follow") {
            command.follow = true;
        } else if (name == "--at") {
            command.at_point = true;
        } else if (name == "--element") {
            command.element = true;
        } else if (name == "--depth") {
            std::optional<long long> depth = parse_integer(*value, false, false);
            // Negatives are excluded by the parse, and depth is capped at 1,000,000 levels.
            if (!depth || *depth > 1000000)
                return UsageError{sub,
                                  "--depth needs a number of levels (a whole number from 0), not " + shown(*value)};
            command.depth = *depth;
        } else if (name == "--title") {
            command.title = *value;
        } else if (name == "--title-re") {
            command.title_re = *value;
        } else if (name == "--class") {
            command.class_name = *value;
        } else if (name == "--pid") {
            std::optional<long long> pid = parse_integer(*value, false, false);
            // Any value in the unsigned 32-bit range is accepted, including 0.
            if (!pid || *pid > 0xFFFFFFFFLL)
                return UsageError{sub, "--pid needs a process id (a whole number from 0), not " + shown(*value)};
            command.process_id = *pid;
        } else if (name == "--seconds") {
            std::optional<double> seconds = parse_seconds(*value);
            // "-1" passes parse_seconds' filter but fails here, because the range is above 0 and
            // up to the limit.
            if (!seconds || *seconds <= 0 || *seconds > highlight_seconds_max)
                return UsageError{sub,
                                  "--seconds needs a number of seconds above 0 and at most 3600, not " + shown(*value)};
            command.seconds = *seconds;
        }
    }

    // With a count of 0 an error can only mean extra arguments, so the custom message always
    // quotes positionals[0].
    if (command.action == Action::windows) {
        if (auto error = expect_positionals(sub, parsed, 0, "[OPTIONS]"))
            return UsageError{sub, "unexpected argument " + shown(parsed.positionals[0]) +
                                       " (windows takes options only; see deskwand windows --help)"};
    } else if (command.action == Action::at || command.at_point) {
        // With --follow the point comes from the cursor; X and Y may still be given.
        if (!(command.follow && parsed.positionals.empty())) {
            // --at exists only for snippet, so this branch serves "at" and "snippet --at". With
            // --follow and no positionals it is skipped; X and Y given alongside --follow are
            // still checked.
            if (auto error = expect_positionals(sub, parsed, 2, command.at_point ? "--at X Y" : "X Y"))
                return *error;
            // The range is symmetric, -INT_MAX to INT_MAX, so INT_MIN itself is rejected; the
            // values are stored as long.
            const long limit = std::numeric_limits<int>::max();
            for (int axis = 0; axis < 2; ++axis) {
                std::optional<long long> value =
                    parse_integer(parsed.positionals[static_cast<std::size_t>(axis)], false, true);
                if (!value || *value > limit || *value < -limit)
                    return UsageError{sub, std::string(axis == 0 ? "X" : "Y") +
                                               " must be a whole number of screen pixels, not " +
                                               shown(parsed.positionals[static_cast<std::size_t>(axis)])};
                (axis == 0 ? command.x : command.y) = static_cast<long>(*value);
            }
        }
    } else {
        // What remains (snippet without --at, highlight, elements, release-keys) takes exactly one
        // HWND.
        if (auto error = expect_positionals(sub, parsed, 1, "HWND"))
            return *error;
        auto hwnd = parse_hwnd(sub, parsed.positionals[0]);
        if (auto *error = std::get_if<UsageError>(&hwnd))
            return *error;
        command.hwnd = std::get<std::intptr_t>(hwnd);
    }
    return command;
}

}  // namespace deskwand::spy
