// Braced key names found over code points, matching the lazy regular expression \{(.*?)\}.
#include "keyboard/key_names.hpp"
#include "python/raise.hpp"

namespace deskwand::keyboard {

namespace {

[[noreturn]] void raise_not_text(nb::handle keys) {
    // The regular expression's own error, in the running host's wording (which changed in
    // 3.11): the search itself refuses the argument.
    nb::module_::import_("re").attr("findall")("\\{(.*?)\\}", keys);
    if (PyObject_CheckBuffer(keys.ptr()))
        raise(PyExc_TypeError, "cannot use a string pattern on a bytes-like object");
    raise(PyExc_TypeError, "expected string or bytes-like object");
}

}  // namespace

nb::list extract_key_names(nb::handle keys) {
    if (!PyUnicode_Check(keys.ptr()))
        raise_not_text(keys);
    PyObject *text = keys.ptr();
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(text) != 0)
        throw nb::python_error();
#endif
    const int kind = PyUnicode_KIND(text);
    const void *data = PyUnicode_DATA(text);
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);

    nb::list names;
    Py_ssize_t i = 0;
    while (i < length) {
        if (PyUnicode_READ(kind, data, i) != '{') {
            ++i;
            continue;
        }
        Py_ssize_t j = i + 1;
        Py_UCS4 stop = 0;
        for (; j < length; ++j) {
            stop = PyUnicode_READ(kind, data, j);
            if (stop == '}' || stop == '\n')
                break;
        }
        if (j == length)
            break;  // no closing brace before the end: no later "{" can match either
        if (stop == '\n') {
            // Every "{" between i and the line feed meets the same line feed first, so none of
            // them opens a name; skipping them keeps the scan linear.
            i = j + 1;
            continue;
        }
        PyObject *name = PyUnicode_Substring(text, i + 1, j);
        if (name == nullptr)
            throw nb::python_error();
        names.append(nb::steal(name));
        i = j + 1;
    }
    return names;
}

}  // namespace deskwand::keyboard
