// The names of the window messages the module sends, for error texts that say what was sent.
#pragma once

#include <array>
#include <string>
#include <utility>

#include "platform/win_constants.hpp"

namespace deskwand::platform {

// "WM_CHAR" for a message the module sends, "message 0x0401" for any other.
inline std::string message_name(unsigned msg) {
    static constexpr std::array<std::pair<unsigned, const char *>, 20> names{{
        {WM_NULL, "WM_NULL"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSKEYUP, "WM_SYSKEYUP"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
        {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
        {WM_RBUTTONUP, "WM_RBUTTONUP"},
        {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"},
        {WM_MBUTTONUP, "WM_MBUTTONUP"},
        {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
        {WM_SETTEXT, "WM_SETTEXT"},
        {WM_GETTEXT, "WM_GETTEXT"},
        {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
        {WM_INITMENUPOPUP, "WM_INITMENUPOPUP"},
        {WM_PRINT, "WM_PRINT"},
    }};
    for (const auto &[number, name] : names)
        if (number == msg)
            return name;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex = "message 0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        hex.push_back(digits[(msg >> shift) & 0xF]);
    return hex;
}

}  // namespace deskwand::platform
