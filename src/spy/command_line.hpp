// Window spy command line: what the user asked for, or what was wrong with the request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace deskwand::spy {

enum class Action { help, windows, at, snippet, highlight, elements, release_keys };

struct Command {
    Action action = Action::help;
    std::string topic;  // the subcommand whose help was asked for ("" for the general help)
    // windows
    bool all = false;
    bool tree = false;
    std::optional<std::u32string> title;
    std::optional<std::u32string> title_re;
    std::optional<std::u32string> class_name;
    std::optional<long long> process_id;
    // windows, at
    bool json = false;
    // at
    long x = 0;
    long y = 0;
    bool follow = false;
    bool element = false;  // at: the element under the point and its chain too
    // elements
    std::optional<long long> depth;
    // snippet, highlight
    std::intptr_t hwnd = 0;
    // snippet: the element under the point (X, Y) instead of a window
    bool at_point = false;
    // highlight
    double seconds = 2.0;
};

// A request the command cannot run; `message` is one line without the program prefix.
struct UsageError {
    std::string subcommand;  // "" when the subcommand itself is missing or unknown
    std::string message;
};

inline constexpr double highlight_seconds_max = 3600.0;

// The arguments after the program name, as code points (a console can pass any text).
std::variant<Command, UsageError> parse_command_line(const std::vector<std::u32string> &args);

// The help text for a subcommand, or the general help for "".
std::string help_text(const std::string &topic);

}  // namespace deskwand::spy
