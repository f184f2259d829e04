// Windows message, flag and style numbers, and MAKELONG, shared by every layer.
#pragma once

#include <cstdint>

namespace deskwand::platform {

// Window message numbers as Windows defines them; SC_KEYMENU is not a message but a WM_SYSCOMMAND
// command value, carried in the message's wParam.
inline constexpr unsigned WM_NULL = 0x0000;
inline constexpr unsigned WM_SETTEXT = 0x000C;
inline constexpr unsigned WM_GETTEXT = 0x000D;
inline constexpr unsigned WM_GETTEXTLENGTH = 0x000E;
inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_KEYUP = 0x0101;
inline constexpr unsigned WM_CHAR = 0x0102;
inline constexpr unsigned WM_SYSKEYDOWN = 0x0104;
inline constexpr unsigned WM_SYSKEYUP = 0x0105;
inline constexpr unsigned WM_SYSCHAR = 0x0106;
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned WM_SYSCOMMAND = 0x0112;
inline constexpr unsigned WM_INITMENUPOPUP = 0x0117;
inline constexpr unsigned WM_MOUSEMOVE = 0x0200;
inline constexpr unsigned SC_KEYMENU = 0xF100;

// Menu item state flags, combinable with bitwise OR; MF_GRAYED and MF_DISABLED are separate bits,
// so an item can carry either or both.
inline constexpr unsigned MF_GRAYED = 0x0001;
inline constexpr unsigned MF_DISABLED = 0x0002;
inline constexpr unsigned MF_CHECKED = 0x0008;
inline constexpr unsigned MF_POPUP = 0x0010;
inline constexpr unsigned MF_SEPARATOR = 0x0800;
// Mouse button, wheel and print messages, continuing the WM_ numbers above.
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
inline constexpr unsigned WM_RBUTTONDOWN = 0x0204;
inline constexpr unsigned WM_RBUTTONUP = 0x0205;
inline constexpr unsigned WM_MBUTTONDOWN = 0x0207;
inline constexpr unsigned WM_MBUTTONUP = 0x0208;
inline constexpr unsigned WM_MOUSEWHEEL = 0x020A;
inline constexpr unsigned WM_PRINT = 0x0317;
inline constexpr unsigned WM_APP = 0x8000;

// Button-state bits of a mouse message's wParam, each an independent bit so several buttons can be
// reported at once.
inline constexpr unsigned MK_LBUTTON = 0x0001;
inline constexpr unsigned MK_RBUTTON = 0x0002;
inline constexpr unsigned MK_MBUTTON = 0x0010;

// Flags of a synthesized mouse event; movement, each button transition and the wheel are separate
// bits, and MOUSEEVENTF_ABSOLUTE switches the coordinates from relative motion to absolute.
inline constexpr unsigned MOUSEEVENTF_MOVE = 0x0001;
inline constexpr unsigned MOUSEEVENTF_LEFTDOWN = 0x0002;
inline constexpr unsigned MOUSEEVENTF_LEFTUP = 0x0004;
inline constexpr unsigned MOUSEEVENTF_RIGHTDOWN = 0x0008;
inline constexpr unsigned MOUSEEVENTF_RIGHTUP = 0x0010;
inline constexpr unsigned MOUSEEVENTF_MIDDLEDOWN = 0x0020;
inline constexpr unsigned MOUSEEVENTF_MIDDLEUP = 0x0040;
inline constexpr unsigned MOUSEEVENTF_XDOWN = 0x0080;
inline constexpr unsigned MOUSEEVENTF_XUP = 0x0100;
inline constexpr unsigned MOUSEEVENTF_WHEEL = 0x0800;
inline constexpr unsigned MOUSEEVENTF_ABSOLUTE = 0x8000;

// Key events with this bit clear are key presses; setting it makes the event a release.
inline constexpr unsigned KEYEVENTF_KEYUP = 0x0002;

// Show commands, a plain enumeration from 0 to 11 rather than bit flags, so they cannot be
// combined.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;
inline constexpr int SW_FORCEMINIMIZE = 11;

// Insert-after values for window positioning are handle-sized, hence intptr_t; the two negative
// values do not fit an unsigned type.
inline constexpr std::intptr_t HWND_TOP = 0;
inline constexpr std::intptr_t HWND_BOTTOM = 1;
inline constexpr std::intptr_t HWND_TOPMOST = -1;
inline constexpr std::intptr_t HWND_NOTOPMOST = -2;
// Positioning flags, OR-ed together; SWP_NOSIZE and SWP_NOMOVE make the call ignore the size or
// position arguments.
inline constexpr unsigned SWP_NOSIZE = 0x0001;
inline constexpr unsigned SWP_NOMOVE = 0x0002;
inline constexpr unsigned SWP_NOZORDER = 0x0004;
inline constexpr unsigned SWP_NOACTIVATE = 0x0010;
inline constexpr unsigned SWP_SHOWWINDOW = 0x0040;
inline constexpr unsigned SWP_HIDEWINDOW = 0x0080;
inline constexpr unsigned SWP_ASYNCWINDOWPOS = 0x4000;

// Window long indices are negative offsets, which is why they are int and not unsigned.
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
// Style bits are long to match the LONG that window long reads return; WS_CHILD is the highest
// style bit defined here, so every one of them fits a signed 32-bit value.
inline constexpr long WS_MAXIMIZE = 0x01000000;
inline constexpr long WS_VISIBLE = 0x10000000;
inline constexpr long WS_MINIMIZE = 0x20000000;
inline constexpr long WS_CHILD = 0x40000000;
// Extended style bits, read through GWL_EXSTYLE rather than GWL_STYLE.
inline constexpr long WS_EX_TOPMOST = 0x00000008;
inline constexpr long WS_EX_TRANSPARENT = 0x00000020;
inline constexpr long WS_EX_LAYERED = 0x00080000;

// System metric indices; the primary-screen size is separate from the virtual-screen rectangle
// below.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
// The virtual screen spans all monitors, and its origin metrics can be negative when a monitor
// sits left of or above the primary one.
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
inline constexpr int SM_CMONITORS = 80;

// Send-message timeout flags, combinable; SMTO_NORMAL is zero, so it only names the absence of the
// others.
inline constexpr unsigned SMTO_NORMAL = 0x0000;
inline constexpr unsigned SMTO_BLOCK = 0x0001;
inline constexpr unsigned SMTO_ABORTIFHUNG = 0x0002;
// Child-window lookup skip flags; CWP_ALL is zero and skips nothing.
inline constexpr unsigned CWP_ALL = 0x0000;
inline constexpr unsigned CWP_SKIPINVISIBLE = 0x0001;
inline constexpr unsigned CWP_SKIPDISABLED = 0x0002;
inline constexpr unsigned CWP_SKIPTRANSPARENT = 0x0004;

// Clipboard format of UTF-16 text and the global-memory allocation flag; GMEM_FIXED is zero, so it
// adds no bit when OR-ed.
inline constexpr unsigned CF_UNICODETEXT = 13;
inline constexpr unsigned GMEM_FIXED = 0x0000;
// Window-print flags, combinable bits.
inline constexpr unsigned PW_CLIENTONLY = 0x1;
inline constexpr unsigned PW_RENDERFULLCONTENT = 0x2;

// Published in win32con beside the numbers above: the second Windows names of two show
// commands, and the movable-memory flag.
inline constexpr int SW_NORMAL = SW_SHOWNORMAL;
// Each alias is defined from its primary constant, so the two names cannot hold different values.
inline constexpr int SW_MAXIMIZE = SW_SHOWMAXIMIZED;
inline constexpr unsigned GMEM_MOVEABLE = 0x0002;

// A constant under its Windows name, for the tables that publish constants by name (the
// win32con module, the module's own globals). Built with DESKWAND_NAMED_CONSTANT, which
// spells the name once, so a published name cannot drift from its value.
struct NamedConstant {
    // Set by DESKWAND_NAMED_CONSTANT to a string literal, so it has static storage and needs no
    // freeing.
    const char *name;
    // int64 is wide enough for every constant above, both the unsigned values up to 0xF100 and the
    // negative ones such as HWND_TOPMOST.
    std::int64_t value;
};

// The # turns NAME into its text, and the value is looked up as ::deskwand::platform::NAME, so
// NAME must be the bare name of a constant in this namespace.
#define DESKWAND_NAMED_CONSTANT(NAME)                                                                                  \
    ::deskwand::platform::NamedConstant { #NAME, static_cast<std::int64_t>(::deskwand::platform::NAME) }

// MAKELONG as the host's win32api returns it on Windows: the DWORD packing of two 16-bit
// values, read back as a signed 32-bit LONG.
constexpr std::int32_t makelong(std::int64_t low, std::int64_t high) {
    // Each half is masked to 16 bits first, so out-of-range input wraps; for example low -1
    // becomes 0xFFFF, and makelong(-1, 0) returns 65535.
    auto packed = static_cast<std::uint32_t>((static_cast<std::uint64_t>(low) & 0xFFFFu) |
                                             ((static_cast<std::uint64_t>(high) & 0xFFFFu) << 16));
    // A set top bit makes the result negative: makelong(0x10, 0x8000) packs 0x80000010 and returns
    // -2147483632.
    return static_cast<std::int32_t>(packed);
}

}  // namespace deskwand::platform
