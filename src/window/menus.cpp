// Menus by path: Win32.menu_items() and Win32.menu_select(), by the menu's command ids or, where the menu cannot be
// read, by its keys.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/python/calls.hpp"
#include "platform/python/win_error.hpp"
#include "platform/win_constants.hpp"
#include "python/gil.hpp"
#include "python/host.hpp"
#include "python/raise.hpp"
#include "python/utf16.hpp"
#include "window/definitions.hpp"
#include "window/win32_parts.hpp"

namespace deskwand::window {

namespace {

using platform::api;
using platform::Handle;
using platform::LParam;
using platform::WParam;

constexpr int deepest_menu = 16;  // a menu tree is never deeper; a cycle must not hold us
constexpr int most_items = 1024;  // items read of one menu
constexpr int item_text_capacity = 512;
constexpr double popup_poll_seconds = 0.02;
constexpr unsigned no_item = 0xFFFFFFFF;
constexpr WParam vk_escape = 0x1B;

struct MenuEntry {
    std::u16string text;  // as the menu holds it: & marks and accelerator included
    unsigned id = 0;
    unsigned state = 0;
    bool popup = false;
    Handle submenu = 0;
    std::vector<MenuEntry> items;
};

bool disabled(const MenuEntry &e) { return (e.state & (platform::MF_GRAYED | platform::MF_DISABLED)) != 0; }
bool separator(const MenuEntry &e) { return (e.state & platform::MF_SEPARATOR) != 0 && !e.popup; }

// Reads one menu's items (and, with `deep`, their submenus), the GIL released. False with
// the last error when the menu cannot be read.
bool read_items(Handle menu, bool deep, int depth, std::vector<MenuEntry> &out) {
    platform::WinApi &w = api();
    const int count = w.GetMenuItemCount(menu);
    if (count < 0)
        return false;
    for (int i = 0; i < std::min(count, most_items); ++i) {
        MenuEntry e;
        char16_t buffer[item_text_capacity];
        const int copied = w.GetMenuStringW(menu, static_cast<unsigned>(i), buffer, item_text_capacity);
        if (copied > 0)
            e.text.assign(buffer, static_cast<std::size_t>(std::min(copied, item_text_capacity - 1)));
        const unsigned state = w.GetMenuState(menu, static_cast<unsigned>(i));
        if (state == no_item)
            return false;
        e.submenu = w.GetSubMenu(menu, i);
        e.popup = e.submenu != 0;
        e.state = e.popup ? state & 0xFFu : state;  // a popup's high byte is its item count
        if (!e.popup)
            e.id = w.GetMenuItemID(menu, i);
        if (e.popup && deep && depth < deepest_menu && !read_items(e.submenu, true, depth + 1, e.items))
            return false;
        out.push_back(std::move(e));
    }
    return true;
}

// The name a script writes for an item: its text without & marks (&& is one &) and without
// the accelerator after the tab.
std::u16string plain_name(const std::u16string &text) {
    std::u16string name;
    for (std::size_t i = 0; i < text.size() && text[i] != u'\t'; ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&')
                name.push_back(u'&');
            if (i + 1 < text.size() && text[i + 1] == u'&')
                ++i;
            continue;
        }
        name.push_back(text[i]);
    }
    while (!name.empty() && name.back() == u' ')
        name.pop_back();
    return name;
}

// How names compare: casefolded as Python folds, trailing "..." (or "…") and spaces left out.
nb::object match_key(const std::u16string &name) {
    nb::object folded = nb::str(from_utf16(name)).attr("casefold")();
    return folded.attr("rstrip")(" .\u2026");
}

// One step of a path: a name, or "#n" for the item at position n (separators count).
struct Step {
    std::u16string name;
    std::optional<std::size_t> index;
};

std::vector<Step> parse_path(nb::handle path) {
    if (!PyUnicode_Check(path.ptr()))
        raise(PyExc_TypeError, std::string("path must be a str, not '") + nb::type_name(path.type()).c_str() + "'");
    std::u16string text = to_utf16(path);
    std::vector<Step> steps;
    const std::u16string arrow = u"->";
    for (std::size_t start = 0;;) {
        std::size_t end = text.find(arrow, start);
        std::u16string part = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        while (!part.empty() && part.front() == u' ')
            part.erase(part.begin());
        while (!part.empty() && part.back() == u' ')
            part.pop_back();
        if (part.empty())
            raise(PyExc_ValueError, "menu path " + std::string(nb::repr(path).c_str()) + " has an empty step");
        Step step;
        if (part.size() > 1 && part[0] == u'#' &&
            std::all_of(part.begin() + 1, part.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }) &&
            part.size() < 8)
            step.index = std::stoul(std::string(part.begin() + 1, part.end()));
        step.name = std::move(part);
        steps.push_back(std::move(step));
        if (end == std::u16string::npos)
            break;
        start = end + arrow.size();
    }
    return steps;
}

std::string path_text(const std::vector<Step> &steps, std::size_t upto) {
    std::u16string out;
    for (std::size_t i = 0; i <= upto && i < steps.size(); ++i)
        out += (i ? u"->" : u"") + steps[i].name;
    return nb::repr(from_utf16(out)).c_str();
}

// The window's menu bar: 0 when it has none (a window that does not exist raises 1400).
Handle menu_bar(Handle hwnd) {
    Handle menu = 0;
    bool exists = true;
    {
        ReleasedGil unlocked;
        menu = api().GetMenu(hwnd);
        if (menu == 0)
            exists = api().IsWindow(hwnd);
    }
    if (!exists)
        platform::raise_win_error("GetMenu", platform::winerror::invalid_window_handle);
    return menu;
}

nb::list as_python(const std::vector<MenuEntry> &entries) {
    nb::list out;
    for (const MenuEntry &e : entries) {
        nb::dict d;
        d["name"] = from_utf16(plain_name(e.text));
        d["text"] = from_utf16(e.text);
        d["id"] = e.popup || separator(e) ? nb::none() : nb::object(nb::int_(e.id));
        d["enabled"] = !disabled(e);
        d["checked"] = (e.state & platform::MF_CHECKED) != 0;
        d["separator"] = separator(e);
        d["items"] = e.popup ? nb::object(as_python(e.items)) : nb::none();
        out.append(d);
    }
    return out;
}

nb::list menu_items(nb::handle self) {
    const Handle hwnd = window_handle(self);
    const Handle menu = menu_bar(hwnd);
    if (menu == 0)
        return nb::list();
    std::vector<MenuEntry> entries;
    bool read = false;
    unsigned long error = 0;
    {
        ReleasedGil unlocked;
        read = read_items(menu, true, 0, entries);
        if (!read)
            error = api().last_error();
    }
    if (!read)
        platform::raise_win_error("GetMenuItemCount", error ? error : platform::winerror::invalid_menu_handle);
    return as_python(entries);
}

[[noreturn]] void raise_lookup(const std::string &message) { raise(PyExc_LookupError, message); }

// The readable path: the item found by name or position at every level, each submenu told it is
// about to open (WM_INITMENUPOPUP, as the menu does, so its items' states are current), and
// the command posted as the menu posts it (posted: a command that opens a dialog keeps its
// window's thread busy, not ours).
void select_by_id(Handle hwnd, Handle menu, const std::vector<Step> &steps) {
    const unsigned timeout = platform::send_timeout_ms();
    for (std::size_t level = 0; level < steps.size(); ++level) {
        std::vector<MenuEntry> entries;
        bool read = false;
        {
            ReleasedGil unlocked;
            read = read_items(menu, false, 0, entries);
        }
        if (!read)
            platform::raise_win_error("GetMenuItemCount", api().last_error());
        const Step &step = steps[level];
        std::optional<std::size_t> found;
        if (step.index) {
            if (*step.index < entries.size())
                found = step.index;
        } else {
            nb::object wanted = match_key(plain_name(step.name));
            for (std::size_t i = 0; i < entries.size() && !found; ++i)
                if (!separator(entries[i]) && match_key(plain_name(entries[i].text)).equal(wanted))
                    found = i;
        }
        if (!found || separator(entries[*found]))
            raise_lookup("no menu item " + path_text(steps, level) + " in the window's menu");
        const MenuEntry &item = entries[*found];
        if (disabled(item))
            raise_lookup("the menu item " + path_text(steps, level) + " is disabled");
        const bool last = level + 1 == steps.size();
        if (last && item.popup)
            raise_lookup("the menu item " + path_text(steps, level) + " opens a submenu; name one of its items");
        if (!last && !item.popup)
            raise_lookup("the menu item " + path_text(steps, level) + " has no submenu");
        if (last) {
            platform::post_message_checked(hwnd, platform::WM_COMMAND, item.id & 0xFFFF, 0);
            return;
        }
        platform::send_message_bounded(hwnd, platform::WM_INITMENUPOPUP, static_cast<WParam>(item.submenu),
                                       static_cast<LParam>(*found), timeout);
        menu = item.submenu;
    }
}

// The key that chooses an item: the letter after a single & in the step as written, else its
// first character.
char16_t step_key(const Step &step) {
    const std::u16string &n = step.name;
    for (std::size_t i = 0; i + 1 < n.size(); ++i) {
        if (n[i] == u'&' && n[i + 1] != u'&')
            return n[i + 1];
        if (n[i] == u'&')
            ++i;
    }
    return n[0];
}

// Open popup menus of the window's process: the menu's keyboard loop shows one "#32768"
// window for every open level.
std::size_t open_popups(unsigned long process) {
    ReleasedGil unlocked;
    platform::WinApi &w = api();
    std::size_t count = 0;
    w.EnumWindows([&](Handle h) {
        if (!w.IsWindowVisible(h))
            return true;
        char16_t cls[16];
        unsigned long owner = 0;
        const int n = w.GetClassNameW(h, cls, 16);
        if (n == 6 && std::u16string_view(cls, 6) == u"#32768" && w.GetWindowThreadProcessId(h, &owner) != 0 &&
            owner == process)
            ++count;
        return true;
    });
    return count;
}

// Waits, pausing with time.sleep, until `want` popups are open, at most until the deadline.
bool wait_popups(unsigned long process, std::size_t want, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (open_popups(process) == want)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        host_sleep(popup_poll_seconds);
    }
}

// Where the menu cannot be read (Wine keeps a menu in its owner process): the menu is walked as
// a user walks it with the keyboard. WM_SYSCOMMAND SC_KEYMENU with the first step's key opens
// the bar's menu of that mnemonic, and each further step is its key as a character. Every
// step but the last must open a submenu, and the last must close the menu (its command ran):
// each is awaited (the popup windows of the process are counted), and a step that does not
// answer closes the menus with Escape and raises, so no menu is left open holding the keys.
void select_by_keys(Handle hwnd, unsigned long process, const std::vector<Step> &steps) {
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].index)
            raise(PyExc_ValueError,
                  "the window's menu cannot be read from this process, so it is walked by its "
                  "keys, and a position (" +
                      path_text(steps, i) + ") has no key: name the items");
    // The window's thread must be taking messages: one that is hung raises the bounded-send error
    // here rather than after its menu failed to open.
    const platform::SendDeadline answered;
    platform::answer_within(hwnd, platform::WM_SYSCOMMAND, answered);
    const auto bound = std::chrono::milliseconds(platform::send_timeout_ms());
    auto deadline = std::chrono::steady_clock::now() + bound;
    const std::size_t before = open_popups(process);
    auto close_and_raise = [&](std::size_t level) {
        for (std::size_t k = 0; k <= steps.size(); ++k) {  // one Escape closes one level
            platform::post_message(hwnd, platform::WM_KEYDOWN, vk_escape, 1);
            platform::post_message(hwnd, platform::WM_KEYUP, vk_escape, static_cast<LParam>(0xC0000001u));
        }
        raise_lookup("no menu item " + path_text(steps, level) +
                     " answered its key in the window's menu (walked by keys: its menu cannot be read "
                     "from this process)");
    };
    // A menu that did not open at all (Wine ends a menu whose window lost the activation as it
    // opened) is asked once more: nothing was chosen yet.
    bool asked_again = false;
    for (std::size_t level = 0; level < steps.size(); ++level) {
        const char16_t key = step_key(steps[level]);
        // As the key comes with Alt or in the open menu: its lowercase character.
        const std::u16string lowered = to_utf16(nb::str(from_utf16(std::u16string(1, key))).attr("lower")());
        const WParam lower = static_cast<WParam>(lowered.empty() ? key : lowered[0]);
        if (level == 0)
            platform::post_message_checked(hwnd, platform::WM_SYSCOMMAND, platform::SC_KEYMENU,
                                           static_cast<LParam>(lower));
        else
            platform::post_message_checked(hwnd, platform::WM_CHAR, lower, 1);
        const bool last = level + 1 == steps.size();
        if (!wait_popups(process, last ? before : before + level + 1, deadline)) {
            if (level == 0 && !last && !asked_again && open_popups(process) == before) {
                asked_again = true;
                deadline = std::chrono::steady_clock::now() + bound;
                --level;  // unsigned: the loop's step brings it back to 0
                continue;
            }
            close_and_raise(level);
        }
    }
}

void menu_select(nb::handle self, nb::handle path) {
    const std::vector<Step> steps = parse_path(path);
    const Handle hwnd = window_handle(self);
    const Handle menu = menu_bar(hwnd);
    if (menu == 0)
        raise_lookup("the window has no menu (looking for " + path_text(steps, steps.size()) + ")");
    unsigned long process = 0;
    bool readable = false;
    unsigned long error = 0;
    {
        ReleasedGil unlocked;
        readable = api().GetMenuItemCount(menu) >= 0;
        if (!readable)
            error = api().last_error();
        api().GetWindowThreadProcessId(hwnd, &process);
    }
    if (readable)
        select_by_id(hwnd, menu, steps);
    else if (process != api().GetCurrentProcessId())
        select_by_keys(hwnd, process, steps);
    else
        platform::raise_win_error("GetMenuItemCount", error ? error : platform::winerror::invalid_menu_handle);
}

}  // namespace

void add_menu_methods(ClassBuilder &win32) {
    win32.method(
        "menu_items", "(self) -> list[dict[str, object]]",
        "\n" DESKWAND_DOC_LINE("The window's menu bar as a tree: one dict per item, in menu order, with")
            DESKWAND_DOC_LINE("name (its text without & marks and accelerator), text (as the menu holds")
                DESKWAND_DOC_LINE("it), id (the command id; None for a submenu or a separator), enabled,")
                    DESKWAND_DOC_LINE("checked, separator, and items (the submenu's list, None for a command).")
                        DESKWAND_DOC_LINE("[] for a window without a menu. A menu this process cannot read")
                            DESKWAND_DOC_LINE("(another process's, under Wine) raises deskwand.error 1401.") "        ",
        &menu_items, nb::arg("self"));
    win32.method(
        "menu_select", "(self, path: str) -> None",
        "\n" DESKWAND_DOC_LINE(
            "Choose a menu item by its path, e.g. 'File->Save As...' or '#0->#2'.") DESKWAND_DOC_LINE("")
            DESKWAND_DOC_LINE("Names match without & marks and accelerator text, ignoring case and") DESKWAND_DOC_LINE(
                "a trailing '...'; '#n' is the item at position n (separators count). The")
                DESKWAND_DOC_LINE("command is posted as WM_COMMAND with the item's id. A menu this process")
                    DESKWAND_DOC_LINE("cannot read (another process's, under Wine) is walked by its keys")
                        DESKWAND_DOC_LINE("instead: each step's key is the letter after its & if written")
                            DESKWAND_DOC_LINE("('F&ormat->&Font...'), else its first letter. A missing, disabled")
                                DESKWAND_DOC_LINE("or unanswered item raises LookupError naming the path.") "        ",
        &menu_select, nb::arg("self"), nb::arg("path").none());
}

}  // namespace deskwand::window
