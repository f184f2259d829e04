// Small helpers the simulated desktop's source files share.
#pragma once

#include <cstdint>
#include <string>

namespace deskwand::platform::sim {

class SimDesktop;

// Records whether a desktop is alive, for the threads that end owning its mutexes (sim_mutexes.cpp).
void register_live_desktop(SimDesktop *desktop, bool alive);

// The process the desktop runs in: the owner of the windows a test creates without a process id.
unsigned long own_process_id();

// Edit and rich-edit control classes ("Edit", "RichEdit20W", "RICHEDIT50W", ...), ASCII case ignored.
bool edit_like_class(const std::u16string &class_name);

// A recorded unsigned argument (WPARAM, ULONG_PTR) as the record's signed 64-bit number.
inline std::int64_t as_arg(std::uint64_t v) { return static_cast<std::int64_t>(v); }

}  // namespace deskwand::platform::sim
