// A control's text by WM_GETTEXTLENGTH / WM_GETTEXT within the send bound: Win32.text().
#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "finding/definitions.hpp"
#include "finding/parked_buffers.hpp"
#include "platform/python/calls.hpp"
#include "platform/python/win_error.hpp"
#include "platform/win_constants.hpp"
#include "python/class_builder.hpp"
#include "python/gil.hpp"
#include "python/utf16.hpp"

namespace deskwand {
namespace finding {

namespace {

#define TEXT_DOC_LINE(text) "        " text "\n"

using platform::Handle;
using platform::LParam;
using platform::WParam;

// A text longer than this (in UTF-16 units) is cut here: the buffer is reserved before the
// message is sent, and a control that claims more is not believed blindly.
constexpr std::size_t largest_text_units = std::size_t{1} << 22;
// WM_GETTEXTLENGTH may count less than WM_GETTEXT then copies (the text grew in between): the
// read grows its buffer and asks again at most this many times.
constexpr int regrow_tries = 4;

struct TextRead {
    std::u16string text;
    unsigned long error = 0;  // nonzero: the send that failed, and why
    unsigned failed_msg = 0;
};

// One bounded send; false with read.error set when the window did not answer.
bool ask(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, const platform::SendDeadline &deadline,
         WParam &answer, TextRead &read) {
    platform::WinApi &api = platform::api();
    if (api.SendMessageTimeoutW(hwnd, msg, wparam, lparam, platform::SMTO_ABORTIFHUNG, deadline.left_ms(), &answer))
        return true;
    read.error = api.IsWindow(hwnd) ? api.last_error() : platform::winerror::invalid_window_handle;
    if (read.error == 0)
        read.error = platform::winerror::timeout;
    read.failed_msg = msg;
    return false;
}

// Runs with the GIL released. Windows copies WM_GETTEXT's text across processes itself; a window
// of this process writes into our buffer directly, even after the wait gave up if its thread had
// taken the message by then, so a buffer whose message timed out is parked, never freed
// (finding/parked_buffers.hpp). Every read is treated so: asking whose window it is would cost
// a call to the system per control, more than the parking of the rare timeout.
TextRead read_text(Handle hwnd, const platform::SendDeadline &deadline) {
    TextRead read;
    WParam length = 0;
    if (!ask(hwnd, platform::WM_GETTEXTLENGTH, 0, 0, deadline, length, read))
        return read;
    std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(length), largest_text_units) + 1;
    for (int attempt = 0; attempt < regrow_tries; ++attempt) {
        if (!ParkedBuffers::reserve(units)) {
            read.error = platform::winerror::not_enough_memory;
            read.failed_msg = platform::WM_GETTEXT;
            return read;
        }
        auto buffer = std::make_unique<char16_t[]>(units);
        buffer[0] = 0;
        WParam copied = 0;
        if (!ask(hwnd, platform::WM_GETTEXT, static_cast<WParam>(units), reinterpret_cast<LParam>(buffer.get()),
                 deadline, copied, read)) {
            ParkedBuffers::park(std::move(buffer));
            return read;
        }
        ParkedBuffers::release(units);
        const std::size_t got = std::min<std::size_t>(static_cast<std::size_t>(copied), units - 1);
        read.text.assign(buffer.get(), got);
        // A full buffer may mean the text grew after its length was asked: ask again, larger.
        if (got < units - 1 || units > largest_text_units)
            return read;
        units = std::min(units * 2, largest_text_units + 1);
    }
    return read;
}

nb::str text(nb::handle self) {
    const Handle hwnd = window_handle(self);
    const platform::SendDeadline deadline;
    TextRead read;
    {
        ReleasedGil unlocked;
        read = read_text(hwnd, deadline);
    }
    if (read.error != 0)
        platform::raise_window_failure("SendMessageTimeout", hwnd, read.failed_msg, true, read.error);
    return from_utf16(read.text);
}

}  // namespace
}  // namespace finding

void add_text_method(ClassBuilder &win32) {
    using namespace finding;
    win32.method("text", "(self) -> str",
                 "\n" TEXT_DOC_LINE("The window's own text as its procedure answers WM_GETTEXT: what an Edit or")
                     TEXT_DOC_LINE("RichEdit control holds, a button's or a static's label, a top-level window's")
                         TEXT_DOC_LINE("title; also for windows of other processes, whose stored caption (title())")
                             TEXT_DOC_LINE("lacks an edit control's text. Each message waits at most the send bound")
                                 TEXT_DOC_LINE("(DESKWAND_SEND_TIMEOUT, 5 s by default), all of them together too;")
                                     TEXT_DOC_LINE("a window that does not answer in time raises deskwand.error 1460,")
                                         TEXT_DOC_LINE("one that does not exist 1400.") "        ",
                 &text, nb::arg("self"));
}

}  // namespace deskwand
