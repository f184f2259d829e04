// The spy command's shared pieces: exit codes, output, and windows read through the module's own functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nanobind/nanobind.h>

#include "spy/command_line.hpp"
#include "spy/snippet_choice.hpp"
#include "spy/spy_text.hpp"

namespace deskwand::spy {

namespace nb = nanobind;

inline constexpr int exit_done = 0;
inline constexpr int exit_nothing = 1;
inline constexpr int exit_usage = 2;
inline constexpr int max_parent_steps = 256;  // guards a parent walk against a cycle of a broken desktop

// A host str as code points, and the other way round.
std::u32string text_of(nb::handle value);
// Writes UTF-8 to sys.stdout, whatever the stream's own encoding.
void out(const std::string &text);
// One line on stderr, "deskwand <subcommand>: <message>"; returns `code`.
int fail(const std::string &subcommand, const std::string &message, int code);

// Whether the error is deskwand.error 1400: the window does not exist (any more).
bool is_gone(nb::python_error &e);
nb::object win32(std::intptr_t handle);
// The window as the spy shows it; none when it closed while being read.
std::optional<WindowRecord> record_of(nb::handle win);

// The top-level window first, the deepest child under the point last.
using Chain = std::vector<WindowRecord>;
// What is under a screen point, as a mouse click finds it; none when no window is there.
std::optional<Chain> window_at(long x, long y);
std::string chain_lines(const Chain &chain);
std::string chain_json(const Chain &chain, long x, long y);
std::string point_text(long x, long y);
std::string json_text(nb::handle value);

// The lookup of a window, or the exit code of the reason there is none (already reported).
std::variant<Snippet, int> window_snippet(std::intptr_t hwnd);

// The element commands (spy_elements.cpp): `elements HWND`, the element part of `at X Y
// --element` (after the window chain), `snippet --at X Y`.
int run_elements(const Command &c);
int run_at_element(const Command &c, const Chain &chain);
int run_element_snippet(const Command &c);

}  // namespace deskwand::spy
