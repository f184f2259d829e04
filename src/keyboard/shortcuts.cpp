// Key combinations from braced names, and the Ctrl+letter shortcut presets.
#include <vector>

#include "keyboard/delivery_errors.hpp"
#include "keyboard/key_arguments.hpp"
#include "keyboard/key_names.hpp"
#include "keyboard/keyboard_methods.hpp"
#include "keyboard/thread_keys.hpp"
#include "platform/python/calls.hpp"
#include "platform/win_constants.hpp"
#include "python/gil.hpp"
#include "python/host.hpp"

namespace deskwand::keyboard {

namespace {

// The tables are module globals read at every use, so a caller's additions take effect.
// The name as written is looked up in CharacterCodes first, as the default of the
// SpecialKeyNames lookup.
nb::object key_code(nb::handle name, nb::handle upper_name) {
    nb::object typed = module_attr("CharacterCodes").attr("get")(name, nb::none());
    return module_attr("SpecialKeyNames").attr("get")(upper_name, typed);
}

// The control key of the presets: Ctrl unless DORAVUDO_CTRL names another special key.
nb::object preset_control_key() {
    nb::object special = module_attr("SpecialKeyNames");
    nb::object ctrl = special.attr("get")("CTRL");
    nb::object chosen = host_environ_get("DORAVUDO_CTRL");
    if (!chosen.is_none() && nb::len(chosen) > 0)
        ctrl = special.attr("get")(chosen.attr("upper")(), ctrl);
    return ctrl;
}

// Hands the keys to the window's thread with the GIL released: the delivery waits for the
// window (up to the send bound) and makes no Python call, so a thread parked at exit is never
// caught between pressing and releasing. Once the interpreter exits no delivery starts: the
// thread parks here instead (the exit would end it in the middle, with keys marked down).
void deliver(nb::handle self, const std::vector<std::uint8_t> &keys, const char *what) {
    const platform::Handle hwnd = window_handle(self);
    const unsigned timeout_ms = platform::send_timeout_ms();
    if (delivery_refused_for_exit())
        park_holding_gil();
    Delivery delivery;
    {
        ReleasedGil unlocked;
        delivery = deliver_keys(hwnd, keys, timeout_ms);
    }
    if (delivery.failure && delivery_refused_for_exit())
        park_holding_gil();  // the exit ended the wait: no traceback from an ending program
    if (delivery.own_thread)
        raise_own_thread_window(what, hwnd);
    if (delivery.failure)
        raise_delivery_failure(hwnd, delivery.failure);
}

}  // namespace

void send_keys_shortcut(nb::handle self, nb::handle keys) {
    nb::list names = extract_key_names(keys);
    std::vector<std::uint8_t> codes;
    for (nb::handle name : names) {
        nb::object code = key_code(name, name.attr("upper")());
        if (!code.is_none())
            codes.push_back(virtual_key(code));
    }
    if (!codes.empty())
        deliver(self, codes, "send_keys_shortcut");
    host_sleep(0.1);
}

void send_control_shortcut(nb::handle self, int letter_code) {
    const std::uint8_t ctrl = virtual_key(preset_control_key());
    deliver(self, {ctrl, static_cast<std::uint8_t>(letter_code)}, "shortcut");
    host_sleep(0.1);
}

}  // namespace deskwand::keyboard
