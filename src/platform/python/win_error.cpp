// The module's Windows error type and the messages of the codes its backends report.
#include "platform/python/win_error.hpp"
#include "python/utf16.hpp"

#include <string>

#include <nanobind/stl/string.h>

#include "platform/win_api.hpp"
#include "python/error_type.hpp"
#include "python/raise.hpp"

namespace deskwand::platform {

namespace {
PyObject *error_type = nullptr;  // created once at import, lives for the process
}

// Made on first use: the Windows modules bound early in the import already carry it as
// their `error`, while the module binds it as `deskwand.error` at the end of its import.
nb::handle win_error_type() {
    if (error_type == nullptr) {
        error_type = make_error_type("deskwand.error", PyExc_OSError,
                                     "A Windows function failed; winerror holds its error code and funcname its name.");
    }
    return error_type;
}

void register_win_error(nb::module_ &m) { m.attr("error") = win_error_type(); }

// What the active backend's system says, without the line break Windows ends its texts with;
// "Unknown error." for a code the system has no text for.
nb::str win_error_text(unsigned long code) {
    std::u16string text = api().FormatMessageW(code);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
        text.pop_back();
    if (text.empty())
        return nb::str("Unknown error.");
    return from_utf16(text, "replace");
}

void raise_win_error(const char *funcname, unsigned long code) { raise_win_error(funcname, code, std::string()); }

void raise_win_error(const char *funcname, unsigned long code, const std::string &detail) {
    nb::object message = nb::str(funcname) + nb::str(" failed: ") + win_error_text(code);
    if (!detail.empty())
        message = message + nb::str((" (" + detail + ")").c_str());
    nb::object exc = nb::borrow(win_error_type())(code, message);
    exc.attr("winerror") = code;
    exc.attr("funcname") = funcname;
    raise_exception(exc);
}

void raise_last_error(const char *funcname) { raise_win_error(funcname, api().last_error()); }

}  // namespace deskwand::platform
