// Errors of failing Windows calls, raised as one OSError subclass that names the call.
#pragma once

#include <nanobind/nanobind.h>

#include <string>

namespace deskwand::platform {

namespace nb = nanobind;

// The exception type `deskwand.error` (also reachable as win32gui.error and friends): an
// OSError subclass raised as error(code, "<call> failed: <text>") and carrying `winerror`
// (the Windows error code) and `funcname` (the failing call), so it reads
// "[Errno 1400] GetWindowRect failed: Invalid window handle.".
nb::handle win_error_type();
void register_win_error(nb::module_ &m);

// Raises for the failing call `funcname` with the given (or the backend's last) error code.
[[noreturn]] void raise_win_error(const char *funcname, unsigned long code);
// The same with what the call was about appended: "... failed: <text> (<detail>)".
[[noreturn]] void raise_win_error(const char *funcname, unsigned long code, const std::string &detail);
[[noreturn]] void raise_last_error(const char *funcname);

// The system's text of a Windows error code ("Invalid window handle."), from FormatMessageW.
nb::str win_error_text(unsigned long code);

}  // namespace deskwand::platform
