// Window spy output: escaping of window texts, one-line and JSON forms of a window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace deskwand::spy {

// A window as the spy shows it. Texts are code points (lone surrogates included) so that
// whatever a title holds can be shown escaped rather than lost in a conversion.
struct WindowRecord {
    std::intptr_t handle = 0;
    std::u32string title;
    std::u32string class_name;
    long long process_id = 0;
    std::array<long long, 4> rect{};  // left, top, right, bottom
    std::vector<WindowRecord> children;
};

// UTF-8 of code points; surrogates and values beyond U+10FFFF become U+FFFD (callers escape
// them first, so this only guards the output against invalid UTF-8).
std::string utf8(const std::u32string &text);

// Whether a code point is shown escaped: C0 and C1 controls, DEL, the line and paragraph
// separators, lone surrogates, and the invisible format characters that reorder or hide
// text in a terminal (bidirectional controls, zero-width characters, the byte-order mark).
bool needs_escape(char32_t c);

// The text as the inside of a double-quoted Python string literal: backslash, the double
// quote and every character of needs_escape() escaped (\n, \r, \t, \xNN, \uXXXX), the rest
// as UTF-8. Evaluating '"' + python_escaped(t) + '"' gives t back exactly.
std::string python_escaped(const std::u32string &text);
std::string python_literal(const std::u32string &text);  // with the quotes

// The text as a JSON string (with the quotes), non-ASCII kept as UTF-8, the characters of
// needs_escape() and the JSON specials escaped.
std::string json_string(const std::u32string &text);

// "0x00010002 (65538)": hexadecimal, at least eight digits, then decimal.
std::string handle_text(std::intptr_t handle);

// One line (no line break) for a window, indented by two spaces per depth:
// 0x00010002 (65538)  "title"  class "Notepad"  pid 1234  rect (100, 100, 900, 700)
std::string window_line(const WindowRecord &window, int depth);

// The window's lines: itself, then (when `tree`) every descendant indented under its parent.
std::string window_lines(const WindowRecord &window, bool tree, int depth = 0);

// A JSON object with handle, handle_hex, title, class_name, process_id and rect, and with
// `children` (nested objects) when `tree`.
std::string window_json(const WindowRecord &window, bool tree);

}  // namespace deskwand::spy
