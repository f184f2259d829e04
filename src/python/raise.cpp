// The printf-style raiser and the named raisers of the messages raised in many places.
#include "python/raise.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "python/object_text.hpp"

namespace deskwand {

// The message is formatted in two passes: vsnprintf with a null buffer only measures it, then the
// string is sized one longer so the terminator fits, filled, and trimmed back. For example,
// "expected %d, got %zu" with 3 and 5 measures 17 and fills 18 bytes. The va_copy is needed
// because a va_list that one vsnprintf has consumed cannot be read again.
void raise(nb::handle type, const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string message;
    // A zero or negative length (an empty result, or a formatting failure) leaves the message
    // empty.
    if (length > 0) {
        message.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(message.data(), message.size(), format, args);
        message.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    raise(type.ptr(), message);
}

void raise_wrong_type(const char *what, const char *expected, nb::handle value) {
    // The type name is quoted by hand; 658 needs no quotes, since a repr already quotes strings.
    raise(PyExc_TypeError, "%s must be %s, not '%s'", what, expected, type_text(value).c_str());
}

void raise_wrong_value(const char *what, const char *expected, nb::handle value) {
    raise(PyExc_ValueError, "%s must be %s, not %s", what, expected, repr_text(value).c_str());
}

}  // namespace deskwand
