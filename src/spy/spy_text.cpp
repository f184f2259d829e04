// Window spy output: escaping of window texts, one-line and JSON forms of a window.
#include "spy/spy_text.hpp"

#include <cstdio>

namespace deskwand::spy {

namespace {

// One byte below 0x80, two below 0x800, three below 0x10000, four above that: U+00E9 becomes 0xC3
// 0xA9, from 0xC0|(0xE9>>6) and 0x80|(0xE9&0x3F).
void append_utf8(std::string &out, char32_t c) {
    // Surrogates and values above U+10FFFF would encode to invalid UTF-8, so they are replaced by
    // U+FFFD before encoding.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string hex_escape(const char *prefix, unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s%0*x", prefix, digits, value);
    return buffer;
}

std::string rect_text(const std::array<long long, 4> &r) {
    return "(" + std::to_string(r[0]) + ", " + std::to_string(r[1]) + ", " + std::to_string(r[2]) + ", " +
           std::to_string(r[3]) + ")";
}

}  // namespace

std::string utf8(const std::u32string &text) {
    std::string out;
    // The reserve covers the ASCII case exactly; longer characters grow the string as needed.
    out.reserve(text.size());
    for (char32_t c : text)
        append_utf8(out, c);
    return out;
}

bool needs_escape(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF || c == 0x061C || c == 0xAD;
}

std::string python_escaped(const std::u32string &text) {
    std::string out;
    for (char32_t c : text) {
        // The named escapes are handled before needs_escape, so a newline becomes \n rather than
        // \x0a.
        switch (c) {
        case U'\\': out += "\\\\"; continue;
        case U'"': out += "\\\""; continue;
        case U'\n': out += "\\n"; continue;
        case U'\r': out += "\\r"; continue;
        case U'\t': out += "\\t"; continue;
        default: break;
        }
        if (!needs_escape(c))
            append_utf8(out, c);
        else if (c < 0x100)
            out += hex_escape("\\x", static_cast<unsigned>(c), 2);
        else
            out += hex_escape("\\u", static_cast<unsigned>(c), 4);
    }
    return out;
}

std::string python_literal(const std::u32string &text) { return "\"" + python_escaped(text) + "\""; }

std::string json_string(const std::u32string &text) {
    std::string out = "\"";
    for (char32_t c : text) {
        switch (c) {
        case U'\\': out += "\\\\"; continue;
        case U'"': out += "\\\""; continue;
        case U'\n': out += "\\n"; continue;
        case U'\r': out += "\\r"; continue;
        case U'\t': out += "\\t"; continue;
        case U'\b': out += "\\b"; continue;
        case U'\f': out += "\\f"; continue;
        default: break;
        }
        if (needs_escape(c))
            out += hex_escape("\\u", static_cast<unsigned>(c), 4);
        else
            append_utf8(out, c);
    }
    return out + "\"";
}

std::string handle_text(std::intptr_t handle) {
    char buffer[64];
    // The hexadecimal part goes through an unsigned cast while the decimal part keeps the sign, so
    // -1 shows as 0xFFFFFFFFFFFFFFFF (-1).
    std::snprintf(buffer, sizeof buffer, "0x%08llX (%lld)", static_cast<unsigned long long>(handle),
                  static_cast<long long>(handle));
    return buffer;
}

std::string window_line(const WindowRecord &window, int depth) {
    return std::string(static_cast<std::size_t>(depth) * 2, ' ') + handle_text(window.handle) + "  " +
           python_literal(window.title) + "  class " + python_literal(window.class_name) + "  pid " +
           std::to_string(window.process_id) + "  rect " + rect_text(window.rect);
}

std::string window_lines(const WindowRecord &window, bool tree, int depth) {
    std::string out = window_line(window, depth) + "\n";
    // Children are printed recursively in vector order, each one level deeper than its parent.
    if (tree)
        for (const WindowRecord &child : window.children)
            out += window_lines(child, true, depth + 1);
    return out;
}

std::string window_json(const WindowRecord &window, bool tree) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%08llX", static_cast<unsigned long long>(window.handle));
    std::string out = "{\"handle\": " + std::to_string(static_cast<long long>(window.handle)) + ", \"handle_hex\": \"" +
                      hex + "\", \"title\": " + json_string(window.title) +
                      ", \"class_name\": " + json_string(window.class_name) +
                      ", \"process_id\": " + std::to_string(window.process_id) + ", \"rect\": [" +
                      std::to_string(window.rect[0]) + ", " + std::to_string(window.rect[1]) + ", " +
                      std::to_string(window.rect[2]) + ", " + std::to_string(window.rect[3]) + "]";
    // Without `tree` there is no "children" key at all; with it, children are nested objects
    // separated by ", ".
    if (tree) {
        out += ", \"children\": [";
        for (std::size_t i = 0; i < window.children.size(); ++i)
            out += (i ? ", " : "") + window_json(window.children[i], true);
        out += "]";
    }
    return out + "}";
}

}  // namespace deskwand::spy
