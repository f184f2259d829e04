// Keys given back: release_keys() for what a killed caller left, and the deliveries finished at interpreter exit.
#include <vector>

#include "keyboard/definitions.hpp"
#include "keyboard/delivery_errors.hpp"
#include "keyboard/thread_keys.hpp"
#include "platform/python/calls.hpp"
#include "python/class_builder.hpp"
#include "python/gil.hpp"

namespace deskwand {

namespace {

// A delivery holds keys down only after its window answered, and a window that just answered
// takes the rest in moments: long enough for one to a slow window (a tenth of a second a key)
// to end, short enough not to hang the exit.
constexpr double exit_wait_seconds = 5.0;

constexpr const char *release_keys_doc =
    "Give back every key marked down in the keyboard state of the window's thread that is not down on "
    "the keyboard, and return their virtual-key codes.\n"
    "\n"
    "A script killed in the middle of a key combination (os._exit, TerminateProcess) can leave its "
    "modifiers marked down for the window's thread, so that the user's typing there arrives as Ctrl+key. "
    "The next combination sent to that thread gives them back by itself; this call does it at once.\n"
    "\n"
    "Args:\n"
    "    window: a Win32 object or a window handle (int).\n";

nb::list release_keys(nb::handle window) {
    const platform::Handle hwnd = PyLong_Check(window.ptr()) ? platform::to_handle(window) : window_handle(window);
    const unsigned timeout_ms = platform::send_timeout_ms();
    keyboard::DeliveryFailure failure;
    std::vector<std::uint8_t> released;
    {
        ReleasedGil unlocked;
        released = keyboard::release_thread_keys(hwnd, timeout_ms, failure);
    }
    if (failure)
        keyboard::raise_delivery_failure(hwnd, failure);
    nb::list codes;
    for (std::uint8_t vk : released)
        codes.append(nb::int_(vk));
    return codes;
}

void finish_deliveries() {
    ReleasedGil unlocked;
    keyboard::finish_deliveries_for_exit(exit_wait_seconds);
}

}  // namespace

void define_key_recovery(nb::module_ &m) {
    m.attr("release_keys") =
        module_function("release_keys", "(window) -> list[int]", release_keys_doc, &release_keys, nb::arg("window"));
    // A daemon thread in the middle of a combination when the interpreter exits would be ended
    // by the exit with the target thread's keys marked down: let it give them back first.
    nb::module_::import_("atexit").attr("register")(nb::cpp_function(&finish_deliveries));
}

}  // namespace deskwand
