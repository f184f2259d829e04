// The simulated desktop's menus: menu bars set up per window, the user32 menu reads, and the menu's keyboard loop.
#include <stdexcept>

#include "platform/sim/sim_call.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "platform/sim/sim_internal.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::platform::sim {

namespace {

constexpr unsigned no_item = 0xFFFFFFFF;
constexpr WParam vk_escape = 0x1B;

char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// The letter after the item's single & (a doubled && is a literal ampersand), 0 for none.
char16_t mnemonic(const std::u16string &text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return upper(text[i + 1]);
        ++i;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- set-up (the mutex is held)

Handle SimDesktop::add_menu(Handle owner, const std::vector<MenuSpec> &items, bool readable) {
    Menu menu;
    menu.owner = owner;
    menu.readable = readable;
    for (const MenuSpec &spec : items) {
        MenuItem item;
        item.text = spec.text;
        item.id = spec.id;
        if (spec.disabled)
            item.state |= MF_GRAYED | MF_DISABLED;
        if (spec.checked)
            item.state |= MF_CHECKED;
        if (spec.popup)
            item.submenu = add_menu(owner, spec.items, readable);
        else if (spec.text.empty() && spec.id == 0)
            item.state |= MF_SEPARATOR;
        menu.items.push_back(std::move(item));
    }
    Handle handle = new_handle();
    menus_[handle] = std::move(menu);
    return handle;
}

void SimDesktop::set_menu(Handle hwnd, const std::vector<MenuSpec> &bar, bool readable) {
    Lock lock(mutex_);
    Window &w = existing(hwnd);
    std::erase_if(menus_, [hwnd](const auto &entry) { return entry.second.owner == hwnd; });
    close_menus(w);
    w.menu = bar.empty() ? 0 : add_menu(hwnd, bar, readable);
}

std::vector<unsigned> SimDesktop::menu_commands(Handle hwnd) const {
    Lock lock(mutex_);
    return existing(hwnd).commands;
}

bool SimDesktop::menu_open(Handle hwnd) const {
    Lock lock(mutex_);
    return existing(hwnd).open_menu != 0;
}

// ---------------------------------------------------------------- user32 menu reads (queries)

const SimDesktop::Menu *SimDesktop::menu_or_fail(Handle menu) const {
    auto it = menus_.find(menu);
    if (it == menus_.end() || !it->second.readable) {
        fail(winerror::invalid_menu_handle);
        return nullptr;
    }
    return &it->second;
}

Handle SimDesktop::GetMenu(Handle hwnd) {
    Call call(*this, "GetMenu");
    if (call.injected_failure())
        return 0;
    const Window *w = window_or_fail(hwnd);
    if (w == nullptr)
        return 0;
    fail(0);
    return w->menu;
}

int SimDesktop::GetMenuItemCount(Handle menu) {
    Call call(*this, "GetMenuItemCount");
    if (call.injected_failure())
        return -1;
    const Menu *m = menu_or_fail(menu);
    return m == nullptr ? -1 : static_cast<int>(m->items.size());
}

int SimDesktop::GetMenuStringW(Handle menu, unsigned position, char16_t *buffer, int max_count) {
    Call call(*this, "GetMenuStringW");
    if (call.injected_failure())
        return 0;
    const Menu *m = menu_or_fail(menu);
    if (m == nullptr)
        return 0;
    if (position >= m->items.size()) {
        fail(winerror::invalid_index);
        return 0;
    }
    fail(0);
    return copy_text(m->items[position].text, buffer, max_count);
}

unsigned SimDesktop::GetMenuState(Handle menu, unsigned position) {
    Call call(*this, "GetMenuState");
    if (call.injected_failure())
        return no_item;
    const Menu *m = menu_or_fail(menu);
    if (m == nullptr)
        return no_item;
    if (position >= m->items.size()) {
        fail(winerror::invalid_index);
        return no_item;
    }
    const MenuItem &item = m->items[position];
    if (item.submenu == 0)
        return item.state;
    // A popup's state carries its item count in the high byte, as Windows reports it.
    const auto count = static_cast<unsigned>(menus_.at(item.submenu).items.size());
    return item.state | MF_POPUP | (count << 8);
}

Handle SimDesktop::GetSubMenu(Handle menu, int position) {
    Call call(*this, "GetSubMenu");
    if (call.injected_failure())
        return 0;
    const Menu *m = menu_or_fail(menu);
    if (m == nullptr)
        return 0;
    fail(0);
    if (position < 0 || static_cast<std::size_t>(position) >= m->items.size())
        return 0;
    return m->items[static_cast<std::size_t>(position)].submenu;
}

unsigned SimDesktop::GetMenuItemID(Handle menu, int position) {
    Call call(*this, "GetMenuItemID");
    if (call.injected_failure())
        return no_item;
    const Menu *m = menu_or_fail(menu);
    if (m == nullptr)
        return no_item;
    fail(0);
    if (position < 0 || static_cast<std::size_t>(position) >= m->items.size())
        return no_item;
    const MenuItem &item = m->items[static_cast<std::size_t>(position)];
    return item.submenu != 0 ? no_item : item.id;
}

// ---------------------------------------------------------------- the keyboard loop (mutex held)

// As on Windows, each open level is a top-level "#32768" window of the owner's process.
void SimDesktop::open_popup(Window &w, Handle submenu) {
    const unsigned long process = w.process_id;
    const Rect at{w.rect.left + 10, w.rect.top + 50, w.rect.left + 210, w.rect.top + 350};
    w.open_menu = submenu;
    Handle popup = new_handle();
    w.popups.push_back(popup);  // before add_window: `w` lives in the same map
    Window &p = add_window(popup);
    p.class_name = u"#32768";
    p.process_id = process;
    p.rect = at;
    p.client_offset = Point{0, 0};
    p.topmost = true;
    raise_in_z_order(popup);
}

void SimDesktop::close_menus(Window &w) {
    w.open_menu = 0;
    std::vector<Handle> popups = std::move(w.popups);
    w.popups.clear();
    for (Handle popup : popups)
        if (find(popup) != nullptr)
            destroy_with_children(popup);
}

// WM_SYSCOMMAND SC_KEYMENU with a character opens the bar's menu of that mnemonic; while a
// menu is open its loop takes the thread's keys: a character chooses the item of that mnemonic
// (a submenu opens, unless it is disabled; an enabled command closes every menu and is sent as
// WM_COMMAND; a disabled command closes them and sends nothing; no item changes nothing), Escape
// closes the menus.
bool SimDesktop::take_into_menu(Window &w, unsigned msg, WParam wparam, LParam lparam) {
    if (msg == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_KEYMENU) {
        if (w.menu == 0)
            return true;
        close_menus(w);
        w.open_menu = w.menu;  // the bar: selected, no popup yet
        msg = WM_CHAR;
        wparam = static_cast<WParam>(lparam);
        if (wparam == 0)
            return true;  // the bar is selected, no menu dropped down
    } else if (w.open_menu == 0 || (msg != WM_CHAR && msg != WM_KEYDOWN && msg != WM_KEYUP)) {
        return false;
    }
    if (msg == WM_KEYUP)
        return true;
    if (msg == WM_KEYDOWN) {
        if (wparam == vk_escape)
            close_menus(w);
        return true;
    }
    const Menu &open = menus_.at(w.open_menu);
    const bool bar = w.open_menu == w.menu;
    const char16_t key = upper(static_cast<char16_t>(wparam & 0xFFFF));
    for (const MenuItem &item : open.items) {
        if (mnemonic(item.text) != key)
            continue;
        if (item.submenu == 0 && (item.state & (MF_GRAYED | MF_DISABLED))) {
            close_menus(w);  // as Windows and Wine do: the menu ends, no command is sent
            return true;
        }
        if (item.state & (MF_GRAYED | MF_DISABLED))
            return true;  // a disabled submenu does not open
        if (item.submenu != 0) {
            open_popup(w, item.submenu);
        } else {
            close_menus(w);
            handle_message(w, WM_COMMAND, item.id, 0);
        }
        return true;
    }
    if (bar)  // no menu of that mnemonic on the bar: the menu ends (Windows beeps)
        close_menus(w);
    return true;
}

}  // namespace deskwand::platform::sim
