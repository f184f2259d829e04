// The simulated desktop's clipboard and the global memory blocks that carry its data.
#include "platform/sim/sim_desktop.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

#include "platform/sim/sim_call.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::platform::sim {

namespace {

// Requests above this (2^31 bytes) make GlobalAlloc fail with not_enough_memory; a request of
// exactly this many bytes is allowed.
constexpr std::size_t max_block_bytes = std::size_t{1} << 31;

// The clipboard is open for one thread at a time.
std::size_t this_thread_key() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }

}  // namespace

// ---------------------------------------------------------------- set-up and inspection

std::optional<std::u16string> SimDesktop::clipboard_text() const {
    Lock lock(mutex_);
    // This has no value after reset or EmptyClipboard. That differs from an empty string, which
    // SetClipboardData stores for a block whose first unit is zero.
    return clipboard_;
}

void SimDesktop::set_clipboard_text(const std::u16string &text) {
    Lock lock(mutex_);
    clipboard_ = text;
}

void SimDesktop::hold_clipboard(bool held) {
    Lock lock(mutex_);
    // While the clipboard is held, OpenClipboard fails with access denied for every thread, even
    // one that already has it open.
    clipboard_held_ = held;
}

std::size_t SimDesktop::live_memory_blocks() const {
    Lock lock(mutex_);
    // Counts the blocks that have been neither freed nor handed to the clipboard by
    // SetClipboardData.
    return memory_.size();
}

// ---------------------------------------------------------------- user32: clipboard

bool SimDesktop::OpenClipboard(Handle owner) {
    Call call(*this, "OpenClipboard", {owner});
    if (call.injected_failure())
        return false;
    // An owner of 0 opens without a window. Any other owner must name a window, or the call ends
    // with last error 1400 from window_or_fail.
    if (owner != 0 && window_or_fail(owner) == nullptr)
        return false;
    std::size_t me = this_thread_key();
    // The opening thread may open again while it has the clipboard; only another thread, or a
    // hold, is refused.
    if (clipboard_held_ || (clipboard_open_ && clipboard_thread_ != me)) {
        fail(winerror::access_denied);
        return false;
    }
    clipboard_open_ = true;
    clipboard_thread_ = me;
    return true;
}

bool SimDesktop::EmptyClipboard() {
    Call call(*this, "EmptyClipboard", {});
    if (call.injected_failure())
        return false;
    if (!clipboard_open_ || clipboard_thread_ != this_thread_key()) {
        fail(winerror::clipboard_not_open);
        return false;
    }
    clipboard_.reset();
    return true;
}

Handle SimDesktop::SetClipboardData(unsigned format, Handle memory) {
    Call call(*this, "SetClipboardData");  // recorded with the text when the block holds one
    auto block = memory_.find(memory);
    std::optional<std::u16string> text;
    // Only CF_UNICODETEXT data from a live block becomes text. Other formats still pass the block
    // to the system below but leave clipboard_ as it was.
    if (block != memory_.end() && format == CF_UNICODETEXT) {
        // Zero-terminated UTF-16 within the block (the end of the block ends an unterminated text).
        const auto *units = reinterpret_cast<const char16_t *>(block->second.data.get());
        // An odd trailing byte is ignored: a 7-byte block holding 'h', 'i', 0 gives count 3 and
        // the text "hi".
        std::size_t count = block->second.size / 2;
        std::u16string t;
        for (std::size_t i = 0; i < count && units[i] != 0; ++i)
            t.push_back(units[i]);
        text = std::move(t);
    }
    // The call is recorded before the failure check, so an injected failure still shows the text
    // the caller tried to set.
    if (text)
        call.record({static_cast<std::int64_t>(format), *text});
    else
        call.record({static_cast<std::int64_t>(format), memory});
    if (call.injected_failure())
        return 0;
    if (!clipboard_open_ || clipboard_thread_ != this_thread_key()) {
        fail(winerror::clipboard_not_open);
        return 0;
    }
    // This is checked after the open state, so a thread without the clipboard open gets
    // clipboard_not_open even for an unknown handle.
    if (block == memory_.end()) {
        fail(winerror::invalid_handle);
        return 0;
    }
    if (text)
        clipboard_ = std::move(text);
    memory_.erase(block);  // the system owns the block now
    return memory;
}

bool SimDesktop::CloseClipboard() {
    Call call(*this, "CloseClipboard", {});
    if (call.injected_failure())
        return false;
    if (!clipboard_open_ || clipboard_thread_ != this_thread_key()) {
        fail(winerror::clipboard_not_open);
        return false;
    }
    clipboard_open_ = false;
    clipboard_thread_ = 0;
    return true;
}

// ---------------------------------------------------------------- kernel32: global memory

Handle SimDesktop::GlobalAlloc(unsigned, std::size_t bytes) {
    Call call(*this, "GlobalAlloc");
    if (call.injected_failure())
        return 0;
    if (bytes > max_block_bytes) {
        fail(winerror::not_enough_memory);
        return 0;
    }
    Handle h = new_handle();
    MemoryBlock &block = memory_[h];
    // A zero-byte request still gets a one-byte buffer so data is never null, while size stays 0
    // for GlobalSize.
    block.data = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(bytes, 1));  // zero-filled
    block.size = bytes;
    return h;
}

void *SimDesktop::GlobalLock(Handle memory) {
    Call call(*this, "GlobalLock");
    if (call.injected_failure())
        return nullptr;
    auto it = memory_.find(memory);
    if (it == memory_.end()) {
        fail(winerror::invalid_handle);
        return nullptr;
    }
    // Each lock adds one. GlobalUnlock takes them off one at a time, and the pointer stays the
    // same while the block lives.
    ++it->second.locks;
    return it->second.data.get();
}

bool SimDesktop::GlobalUnlock(Handle memory) {
    Call call(*this, "GlobalUnlock");
    if (call.injected_failure())
        return false;
    auto it = memory_.find(memory);
    if (it == memory_.end()) {
        fail(winerror::invalid_handle);
        return false;
    }
    // Unlocking a block that is not locked keeps the count at 0 and, like the last unlock, answers
    // false with error 0.
    if (it->second.locks > 0)
        --it->second.locks;
    if (it->second.locks == 0) {
        fail(0);  // FALSE with NO_ERROR: the block is now unlocked
        return false;
    }
    return true;
}

std::size_t SimDesktop::GlobalSize(Handle memory) {
    Call call(*this, "GlobalSize");
    if (call.injected_failure())
        return 0;
    auto it = memory_.find(memory);
    if (it == memory_.end()) {
        fail(winerror::invalid_handle);
        return 0;
    }
    return it->second.size;
}

Handle SimDesktop::GlobalFree(Handle memory) {
    Call call(*this, "GlobalFree");
    // GlobalFree answers the handle on failure and 0 on success; the block's lock count does not
    // stop a free.
    if (call.injected_failure())
        return memory;
    auto it = memory_.find(memory);
    if (it == memory_.end()) {
        fail(winerror::invalid_handle);
        return memory;
    }
    memory_.erase(it);
    return 0;
}

}  // namespace deskwand::platform::sim
