// Buffers lent to a window of this process by message, kept for good once it may answer late.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace deskwand::finding {

// A message such as WM_GETTEXT carries the address of the caller's buffer, and within one
// process Windows hands the window that very address. When SendMessageTimeoutW gives up,
// Windows withdraws the message only if the window's thread has not taken it yet; a message
// already taken is finished all the same, and the window writes its answer into the buffer
// however late that is. So a buffer whose message timed out must never be freed or reused: it
// is parked here for the life of the process.
//
// Parking is bounded: every buffer is reserved before its message is sent, and once the
// reservations would pass `limit_units` the caller is refused and must read without a message.
// A window whose message timed out still owes its answer: it is not lent another buffer until
// it has shown it answers again (owes / owe / settled), so that one hung window, asked by every
// search, cannot spend the bound that all windows of the process share.
class ParkedBuffers {
public:
    static constexpr std::size_t limit_units = std::size_t{1} << 19;  // 1 MiB of UTF-16 units

    // Reserves room for a buffer of `units`; false when parking it could pass the limit.
    static bool reserve(std::size_t units);
    // The message was answered (or never taken): the buffer may be freed, its room is free again.
    static void release(std::size_t units);
    // The message timed out: the buffer is kept, its reservation with it.
    static void park(std::unique_ptr<char16_t[]> buffer);

    // Windows that owe an answer: marked when their message timed out, cleared once they
    // answered a message without a buffer (the caller's WM_NULL) or are gone.
    static bool owes(std::uintptr_t hwnd);
    static void owe(std::uintptr_t hwnd);
    static void settled(std::uintptr_t hwnd);
};

}  // namespace deskwand::finding
