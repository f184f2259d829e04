// SetClipboardText: Unicode text onto the clipboard as CF_UNICODETEXT.
#include <cstring>

#include "keyboard/definitions.hpp"
#include "platform/python/win_error.hpp"
#include "platform/win_api.hpp"
#include "platform/win_constants.hpp"
#include "python/class_builder.hpp"
#include "python/raise.hpp"
#include "python/utf16.hpp"

namespace deskwand {

namespace {

// Rejects non-text before the clipboard is touched, with the host's error for a value that
// has no length and a plain TypeError for other non-str values.
void require_text(nb::handle text) {
    if (PyUnicode_Check(text.ptr()))
        return;
    if (PyObject_Length(text.ptr()) < 0)
        throw nb::python_error();
    raise(PyExc_TypeError, "SetClipboardText() argument must be str, not " + std::string(Py_TYPE(text.ptr())->tp_name));
}

// Holds the clipboard open; closing it is guaranteed whatever happens in between.
class OpenClipboard {
public:
    explicit OpenClipboard(platform::WinApi &api) : api_(api), open_(api.OpenClipboard(0)) {}
    OpenClipboard(const OpenClipboard &) = delete;
    OpenClipboard &operator=(const OpenClipboard &) = delete;
    ~OpenClipboard() {
        if (open_)
            api_.CloseClipboard();
    }
    bool is_open() const { return open_; }

private:
    platform::WinApi &api_;
    bool open_;
};

// A global memory block that is freed unless ownership passes to the clipboard.
class GlobalBlock {
public:
    GlobalBlock(platform::WinApi &api, platform::Handle handle) : api_(api), handle_(handle) {}
    GlobalBlock(const GlobalBlock &) = delete;
    GlobalBlock &operator=(const GlobalBlock &) = delete;
    ~GlobalBlock() {
        if (handle_ != 0)
            api_.GlobalFree(handle_);
    }
    platform::Handle get() const { return handle_; }
    void hand_over() { handle_ = 0; }

private:
    platform::WinApi &api_;
    platform::Handle handle_;
};

// wcsncpy(destination, source, count): stops after the first zero unit and fills the rest of
// the `count` units with zeros.
void copy_like_wcsncpy(char16_t *destination, std::u16string_view source, std::size_t count) {
    std::size_t i = 0;
    for (; i < count && i < source.size() && source[i] != 0; ++i)
        destination[i] = source[i];
    for (; i < count; ++i)
        destination[i] = 0;
}

bool set_clipboard_text(nb::handle text) {
    require_text(text);
    const std::u16string units = to_utf16(text);

    platform::WinApi &api = platform::api();
    OpenClipboard clipboard(api);
    if (!clipboard.is_open())
        return false;
    // Without emptying it the clipboard is not this caller's to fill: the old contents stay,
    // and the answer says so.
    if (!api.EmptyClipboard())
        return false;

    // Sized in code units plus the terminator, so text beyond U+FFFF arrives whole.
    const std::size_t count = units.size() + 1;
    GlobalBlock memory(api, api.GlobalAlloc(platform::GMEM_FIXED, count * sizeof(char16_t)));
    if (memory.get() == 0)
        platform::raise_last_error("GlobalAlloc");
    void *address = api.GlobalLock(memory.get());
    if (address == nullptr)
        platform::raise_last_error("GlobalLock");
    copy_like_wcsncpy(static_cast<char16_t *>(address), units, count);
    api.GlobalUnlock(memory.get());
    // Once SetClipboardData succeeds the system owns the block; if it fails the block is
    // still ours and is freed, and the text did not arrive: False, not a success.
    if (api.SetClipboardData(platform::CF_UNICODETEXT, memory.get()) == 0)
        return false;
    memory.hand_over();
    return true;
}

}  // namespace

void define_clipboard(nb::module_ &m) {
    m.attr("SetClipboardText") = module_function(
        "SetClipboardText", "(text: str) -> bool", "\n    Return bool, True if succeed otherwise False.\n    ",
        [](nb::handle text) { return set_clipboard_text(text); }, nb::arg("text"));
}

}  // namespace deskwand
