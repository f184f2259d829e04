// Python str to and from UTF-16 code units, through the host's own codec.
#include "python/utf16.hpp"

#include <cstring>

#include "python/raise.hpp"

namespace deskwand {

std::u16string to_utf16(nb::handle text) {
    if (!PyUnicode_Check(text.ptr()))
        raise(PyExc_TypeError, "expected a str");
    // "surrogatepass" encodes a lone surrogate as its own code unit instead of failing. The
    // little-endian codec writes no byte order mark, so the bytes are exactly the code units.
    nb::object encoded = nb::steal(PyUnicode_AsEncodedString(text.ptr(), "utf-16-le", "surrogatepass"));
    if (!encoded.is_valid())
        throw nb::python_error();
    const char *data = PyBytes_AS_STRING(encoded.ptr());
    // UTF-16 output is always a whole number of two-byte units, so halving the byte count loses
    // nothing.
    std::size_t units = static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())) / 2;
    std::u16string out(units, u'\0');
    std::memcpy(out.data(), data, units * 2);
    return out;
}

nb::str from_utf16(std::u16string_view text, const char *errors) {
    // -1 selects little-endian decoding; with it, a leading byte order mark is not stripped but
    // kept as a character.
    int little_endian = -1;
    PyObject *s =
        PyUnicode_DecodeUTF16(reinterpret_cast<const char *>(text.data()),
                              static_cast<Py_ssize_t>(text.size() * sizeof(char16_t)), errors, &little_endian);
    if (s == nullptr)
        throw nb::python_error();
    return nb::steal<nb::str>(s);
}

}  // namespace deskwand
