// What every WinApi backend must do the way Windows does it, run against each backend built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"
#include "platform/virtual_keys.hpp"
#include "platform/win_constants.hpp"

// Found by argument-dependent lookup, so they live beside Rect.
namespace deskwand::platform {
// Compares all four edges, so EXPECT_EQ can check a reported rectangle against the frame in one
// step.
inline bool operator==(const Rect &a, const Rect &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Lets gtest print a mismatched rectangle as its edges, e.g. "(120, 90, 520, 390)" for the frame,
// rather than as raw bytes.
inline std::ostream &operator<<(std::ostream &out, const Rect &r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace deskwand::platform

namespace contract {
namespace {

namespace w = deskwand::platform;
using namespace std::chrono_literals;

// The tests post it with distinctive wParam and lParam values and then look for it among the
// messages the harness recorded.
constexpr unsigned WM_APP_PROBE = w::WM_APP + 7;  // a message no control acts on

// GetAsyncKeyState sets the top bit of its 16-bit result while the key is down. The cast to
// unsigned short keeps the mask from depending on the sign of short: 0x8000 (-32768 as a short)
// counts as down, while 1 (low bit only) does not.
bool key_is_down(short state) { return (static_cast<unsigned short>(state) & 0x8000u) != 0; }

// The signed 16-bit halves of a message parameter, as GET_X_LPARAM / GET_Y_LPARAM and
// GET_WHEEL_DELTA_WPARAM read them.
int low_word(std::uint64_t value) { return static_cast<std::int16_t>(value & 0xFFFFu); }
// The shift and mask pick out bits 16 to 31, and the int16_t cast restores the sign. For packed(0,
// -120), the high word is 0xFF88, which reads back as -120.
int high_word(std::uint64_t value) { return static_cast<std::int16_t>((value >> 16) & 0xFFFFu); }

// Message parameters as the module builds them: MAKELONG's signed 32-bit result widened.
LParam packed(int low, int high) { return static_cast<LParam>(w::makelong(low, high)); }

std::string printable(const std::u16string &text) {
    std::string out;
    for (char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F) {
            out += static_cast<char>(unit);
        } else {
            char code[12];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(unit));
            out += code;
        }
    }
    return out;
}

// Each TEST_P runs once per backend factory. Every run gets its own harness, made in SetUp and
// dropped in TearDown.
class Contract : public ::testing::TestWithParam<HarnessFactory> {
protected:
    void SetUp() override { harness = GetParam().make(); }
    void TearDown() override { harness.reset(); }

    // Every call under test goes through the backend that the harness exposes.
    WinApi &api() { return harness->api(); }
    // Opens a top-level window at `frame`, with an edit control and a button as its children.
    TestWindows open() { return harness->create_windows(frame); }

    // Reads text with WM_GETTEXT into a 256-unit buffer. The answer is the number of units copied,
    // without the terminator, so "hello" gives 5.
    std::u16string window_text(Handle hwnd) {
        char16_t buffer[256] = {};
        auto copied = api().SendMessageW(hwnd, w::WM_GETTEXT, 256, reinterpret_cast<LParam>(buffer));
        EXPECT_GE(copied, 0);
        EXPECT_LT(copied, 256);
        // The clamp keeps the string within the buffer even when the answer has already failed the
        // checks above.
        return std::u16string(buffer, static_cast<std::size_t>(std::clamp<LParam>(copied, 0, 255)));
    }

    // Writes text the way a clipboard writer must: open, empty, allocate and fill a global block,
    // hand it over, close. Emptying first makes this process the owner, which SetClipboardData
    // needs.
    void put_on_clipboard(const std::u16string &text) {
        ASSERT_TRUE(api().OpenClipboard(0)) << "last error " << api().last_error();
        EXPECT_TRUE(api().EmptyClipboard());
        // The terminator is counted as well: "abc" takes 4 units, which is 8 bytes.
        const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
        Handle memory = api().GlobalAlloc(w::GMEM_FIXED, bytes);
        ASSERT_NE(memory, 0);
        // The block may be rounded up, so only a lower bound is checked.
        EXPECT_GE(api().GlobalSize(memory), bytes);
        void *address = api().GlobalLock(memory);
        ASSERT_NE(address, nullptr);
        std::memcpy(address, text.c_str(), bytes);
        api().GlobalUnlock(memory);
        // On success, SetClipboardData returns the handle it was given, and from then on the
        // system holds the block, so it is not freed here.
        EXPECT_EQ(api().SetClipboardData(w::CF_UNICODETEXT, memory), memory);
        EXPECT_TRUE(api().CloseClipboard());
    }

    // Puts "kept" on the clipboard, then has the harness hold the clipboard open elsewhere, either
    // with an owner window or with none. The test then checks that opening is refused with
    // ERROR_ACCESS_DENIED, that the content survives, and that the clipboard opens again once it
    // is released.
    void expect_clipboard_refused_while_held(bool with_owner_window) {
        put_on_clipboard(u"kept");
        harness->hold_clipboard(with_owner_window);
        const bool opened = api().OpenClipboard(0);
        // Read straight away, before any further call can change the thread's last error.
        const unsigned long error = api().last_error();
        // If the backend let the open through, it is closed again, so the release and the later
        // checks are not blocked.
        if (opened)
            api().CloseClipboard();
        harness->release_clipboard();
        EXPECT_FALSE(opened);
        EXPECT_EQ(error, w::winerror::access_denied);
        EXPECT_EQ(printable(harness->clipboard_text().value_or(u"<none>")), "kept");
        ASSERT_TRUE(api().OpenClipboard(0)) << "free again once released";
        EXPECT_TRUE(api().CloseClipboard());
    }

    // Captures the whole window the way the module does and checks the centre of its client
    // area (clear of the edit control and button at its top-left) has the painted colour.
    void expect_capture_shows(Handle hwnd, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        // The probe is measured in window-relative pixels: the client origin's offset from the
        // window's top-left, plus half of what lies to its right and below. With the frame
        // 120..520 and a client origin at x 128, probe_x = 8 + 392/2 = 204.
        Rect rect;
        ASSERT_TRUE(api().GetWindowRect(hwnd, rect));
        const int width = static_cast<int>(rect.right - rect.left), height = static_cast<int>(rect.bottom - rect.top);
        const Point origin = harness->client_origin(hwnd);
        const long probe_x = origin.x - rect.left + (rect.right - origin.x) / 2;
        const long probe_y = origin.y - rect.top + (rect.bottom - origin.y) / 2;

        Handle window_dc = api().GetWindowDC(hwnd);
        ASSERT_NE(window_dc, 0);
        // The memory DC and the bitmap are both made compatible with the window's DC, and the
        // bitmap has the whole window's size, so PrintWindow with flags 0 (the whole window, not
        // only the client area) fills it exactly.
        Handle memory_dc = api().CreateCompatibleDC(window_dc);
        ASSERT_NE(memory_dc, 0);
        Handle bitmap = api().CreateCompatibleBitmap(window_dc, width, height);
        ASSERT_NE(bitmap, 0);
        Handle previous = api().SelectObject(memory_dc, bitmap);
        EXPECT_NE(previous, 0);
        EXPECT_TRUE(api().PrintWindow(hwnd, memory_dc, 0));

        w::BitmapInfo info;
        EXPECT_TRUE(api().GetBitmapInfo(bitmap, info));
        // With 32 bits per pixel and width_bytes equal to width*4, the rows have no padding, so
        // the offset formula below holds.
        EXPECT_EQ(info.width, width);
        EXPECT_EQ(info.height, height);
        EXPECT_EQ(info.bits_pixel, 32);
        EXPECT_EQ(info.width_bytes, width * 4);
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(width) * height * 4);
        EXPECT_EQ(api().GetBitmapBits(bitmap, static_cast<long>(bits.size()), bits.data()),
                  static_cast<long>(bits.size()));
        // Pixels are stored as blue, green, red, then an unused byte. With width 400 and probe
        // (204, 150), the offset is (150*400+204)*4 = 240816.
        const std::size_t at = (static_cast<std::size_t>(probe_y) * width + probe_x) * 4;
        EXPECT_EQ(bits[at + 0], blue);
        EXPECT_EQ(bits[at + 1], green);
        EXPECT_EQ(bits[at + 2], red);

        // The bitmap has to be selected out of the DC before it can be deleted. Putting back the
        // previous object returns the bitmap itself.
        EXPECT_EQ(api().SelectObject(memory_dc, previous), bitmap);
        EXPECT_TRUE(api().DeleteObject(bitmap));
        EXPECT_TRUE(api().DeleteDC(memory_dc));
        // ReleaseDC returns 1 when it has released the DC.
        EXPECT_EQ(api().ReleaseDC(hwnd, window_dc), 1);
    }

    std::unique_ptr<Harness> harness;
    // The window is 400 by 300 pixels, with its top-left corner at (120, 90) on the screen.
    const Rect frame{120, 90, 520, 390};
};

// The harness lists the monitors with the primary one first. The virtual screen is the bounding
// box of all of them: a single 1920x1080 monitor at (0,0) gives virtual origin (0,0), size
// 1920x1080 and a count of 1.
TEST_P(Contract, ScreenMetricsDescribePrimaryAndVirtualScreen) {
    auto monitors = harness->monitors();
    ASSERT_FALSE(monitors.empty());
    const Rect &primary = monitors.front();
    Rect all = primary;
    for (const Rect &m : monitors) {
        all.left = std::min(all.left, m.left);
        all.top = std::min(all.top, m.top);
        all.right = std::max(all.right, m.right);
        all.bottom = std::max(all.bottom, m.bottom);
    }
    // Made DPI-aware first, so the metrics come back in physical pixels, as the harness's monitor
    // rectangles are.
    EXPECT_TRUE(api().SetProcessDPIAware());
    EXPECT_EQ(api().GetSystemMetrics(w::SM_CXSCREEN), primary.right - primary.left);
    EXPECT_EQ(api().GetSystemMetrics(w::SM_CYSCREEN), primary.bottom - primary.top);
    EXPECT_EQ(api().GetSystemMetrics(w::SM_XVIRTUALSCREEN), all.left);
    EXPECT_EQ(api().GetSystemMetrics(w::SM_YVIRTUALSCREEN), all.top);
    EXPECT_EQ(api().GetSystemMetrics(w::SM_CXVIRTUALSCREEN), all.right - all.left);
    EXPECT_EQ(api().GetSystemMetrics(w::SM_CYVIRTUALSCREEN), all.bottom - all.top);
    EXPECT_EQ(api().GetSystemMetrics(w::SM_CMONITORS), static_cast<int>(monitors.size()));
}

// The window's rectangle is exactly the one it was created with. A top-level window reports parent
// 0.
TEST_P(Contract, CreatedWindowsReportTheirRectangleAndParent) {
    TestWindows windows = open();
    Rect rect;
    ASSERT_TRUE(api().GetWindowRect(windows.top, rect));
    EXPECT_EQ(rect, frame);
    EXPECT_EQ(api().GetParent(windows.edit), windows.top);
    EXPECT_EQ(api().GetParent(windows.button), windows.top);
    EXPECT_EQ(api().GetParent(windows.top), 0);
}

TEST_P(Contract, ScreenToClientSubtractsTheClientOrigin) {
    TestWindows windows = open();
    const Point origin = harness->client_origin(windows.top);
    // The offsets include negative points and points past the 400-pixel width, so the conversion
    // has to be a plain subtraction with no clipping.
    const Point offsets[] = {{0, 0}, {25, 40}, {-30, -12}, {500, -95}};
    for (const Point &offset : offsets) {
        SCOPED_TRACE(testing::Message() << "offset (" << offset.x << ", " << offset.y << ")");
        Point point{origin.x + offset.x, origin.y + offset.y};
        ASSERT_TRUE(api().ScreenToClient(windows.top, point));
        EXPECT_EQ(point.x, offset.x);
        EXPECT_EQ(point.y, offset.y);
    }
}

// Each case names a call and holds a lambda that returns true when the call reported failure in
// its own way: false, 0 or an empty answer.
TEST_P(Contract, CallsOnADestroyedWindowFailWithInvalidWindowHandle) {
    TestWindows windows = open();
    const Handle gone = windows.top;
    harness->destroy_window(gone);
    struct Case {
        const char *call;
        std::function<bool(WinApi &)> fails;
    };
    const Case cases[] = {
        {"GetWindowRect",
         [&](WinApi &a) {
             Rect r;
             return !a.GetWindowRect(gone, r);
         }},
        {"ScreenToClient",
         [&](WinApi &a) {
             Point p{10, 10};
             return !a.ScreenToClient(gone, p);
         }},
        {"SetWindowPos", [&](WinApi &a) { return !a.SetWindowPos(gone, w::HWND_TOPMOST, 0, 0, 0, 0, 3); }},
        {"ShowWindow", [&](WinApi &a) { return !a.ShowWindow(gone, w::SW_SHOWNORMAL); }},
        {"ShowWindowAsync", [&](WinApi &a) { return !a.ShowWindowAsync(gone, w::SW_SHOWNORMAL); }},
        {"GetWindowLongW", [&](WinApi &a) { return a.GetWindowLongW(gone, w::GWL_EXSTYLE) == 0; }},
        {"PostMessageW", [&](WinApi &a) { return !a.PostMessageW(gone, w::WM_KEYDOWN, 65, 0); }},
        {"SendMessageW", [&](WinApi &a) { return a.SendMessageW(gone, w::WM_GETTEXTLENGTH, 0, 0) == 0; }},
        {"GetMenu", [&](WinApi &a) { return a.GetMenu(gone) == 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        // A different failure first, so that each case has to set the error itself.
        EXPECT_FALSE(api().CloseClipboard());
        // This confirms the reset worked before the case runs, so the next check shows the case
        // set invalid_window_handle itself.
        EXPECT_EQ(api().last_error(), w::winerror::clipboard_not_open);
        EXPECT_TRUE(c.fails(api()));
        EXPECT_EQ(api().last_error(), w::winerror::invalid_window_handle);
    }
}

// The failure values only: the codes differ (Windows says ERROR_INVALID_MENU_HANDLE; Wine 8
// leaves 0 for some reads and ERROR_MENU_ITEM_NOT_FOUND for the text), and the callers do not
// rely on them.
TEST_P(Contract, MenuReadsOfAMenuThatDoesNotExistFail) {
    TestWindows windows = open();
    EXPECT_EQ(api().GetMenu(windows.top), 0);  // the test windows have no menu bar
    const Handle no_menu = 0x7654320;
    char16_t text[16];
    // The failure values differ from call to call: -1 for the count, 0xFFFFFFFF for state and ID,
    // 0 for the copied text length and for the submenu.
    EXPECT_EQ(api().GetMenuItemCount(no_menu), -1);
    EXPECT_EQ(api().GetMenuState(no_menu, 0), 0xFFFFFFFFu);
    EXPECT_EQ(api().GetMenuStringW(no_menu, 0, text, 16), 0);
    EXPECT_EQ(api().GetSubMenu(no_menu, 0), 0);
    EXPECT_EQ(api().GetMenuItemID(no_menu, 0), 0xFFFFFFFFu);
}

TEST_P(Contract, ErrorCodesHaveTheSystemsText) {
    struct Case {
        unsigned long code;
        std::u16string text;
    };
    const Case cases[] = {
        {w::winerror::access_denied, u"Access is denied.\r\n"},
        {w::winerror::invalid_parameter, u"The parameter is incorrect.\r\n"},
        {w::winerror::clipboard_not_open, u"Thread does not have a clipboard open.\r\n"},
    };
    // Wine and Windows agree on this one, so every backend gives its text exactly.
    EXPECT_TRUE(api().FormatMessageW(w::winerror::invalid_window_handle) == u"Invalid window handle.\r\n");
    // differs() returns an empty reason when the backend matches Windows on this limit. If it does
    // not, only the shape of each text is checked: longer than the line break, and ending in
    // "\r\n".
    const bool worded_as_windows = harness->differs(Limit::system_message_texts).empty();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        std::u16string text = api().FormatMessageW(c.code);
        if (worded_as_windows)
            EXPECT_TRUE(text == c.text);
        else
            EXPECT_TRUE(text.size() > 2 && text.ends_with(u"\r\n"));
    }
    // A code no message table knows: no text, and the failure being reported keeps its code.
    EXPECT_FALSE(api().CloseClipboard());
    EXPECT_TRUE(api().FormatMessageW(0x2000F00Du).empty());
    // A successful lookup straight after the failed one must not disturb the earlier error either.
    EXPECT_TRUE(api().FormatMessageW(w::winerror::access_denied).size() > 2);
    EXPECT_EQ(api().last_error(), w::winerror::clipboard_not_open);
}

// The units are sent one WM_CHAR at a time, and the text is what the edit control should then
// hold.
struct Typing {
    const char *id;
    std::u16string units;
    std::u16string text;
};

// Each case first empties the edit control, then types the units and compares both the text and
// WM_GETTEXTLENGTH. "a\xD83D\xDE00b" is sent as four messages, must join into U+1F600, and has a
// length of 4 units. In "abc\b", the backspace removes the 'c', leaving "ab" with length 2.
TEST_P(Contract, CharMessagesTypeIntoTheEditControl) {
    TestWindows windows = open();
    const Typing cases[] = {
        {"ascii", u"hello", u"hello"},
        {"non-ascii", u"Gr\u00FC\u00DFe \u4E16\u754C", u"Gr\u00FC\u00DFe \u4E16\u754C"},
        {"surrogate pair",
         u"a\xD83D\xDE00"
         u"b",
         u"a\U0001F600b"},
        {"backspace", u"abc\b", u"ab"},
    };
    for (const Typing &c : cases) {
        SCOPED_TRACE(c.id);
        // The empty string is passed by its address in lParam, as WM_SETTEXT expects.
        const char16_t empty[] = u"";
        api().SendMessageW(windows.edit, w::WM_SETTEXT, 0, reinterpret_cast<LParam>(empty));
        for (char16_t unit : c.units)
            api().SendMessageW(windows.edit, w::WM_CHAR, unit, 0);
        EXPECT_EQ(printable(window_text(windows.edit)), printable(c.text));
        EXPECT_EQ(api().SendMessageW(windows.edit, w::WM_GETTEXTLENGTH, 0, 0), static_cast<LParam>(c.text.size()));
    }
}

TEST_P(Contract, PostedKeyDownsArriveInOrder) {
    TestWindows windows = open();
    EXPECT_TRUE(api().PostMessageW(windows.top, w::WM_KEYDOWN, 162, 0));
    EXPECT_TRUE(api().PostMessageW(windows.top, w::WM_KEYDOWN, 86, 0));
    // Posted messages are handled later, on the window's thread, so the test waits for them before
    // it reads what the window received.
    harness->settle(windows.top);
    auto seen = harness->seen(windows.top, {w::WM_KEYDOWN});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].wparam, 162u);
    EXPECT_EQ(seen[1].wparam, 86u);
    // The lParam must arrive as 0, just as it was posted.
    EXPECT_EQ(seen[0].lparam, 0);
    EXPECT_EQ(seen[1].lparam, 0);
}

// Skipped when the harness reports that this backend's buttons do not behave as Windows buttons
// do. (5, 5) is a client point inside the button, near its top-left corner.
TEST_P(Contract, ButtonDownAndUpClickTheButton) {
    if (auto why = harness->differs(Limit::button_controls); !why.empty())
        GTEST_SKIP() << why;
    TestWindows windows = open();
    ASSERT_EQ(harness->button_clicks(windows), 0);
    api().SendMessageW(windows.button, w::WM_LBUTTONDOWN, w::MK_LBUTTON, packed(5, 5));
    EXPECT_EQ(harness->button_clicks(windows), 0) << "a press alone must not click";
    // The release carries no button flag, since no button is held any more. It completes exactly
    // one click.
    api().SendMessageW(windows.button, w::WM_LBUTTONUP, 0, packed(5, 5));
    EXPECT_EQ(harness->button_clicks(windows), 1);
}

// Real injected input goes to whatever window is under the cursor. The test window is made topmost
// so nothing covers the button, and the cursor is placed at the button's centre. The moves of 0,
// without an absolute flag, keep the cursor where it is for both events.
TEST_P(Contract, InjectedClickLandsOnTheButtonUnderTheCursor) {
    if (auto why = harness->differs(Limit::button_controls); !why.empty())
        GTEST_SKIP() << why;
    TestWindows windows = open();
    ASSERT_TRUE(api().SetWindowPos(windows.top, w::HWND_TOPMOST, 0, 0, 0, 0, w::SWP_NOSIZE | w::SWP_NOMOVE));
    Rect button;
    ASSERT_TRUE(api().GetWindowRect(windows.button, button));
    ASSERT_TRUE(api().SetCursorPos(static_cast<int>((button.left + button.right) / 2),
                                   static_cast<int>((button.top + button.bottom) / 2)));
    api().mouse_event(w::MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    api().mouse_event(w::MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    // Injected input reaches the window's thread on its own schedule: wait, but not forever.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The loop polls every 10 ms for up to 5 s and ends as soon as a click is seen.
    while (harness->button_clicks(windows) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(harness->button_clicks(windows), 1);
}

// `posted` chooses between PostMessageW and SendMessageW, so queued and direct delivery are both
// covered.
struct MouseMessage {
    const char *id;
    bool posted;
    unsigned msg;
    WParam wparam;
    int x, y;         // the coordinates packed into lParam
    int wheel_delta;  // high word of wParam, for the wheel
};

// Coordinates packed into 16 bits must come back with their sign intact. The posted move uses the
// extremes -32768 and 32767.
TEST_P(Contract, MouseMessagesKeepNegativeCoordinates) {
    TestWindows windows = open();
    const MouseMessage cases[] = {
        {"double click, negative client point", false, w::WM_LBUTTONDBLCLK, w::MK_LBUTTON, -5, -7, 0},
        {"wheel down at negative screen point", false, w::WM_MOUSEWHEEL, static_cast<WParam>(packed(0, -120)), -300,
         -20, -120},
        {"wheel up", false, w::WM_MOUSEWHEEL, static_cast<WParam>(packed(0, 240)), 1000, -1, 240},
        {"posted move", true, w::WM_MOUSEMOVE, 0, -32768, 32767, 0},
    };
    for (const MouseMessage &c : cases) {
        SCOPED_TRACE(c.id);
        // packed(-5, -7) has low word 0xFFFB and high word 0xFFF9. low_word and high_word turn
        // these back into -5 and -7.
        const LParam lparam = packed(c.x, c.y);
        if (c.posted) {
            ASSERT_TRUE(api().PostMessageW(windows.top, c.msg, c.wparam, lparam));
            harness->settle(windows.top);
        } else {
            api().SendMessageW(windows.top, c.msg, c.wparam, lparam);
        }
        auto seen = harness->seen(windows.top, {c.msg});
        ASSERT_FALSE(seen.empty());
        // The last one is checked because earlier cases, or the system, may already have delivered
        // messages of the same kind.
        const Seen &last = seen.back();
        EXPECT_EQ(low_word(static_cast<std::uint64_t>(last.lparam)), c.x);
        EXPECT_EQ(high_word(static_cast<std::uint64_t>(last.lparam)), c.y);
        // For the wheel, only the high word of wParam is compared, because the delta lives there
        // and the low word holds the key flags.
        if (c.msg == w::WM_MOUSEWHEEL)
            EXPECT_EQ(high_word(last.wparam), c.wheel_delta);
        else
            EXPECT_EQ(last.wparam, c.wparam);
    }
}

TEST_P(Contract, MinimisedWindowIsRestoredInPlace) {
    TestWindows windows = open();
    api().ShowWindow(windows.top, w::SW_MINIMIZE);
    EXPECT_EQ(harness->show_state(windows.top), ShowState::minimized);
    // ShowWindow returns whether the window was visible before the call, not whether the call
    // worked. A minimised window counts as visible.
    EXPECT_TRUE(api().ShowWindow(windows.top, w::SW_SHOWNORMAL)) << "a minimised window is still visible";
    EXPECT_EQ(harness->show_state(windows.top), ShowState::normal);
    Rect rect;
    ASSERT_TRUE(api().GetWindowRect(windows.top, rect));
    // Restoring puts the window back exactly at its original rectangle.
    EXPECT_EQ(rect, frame);
}

TEST_P(Contract, TopmostTurnsOnAndOffWithoutMoving) {
    TestWindows windows = open();
    // These flags keep the size and position, so only the z-order changes, which the WS_EX_TOPMOST
    // bit then reflects. Activation makes the same on-and-off pair of calls.
    const unsigned keep_place = w::SWP_NOSIZE | w::SWP_NOMOVE;
    ASSERT_TRUE(api().SetWindowPos(windows.top, w::HWND_TOPMOST, 0, 0, 0, 0, keep_place));
    EXPECT_NE(api().GetWindowLongW(windows.top, w::GWL_EXSTYLE) & w::WS_EX_TOPMOST, 0);
    ASSERT_TRUE(api().SetWindowPos(windows.top, w::HWND_NOTOPMOST, 0, 0, 0, 0, keep_place));
    EXPECT_EQ(api().GetWindowLongW(windows.top, w::GWL_EXSTYLE) & w::WS_EX_TOPMOST, 0);
    Rect rect;
    ASSERT_TRUE(api().GetWindowRect(windows.top, rect));
    EXPECT_EQ(rect, frame);
}

TEST_P(Contract, ExtendedStylesAreSetAndReadBack) {
    TestWindows windows = open();
    const long before = api().GetWindowLongW(windows.top, w::GWL_EXSTYLE);
    const long added = w::WS_EX_LAYERED | w::WS_EX_TRANSPARENT;
    // The precondition that neither bit is set yet makes sure the set below is a real change.
    ASSERT_EQ(before & added, 0);
    // SetWindowLongW returns the previous value: first the original styles, then, on the restore,
    // the styles with both bits added.
    EXPECT_EQ(api().SetWindowLongW(windows.top, w::GWL_EXSTYLE, before | added), before);
    EXPECT_EQ(api().GetWindowLongW(windows.top, w::GWL_EXSTYLE), before | added);
    EXPECT_EQ(api().SetWindowLongW(windows.top, w::GWL_EXSTYLE, before), before | added);
    EXPECT_EQ(api().GetWindowLongW(windows.top, w::GWL_EXSTYLE), before);
}

struct ClipText {
    const char *id;
    std::u16string text;
};

TEST_P(Contract, ClipboardTextRoundTrips) {
    // The empty case stores only a terminator. The last case uses characters beyond U+FFFF, which
    // must survive as surrogate pairs.
    const ClipText cases[] = {
        {"empty", u""},
        {"ascii", u"abc"},
        {"non-ascii", u"Gr\u00FC\u00DFe, \u4E16\u754C"},
        {"beyond U+FFFF", u"\U0001F600 \U0001D11E"},
    };
    for (const ClipText &c : cases) {
        SCOPED_TRACE(c.id);
        put_on_clipboard(c.text);
        auto read = harness->clipboard_text();
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(printable(*read), printable(c.text));
    }
    ASSERT_TRUE(api().OpenClipboard(0));
    EXPECT_TRUE(api().EmptyClipboard());
    EXPECT_TRUE(api().CloseClipboard());
    // Emptying the clipboard must remove the text entirely, not leave an empty string behind.
    EXPECT_FALSE(harness->clipboard_text().has_value()) << "an emptied clipboard holds no text";
}

// Skipped when the backend does not keep other processes out while a window owns the clipboard.
TEST_P(Contract, ClipboardHeldByAnotherWindowCannotBeOpened) {
    if (auto why = harness->differs(Limit::clipboard_owner_exclusion); !why.empty())
        GTEST_SKIP() << why;
    expect_clipboard_refused_while_held(true);
}

// The same check with the clipboard opened without an owner window, skipped under its own limit.
TEST_P(Contract, ClipboardHeldWithNoWindowByAnotherThreadCannotBeOpened) {
    if (auto why = harness->differs(Limit::clipboard_null_exclusion); !why.empty())
        GTEST_SKIP() << why;
    expect_clipboard_refused_while_held(false);
}

// The busy window takes 300 ms over every message it handles. The post must return well before
// that, while the send waits for the handling.
TEST_P(Contract, SendMessageWaitsForABusyWindowAndPostMessageDoesNot) {
    TestWindows windows = open();
    const auto delay = 300ms;
    harness->set_busy(windows.top, delay);
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(api().PostMessageW(windows.top, WM_APP_PROBE, 1, 2));
    auto posted = std::chrono::steady_clock::now() - started;
    started = std::chrono::steady_clock::now();
    api().SendMessageW(windows.top, w::WM_NULL, 0, 0);
    auto sent = std::chrono::steady_clock::now() - started;
    // Busy mode is turned off before the queue is drained, so the probe is handled without the
    // delay.
    harness->set_busy(windows.top, 0ms);
    // Lower bound with a margin for the clock's granularity; the post only has to return
    // well before one handling delay.
    EXPECT_GE(sent, delay - 30ms);
    EXPECT_LT(posted, delay);
    harness->settle(windows.top);
    auto probes = harness->seen(windows.top, {WM_APP_PROBE});
    // The probe arrives exactly once, carrying the 1 and 2 it was posted with.
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].wparam, 1u);
    EXPECT_EQ(probes[0].lparam, 2);
}

TEST_P(Contract, KeyboardEventsLeaveTheKeyState) {
    // The keys include the generic shift and control keys, the letter V and the left control key.
    // Each one must read as down after its press and as up after its release.
    const std::uint8_t keys[] = {w::virtual_key("VK_SHIFT"), w::virtual_key("VK_CONTROL"), w::character_key('V'),
                                 w::virtual_key("VK_LCONTROL")};
    for (std::uint8_t vk : keys) {
        // The cast to int makes gtest print the key code as a number instead of as a character.
        SCOPED_TRACE(testing::Message() << "vk " << int(vk));
        api().keybd_event(vk, 0, 0, 0);
        EXPECT_TRUE(key_is_down(api().GetAsyncKeyState(vk)));
        api().keybd_event(vk, 0, w::KEYEVENTF_KEYUP, 0);
        EXPECT_FALSE(key_is_down(api().GetAsyncKeyState(vk)));
    }
}

TEST_P(Contract, MouseButtonEventsLeaveTheButtonState) {
    struct Button {
        const char *id;
        unsigned down, up;
        int vk;
    };
    const Button buttons[] = {
        {"left", w::MOUSEEVENTF_LEFTDOWN, w::MOUSEEVENTF_LEFTUP, w::virtual_key("VK_LBUTTON")},
        {"right", w::MOUSEEVENTF_RIGHTDOWN, w::MOUSEEVENTF_RIGHTUP, w::virtual_key("VK_RBUTTON")},
        {"middle", w::MOUSEEVENTF_MIDDLEDOWN, w::MOUSEEVENTF_MIDDLEUP, w::virtual_key("VK_MBUTTON")},
    };
    // Over an empty corner of the desktop, so that the presses land on no test window.
    ASSERT_TRUE(api().SetCursorPos(1900, 1060));
    // The test presses and releases each button in turn. GetAsyncKeyState reports a mouse button
    // under its virtual key, just as it reports keys.
    for (const Button &b : buttons) {
        SCOPED_TRACE(b.id);
        api().mouse_event(b.down, 0, 0, 0, 0);
        EXPECT_TRUE(key_is_down(api().GetAsyncKeyState(b.vk)));
        api().mouse_event(b.up, 0, 0, 0, 0);
        EXPECT_FALSE(key_is_down(api().GetAsyncKeyState(b.vk)));
    }
}

// Right and bottom are exclusive, so (right-1, bottom-1) is the last pixel of the primary monitor.
// It must be reachable and must read back unchanged.
TEST_P(Contract, CursorIsSetAndReadBackWithinTheScreen) {
    auto monitors = harness->monitors();
    ASSERT_FALSE(monitors.empty());
    const Rect &primary = monitors.front();
    struct Case {
        Point asked, expected;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}},
        {{640, 360}, {640, 360}},
        {{primary.right - 1, primary.bottom - 1}, {primary.right - 1, primary.bottom - 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.asked.x << ", " << c.asked.y << ")");
        ASSERT_TRUE(api().SetCursorPos(static_cast<int>(c.asked.x), static_cast<int>(c.asked.y)));
        Point now;
        ASSERT_TRUE(api().GetCursorPos(now));
        EXPECT_EQ(now.x, c.expected.x);
        EXPECT_EQ(now.y, c.expected.y);
    }
}

TEST_P(Contract, PrintWindowCapturesTheWindowsPainting) {
    if (auto why = harness->differs(Limit::print_window); !why.empty())
        GTEST_SKIP() << why;
    TestWindows windows = open();
    // The harness paints the client area in one colour, which the capture must then show at its
    // probe point.
    harness->paint(windows.top, 10, 200, 30);
    expect_capture_shows(windows.top, 10, 200, 30);
}

TEST_P(Contract, PrintWindowCapturesAnotherProcessesWindow) {
    if (auto why = harness->differs(Limit::print_window_other_process); !why.empty())
        GTEST_SKIP() << why;
    // The harness starts another process that owns windows at `frame`, painted in this colour.
    TestWindows windows = harness->foreign_windows(frame, 240, 120, 60);
    expect_capture_shows(windows.top, 240, 120, 60);
}

// A message sent across the process boundary must still type into the foreign edit control, and a
// post to the foreign window must succeed.
TEST_P(Contract, AnotherProcessesWindowsTakeMessagesAndReportText) {
    TestWindows windows = harness->foreign_windows(frame, 0, 0, 255);
    Rect rect;
    ASSERT_TRUE(api().GetWindowRect(windows.top, rect));
    EXPECT_EQ(rect, frame);
    EXPECT_EQ(api().GetParent(windows.edit), windows.top);
    // The string has four units but only three characters: "x", one character sent as a surrogate
    // pair, and "é".
    for (char16_t unit : std::u16string(u"x\xD83D\xDE00\u00E9"))
        api().SendMessageW(windows.edit, w::WM_CHAR, unit, 0);
    EXPECT_EQ(printable(window_text(windows.edit)), printable(u"x\U0001F600\u00E9"));
    EXPECT_TRUE(api().PostMessageW(windows.top, WM_APP_PROBE, 0, 0));
}

// ---------------------------------------------------------------- finding windows

std::vector<Handle> enumerated(WinApi &api, std::optional<Handle> parent = std::nullopt) {
    // The callback returns true, so the enumeration continues over every window.
    std::vector<Handle> found;
    auto collect = [&found](Handle hwnd) {
        found.push_back(hwnd);
        return true;
    };
    // With a parent given, its child windows are listed; without one, the top-level windows.
    if (parent)
        EXPECT_TRUE(api.EnumChildWindows(*parent, collect));
    else
        EXPECT_TRUE(api.EnumWindows(collect));
    return found;
}

// Returns the window's index in the list, or -1 when it is absent. The ordering tests compare
// these indices.
std::ptrdiff_t position(const std::vector<Handle> &list, Handle hwnd) {
    auto at = std::find(list.begin(), list.end(), hwnd);
    return at == list.end() ? -1 : at - list.begin();
}

// Wraps any text reader that fills a buffer and returns a count. The count is clamped to 0..255,
// so a negative or oversized answer still builds a string inside the 256-unit buffer.
std::u16string text_by(std::function<int(char16_t *, int)> read) {
    char16_t buffer[256] = {};
    int copied = read(buffer, 256);
    return std::u16string(buffer, static_cast<std::size_t>(std::clamp(copied, 0, 255)));
}

TEST_P(Contract, EnumWindowsListsTopLevelWindowsFrontToBack) {
    TestWindows first = open();
    TestWindows second = harness->create_windows(Rect{160, 130, 560, 430});
    auto tops = enumerated(api());
    ASSERT_GE(position(tops, first.top), 0);
    ASSERT_GE(position(tops, second.top), 0);
    // The windows are listed from front to back. The later-created window lies in front, so its
    // index is lower.
    EXPECT_LT(position(tops, second.top), position(tops, first.top)) << "the newer window is in front";
    EXPECT_EQ(position(tops, first.edit), -1) << "child windows are not top-level";
    int seen = 0;
    // The callback answers true on its first call (1<2) and false on its second (2<2). EnumWindows
    // then stops and returns false, after exactly two calls.
    EXPECT_FALSE(api().EnumWindows([&seen](Handle) { return ++seen < 2; })) << "the callback can stop it";
    EXPECT_EQ(seen, 2);
}

TEST_P(Contract, EnumChildWindowsListsTheControlsInCreationOrder) {
    TestWindows windows = open();
    // The children are listed in creation order, edit first. The button has no children, so its
    // list is empty.
    EXPECT_EQ(enumerated(api(), windows.top), (std::vector<Handle>{windows.edit, windows.button}));
    EXPECT_TRUE(enumerated(api(), windows.button).empty());
    int seen = 0;
    // Unlike EnumWindows, EnumChildWindows reports success even when the callback stops it. Here
    // the first call returns false (1<1), so it stops after one window.
    EXPECT_TRUE(api().EnumChildWindows(windows.top, [&seen](Handle) { return ++seen < 1; }))
        << "stopped by the callback is no failure";
    EXPECT_EQ(seen, 1);
    const Handle gone = windows.top;
    harness->destroy_window(gone);
    // Enumerating the children of a destroyed window fails and sets invalid_window_handle.
    EXPECT_FALSE(api().EnumChildWindows(gone, [](Handle) { return true; }));
    EXPECT_EQ(api().last_error(), w::winerror::invalid_window_handle);
}

TEST_P(Contract, WindowsReportClassTitleAndProcess) {
    TestWindows windows = open();
    struct Case {
        const char *id;
        Handle hwnd;
        std::u16string class_name, text;
    };
    const Case cases[] = {
        {"top", windows.top, top_class_name, top_title},
        {"edit", windows.edit, u"Edit", u""},
        {"button", windows.button, u"Button", button_text},
    };
    // Each window is read through three calls: class name, text through GetWindowTextW, and the
    // stored text through InternalGetWindowText. Both text calls must agree. The owning process
    // must be this one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(printable(text_by([&](char16_t *b, int n) { return api().GetClassNameW(c.hwnd, b, n); })),
                  printable(c.class_name));
        EXPECT_EQ(printable(text_by([&](char16_t *b, int n) { return api().GetWindowTextW(c.hwnd, b, n); })),
                  printable(c.text));
        EXPECT_EQ(printable(text_by([&](char16_t *b, int n) { return api().InternalGetWindowText(c.hwnd, b, n); })),
                  printable(c.text));
        unsigned long process = 0;
        EXPECT_NE(api().GetWindowThreadProcessId(c.hwnd, &process), 0u);
        EXPECT_EQ(process, api().GetCurrentProcessId());
    }
    char16_t small[4] = {};
    // A 4-unit buffer keeps three units plus the terminator, so the call returns 3 and leaves the
    // first three units of the class name.
    EXPECT_EQ(api().GetClassNameW(windows.top, small, 4), 3) << "cut to the buffer, terminated";
    EXPECT_EQ(printable(std::u16string(small)), "Des");
}

TEST_P(Contract, AnotherProcessesWindowsReportTheirTitleAndProcess) {
    TestWindows windows = harness->foreign_windows(frame, 10, 20, 30);
    unsigned long process = 0;
    EXPECT_NE(api().GetWindowThreadProcessId(windows.top, &process), 0u);
    EXPECT_NE(process, 0u);
    // The windows must belong to a real process other than this one.
    EXPECT_NE(process, api().GetCurrentProcessId());
    EXPECT_EQ(printable(text_by([&](char16_t *b, int n) { return api().GetWindowTextW(windows.top, b, n); })),
              printable(top_title));
    EXPECT_EQ(printable(text_by([&](char16_t *b, int n) { return api().GetClassNameW(windows.button, b, n); })),
              "Button");
}

TEST_P(Contract, FindingCallsOnADestroyedWindowFail) {
    TestWindows windows = open();
    const Handle gone = windows.top;
    harness->destroy_window(gone);
    char16_t buffer[64];
    unsigned long process = 77;
    // Destroying the top window destroys its children as well, so the edit control's handle goes
    // stale too.
    EXPECT_FALSE(api().IsWindow(gone));
    EXPECT_FALSE(api().IsWindow(windows.edit)) << "children go with their parent";
    EXPECT_FALSE(api().IsWindowVisible(gone));
    EXPECT_EQ(api().GetClassNameW(gone, buffer, 64), 0);
    // Any non-zero code is accepted here. The exact code is checked by the next test, which some
    // backends skip.
    EXPECT_NE(api().last_error(), 0u);
    EXPECT_EQ(api().GetWindowThreadProcessId(gone, &process), 0u);
    EXPECT_EQ(api().last_error(), w::winerror::invalid_window_handle);
    EXPECT_EQ(api().InternalGetWindowText(gone, buffer, 64), 0);
    w::WParam answer = 0;
    EXPECT_EQ(api().SendMessageTimeoutW(gone, w::WM_GETTEXT, 64, reinterpret_cast<LParam>(buffer), w::SMTO_ABORTIFHUNG,
                                        100, &answer),
              0);
    // SendMessageTimeoutW fails on the stale handle right away, with invalid_window_handle, rather
    // than running out its 100 ms.
    EXPECT_EQ(api().last_error(), w::winerror::invalid_window_handle);
}

TEST_P(Contract, GetClassNameOfADestroyedWindowReportsInvalidWindowHandle) {
    if (auto why = harness->differs(Limit::class_name_error_code); !why.empty())
        GTEST_SKIP() << why;
    TestWindows windows = open();
    harness->destroy_window(windows.top);
    char16_t buffer[64];
    EXPECT_EQ(api().GetClassNameW(windows.top, buffer, 64), 0);
    EXPECT_EQ(api().last_error(), w::winerror::invalid_window_handle);
}

// A child is visible only while its parent is, and a minimised parent still counts as visible.
// Hiding the parent hides the child's visibility without destroying it.
TEST_P(Contract, VisibilityFollowsTheParentAndIncludesMinimised) {
    TestWindows windows = open();
    EXPECT_TRUE(api().IsWindowVisible(windows.top));
    EXPECT_TRUE(api().IsWindowVisible(windows.edit));
    api().ShowWindow(windows.top, w::SW_MINIMIZE);
    EXPECT_TRUE(api().IsWindowVisible(windows.top)) << "a minimised window is visible";
    EXPECT_TRUE(api().IsWindowVisible(windows.edit));
    api().ShowWindow(windows.top, w::SW_HIDE);
    EXPECT_FALSE(api().IsWindowVisible(windows.top));
    EXPECT_FALSE(api().IsWindowVisible(windows.edit)) << "inside a hidden parent";
    EXPECT_TRUE(api().IsWindow(windows.edit));
}

TEST_P(Contract, HungWindowTimesOutAndItsCaptionIsStillReadable) {
    TestWindows windows = open();
    // 600 ms per message is longer than both the 100 ms timeout and the 500 ms bound below.
    harness->set_busy(windows.top, 600ms);
    char16_t buffer[64] = {};
    w::WParam answer = 0;
    auto started = std::chrono::steady_clock::now();
    const LParam sent = api().SendMessageTimeoutW(windows.top, w::WM_GETTEXT, 64, reinterpret_cast<LParam>(buffer),
                                                  w::SMTO_ABORTIFHUNG, 100, &answer);
    // Read before any further call, which could replace the error code.
    const unsigned long error = api().last_error();
    auto waited = std::chrono::steady_clock::now() - started;
    started = std::chrono::steady_clock::now();
    // InternalGetWindowText reads the caption the system has stored and sends no message, so the
    // busy window cannot delay it.
    const auto caption = text_by([&](char16_t *b, int n) { return api().InternalGetWindowText(windows.top, b, n); });
    auto read = std::chrono::steady_clock::now() - started;
    // The window had taken the message and still writes its answer into `buffer`: wait for
    // that (it handles one message at a time) before the buffer goes out of scope.
    harness->set_busy(windows.top, 0ms);
    api().SendMessageW(windows.top, w::WM_NULL, 0, 0);
    // These checks come only after the window has finished with the buffer, so every value checked
    // was captured before the wait.
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(error, w::winerror::timeout);
    EXPECT_LT(waited, 500ms) << "bounded by the timeout, not by the window";
    EXPECT_EQ(printable(caption), printable(top_title));
    EXPECT_LT(read, 300ms) << "the stored caption needs no message";
}

TEST_P(Contract, AMessageTheWindowTookIsFinishedAfterTheSenderGaveUp) {
    // Only a message the window's thread has not taken yet is withdrawn at the timeout; one it
    // took is finished, and its answer written to where lParam points, after the sender left.
    TestWindows windows = open();
    // 400 ms of busy handling is well past the 100 ms timeout, so the sender gives up while the
    // window is still working on the message.
    harness->set_busy(windows.top, 400ms);
    std::u16string buffer(64, u'\0');  // outlives the late answer
    w::WParam answer = 0;
    const LParam sent = api().SendMessageTimeoutW(
        windows.top, w::WM_GETTEXT, 64, reinterpret_cast<LParam>(buffer.data()), w::SMTO_ABORTIFHUNG, 100, &answer);
    const unsigned long error = api().last_error();
    harness->set_busy(windows.top, 0ms);
    // The window handles one message at a time, so this send returns only once the WM_GETTEXT has
    // written the title into `buffer`.
    api().SendMessageW(windows.top, w::WM_NULL, 0, 0);  // handled once the window is done with the first
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(error, w::winerror::timeout);
    EXPECT_EQ(printable(buffer.c_str()), printable(top_title));
}

TEST_P(Contract, SendMessageTimeoutReturnsTheAnswer) {
    TestWindows windows = open();
    char16_t buffer[64] = {};
    w::WParam answer = 0;
    ASSERT_NE(api().SendMessageTimeoutW(windows.top, w::WM_GETTEXT, 64, reinterpret_cast<LParam>(buffer),
                                        w::SMTO_ABORTIFHUNG, 1000, &answer),
              0);
    // The answer is the number of units copied, which is the title's length without the
    // terminator.
    EXPECT_EQ(answer, std::u16string(top_title).size());
    EXPECT_EQ(printable(buffer), printable(top_title));
}

// Points are given in the parent's client coordinates. A point on the button finds the button. A
// point inside the client area but clear of the controls finds the parent itself. A point outside
// the client area finds nothing, which is 0.
TEST_P(Contract, ChildWindowFromPointFindsTheControl) {
    TestWindows windows = open();
    Rect button;
    ASSERT_TRUE(api().GetWindowRect(windows.button, button));
    Point on_button{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    ASSERT_TRUE(api().ScreenToClient(windows.top, on_button));
    const Point origin = harness->client_origin(windows.top);
    // The frame is in screen coordinates, so the client origin is subtracted. The result lies 40
    // pixels in from the frame's bottom-right corner, away from the controls at the top-left.
    Point clear{frame.right - 40 - origin.x, frame.bottom - 40 - origin.y};
    EXPECT_EQ(api().ChildWindowFromPointEx(windows.top, on_button, w::CWP_SKIPINVISIBLE), windows.button);
    EXPECT_EQ(api().ChildWindowFromPointEx(windows.top, clear, w::CWP_SKIPINVISIBLE), windows.top);
    EXPECT_EQ(api().ChildWindowFromPointEx(windows.top, Point{-5, -5}, w::CWP_SKIPINVISIBLE), 0);
    api().ShowWindow(windows.button, w::SW_HIDE);
    // CWP_SKIPINVISIBLE passes over the hidden button and finds the parent; CWP_ALL still finds
    // the button.
    EXPECT_EQ(api().ChildWindowFromPointEx(windows.top, on_button, w::CWP_SKIPINVISIBLE), windows.top);
    EXPECT_EQ(api().ChildWindowFromPointEx(windows.top, on_button, w::CWP_ALL), windows.button);
}

TEST_P(Contract, SetWindowPosOrdersAChildAmongItsSiblings) {
    TestWindows windows = open();
    // The edit control laid over the button: whichever is in front answers at the button's centre.
    Rect button;
    ASSERT_TRUE(api().GetWindowRect(windows.button, button));
    Point corner{button.left, button.top};
    ASSERT_TRUE(api().ScreenToClient(windows.top, corner));
    // A child's position is given in its parent's client coordinates. SWP_NOZORDER moves and
    // resizes the edit control exactly over the button without changing the stacking.
    ASSERT_TRUE(api().SetWindowPos(windows.edit, 0, static_cast<int>(corner.x), static_cast<int>(corner.y),
                                   static_cast<int>(button.right - button.left),
                                   static_cast<int>(button.bottom - button.top), w::SWP_NOZORDER | w::SWP_NOACTIVATE));
    Point centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    ASSERT_TRUE(api().ScreenToClient(windows.top, centre));
    const unsigned keep = w::SWP_NOMOVE | w::SWP_NOSIZE | w::SWP_NOACTIVATE;
    // The stacking is checked two ways: the enumeration order (front first) and which child a hit
    // test finds at the shared centre.
    auto expect_front_to_back = [&](Handle front, Handle back, const char *after) {
        EXPECT_EQ(enumerated(api(), windows.top), (std::vector<Handle>{front, back})) << after;
        EXPECT_EQ(api().ChildWindowFromPointEx(windows.top, centre, w::CWP_ALL), front) << after;
    };
    expect_front_to_back(windows.edit, windows.button, "as created");
    // HWND_BOTTOM sends the edit control behind its sibling.
    ASSERT_TRUE(api().SetWindowPos(windows.edit, w::HWND_BOTTOM, 0, 0, 0, 0, keep));
    expect_front_to_back(windows.button, windows.edit, "HWND_BOTTOM");
    // Passing a sibling as the insert-after window puts the button directly behind that sibling.
    ASSERT_TRUE(api().SetWindowPos(windows.button, windows.edit, 0, 0, 0, 0, keep));
    expect_front_to_back(windows.edit, windows.button, "behind a sibling");
    ASSERT_TRUE(api().SetWindowPos(windows.button, w::HWND_TOP, 0, 0, 0, 0, keep));
    expect_front_to_back(windows.button, windows.edit, "HWND_TOP");
    // With SWP_NOZORDER the insert-after argument is ignored, so the order stays as it was.
    ASSERT_TRUE(api().SetWindowPos(windows.button, windows.edit, 0, 0, 0, 0, keep | w::SWP_NOZORDER));
    expect_front_to_back(windows.button, windows.edit, "SWP_NOZORDER");
}

// The module's calls go through api(): the native backend by default on Windows, the
// simulated desktop elsewhere, with the simulated one selectable everywhere.
TEST(BackendChoice, DefaultAndSwitch) {
#ifdef _WIN32
    EXPECT_STREQ(w::api().backend_name(), "native");
    // The backend choice is global, so it is switched back to native at the end, and the other
    // tests keep the default.
    ASSERT_TRUE(w::select_backend("simulated"));
    EXPECT_STREQ(w::api().backend_name(), "simulated");
    ASSERT_TRUE(w::select_backend("native"));
    EXPECT_STREQ(w::api().backend_name(), "native");
#else
    EXPECT_STREQ(w::api().backend_name(), "simulated");
    // Where no native backend exists, the choice is refused and the simulated backend stays in
    // place.
    EXPECT_FALSE(w::select_backend("native"));
    EXPECT_STREQ(w::api().backend_name(), "simulated");
#endif
    EXPECT_FALSE(w::select_backend("no such backend"));
}

// The named mutex that serialises key deliveries: one owner at a time across threads, recursive
// for its owner, a bounded wait that times out, and a mutex whose owning thread ended without
// releasing it reported abandoned once to the next owner.
TEST_P(Contract, NamedMutexIsOwnedByOneThreadAndReportsAnAbandonedOwner) {
    const std::u16string name = u"deskwand-contract-mutex";
    const Handle mutex = api().CreateMutexW(name.c_str());
    ASSERT_NE(mutex, 0);
    // The first wait takes the mutex. The second, made by the owner, succeeds at once and raises
    // its recursion count to two.
    ASSERT_EQ(api().WaitForSingleObject(mutex, 1000), w::wait_result::object_0);
    EXPECT_EQ(api().WaitForSingleObject(mutex, 1000), w::wait_result::object_0);  // recursive
    unsigned long other_wait = 0;
    std::thread([&] {
        const Handle other = api().CreateMutexW(name.c_str());
        // The other thread opens the same name and gets only 50 ms to wait, while this thread
        // still owns the mutex.
        other_wait = api().WaitForSingleObject(other, 50);
        api().CloseHandle(other);
    }).join();
    EXPECT_EQ(other_wait, w::wait_result::timeout);
    // Two releases match the two waits. A third finds the mutex no longer owned and fails with
    // not_owner.
    EXPECT_TRUE(api().ReleaseMutex(mutex));
    EXPECT_TRUE(api().ReleaseMutex(mutex));
    EXPECT_FALSE(api().ReleaseMutex(mutex));  // no longer the owner
    EXPECT_EQ(api().last_error(), w::winerror::not_owner);
#ifdef _WIN32
    // The simulated desktop learns of a thread's end from a thread_local object's destructor,
    // which the Windows build's runtime did not run for a std::thread (the mutex stayed owned).
    if (std::string(api().backend_name()) == "simulated") {
        // GTEST_SKIP returns from the test, so the handle is closed before skipping.
        EXPECT_TRUE(api().CloseHandle(mutex));
        GTEST_SKIP() << "the simulated desktop's Windows build does not see a thread end";
    }
#endif
    std::thread([&] {
        const Handle other = api().CreateMutexW(name.c_str());
        other_wait = api().WaitForSingleObject(other, 1000);  // owned, and the thread ends owning it
        api().CloseHandle(other);
    }).join();
    EXPECT_EQ(other_wait, w::wait_result::object_0);
    // The next wait still succeeds and takes ownership, but reports the mutex as abandoned. The
    // release that follows therefore succeeds.
    EXPECT_EQ(api().WaitForSingleObject(mutex, 1000), w::wait_result::abandoned);
    EXPECT_TRUE(api().ReleaseMutex(mutex));
    // The abandoned state is reported only once: the next acquisition is an ordinary object_0.
    EXPECT_EQ(api().WaitForSingleObject(mutex, 1000), w::wait_result::object_0);
    EXPECT_TRUE(api().ReleaseMutex(mutex));
    EXPECT_TRUE(api().CloseHandle(mutex));
}

}  // namespace

// gtest calls this to print a parameter value, so failure messages name the backend instead of
// dumping the factory's bytes.
void PrintTo(const HarnessFactory &factory, std::ostream *out) { *out << factory.name; }

namespace {

// Names each instantiated test after its backend, so results read as
// Backends/Contract.<test>/<backend name>.
std::string backend_id(const testing::TestParamInfo<HarnessFactory> &info) { return info.param.name; }

// Every TEST_P of Contract runs once for each harness available in this build.
INSTANTIATE_TEST_SUITE_P(Backends, Contract, testing::ValuesIn(available_harnesses()), backend_id);

}  // namespace
}  // namespace contract
