// Key combinations from braced names, and the Ctrl+letter shortcut presets.
#include "keyboard/held_keys.hpp"
#include "keyboard/key_names.hpp"
#include "keyboard/keyboard_methods.hpp"
#include "platform/python/calls.hpp"
#include "platform/win_constants.hpp"
#include "python/host.hpp"

namespace deskwand::keyboard {

namespace {

bool contains(nb::handle container, nb::handle item) {
    const int found = PySequence_Contains(container.ptr(), item.ptr());
    if (found < 0)
        throw nb::python_error();
    return found == 1;
}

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

}  // namespace

void send_keys_shortcut(nb::handle self, nb::handle keys) {
    nb::list names = extract_key_names(keys);
    HeldKeys held;
    for (nb::handle name : names) {
        nb::object upper = name.attr("upper")();
        nb::object code = key_code(name, upper);
        if (contains(module_attr("GlobalKeyNames"), upper)) {
            held.press_globally(virtual_key(code));
        } else if (!code.is_none()) {
            const std::uintptr_t wparam = message_param(code);
            const std::uint8_t vk = virtual_key(code);
            platform::post_message_checked(bound_window(self), platform::WM_KEYDOWN, wparam, 0);
            held.hold(vk);
            host_sleep(0.05);
        }
    }
    held.release_all();
    host_sleep(0.1);
}

void send_control_shortcut(nb::handle self, int letter_code) {
    const std::uint8_t ctrl = virtual_key(preset_control_key());
    HeldKeys held;
    held.press_globally(ctrl);
    host_sleep(0.1);
    platform::send_message(bound_window(self), platform::WM_KEYDOWN, static_cast<platform::WParam>(letter_code), 0);
    held.hold(static_cast<std::uint8_t>(letter_code));
    held.release_all();
    host_sleep(0.1);
}

}  // namespace deskwand::keyboard
