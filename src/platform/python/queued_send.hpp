// Sending a message that is never withdrawn, and learning when the window took it and whether it returned.
#pragma once

#include "platform/python/calls.hpp"

namespace deskwand::platform {

// What became of one message sent with send_queued.
enum class Queued {
    handled,      // taken, and its handler has returned
    pumping,      // taken; its handler still runs, in a loop that answers other messages
    not_queued,   // the system refused the message: nothing of it reached the window (`code`)
    unconfirmed,  // queued, but the window did not show by the deadline that it took it (`code`)
};
struct QueuedSend {
    Queued outcome;
    unsigned long code = 0;  // for not_queued and unconfirmed: 1400 gone, 1460 the bound, ...
};

// A handler of a mouse button-down may run a loop of its own (drag detection, the mouse
// tracking of list and tree views, a context menu) that takes the button-up only from the
// queue, and a handler of a button-up may open a modal loop (a message box); a caller must
// tell such a handler from a window that has not yet got to the message because it is busy
// with other senders. A fixed wait cannot: under load it gives up on a message the window has
// not taken yet, and Windows then withdraws that message unseen. So the message is sent with
// SendMessageCallback, which queues it for good, and a WM_NULL is sent behind it with the
// rest of the bound: a window thread takes sent messages in the order they were sent, so the
// answer to that WM_NULL means ours was taken. Whether its handler has returned then is the
// message's own answer, which has arrived by then if it returned. The GIL is released while
// waiting.
QueuedSend send_queued(Handle hwnd, unsigned msg, WParam wparam, LParam lparam, const SendDeadline &deadline);

// The code a failed call about `hwnd` reports: a window that no longer exists is 1400
// whatever the system said (Wine answers 5, access denied, for a window whose thread ended).
unsigned long window_failure_code(Handle hwnd, unsigned long code);

// answer_within with one code per cause: waits, the GIL released, until the window answers
// WM_NULL, at most until the deadline; raises the bounded-send error naming `msg` otherwise,
// 1400 for a window that is gone whatever the system said.
void window_answers_within(Handle hwnd, unsigned msg, const SendDeadline &deadline);

// send_message_bounded with one code per cause: a window that is gone is 1400 whatever the
// system said, a refusing one 5 with a text saying so.
LParam send_bounded_to_window(Handle hwnd, unsigned msg, WParam wparam, LParam lparam);

// Raises the module's error for a message the window did not take: 1400 for a window that is
// gone, 1460 for the bound ("SendMessageTimeout failed: ... (window 0x..., WM_LBUTTONUP)"),
// 5 for a window that refuses this process's messages, saying so.
// `call` is the failing call's name for that last case (the bounded-send error names
// SendMessageTimeout).
[[noreturn]] void raise_not_taken(Handle hwnd, unsigned msg, unsigned long code,
                                  const char *call = "SendMessageTimeout");

}  // namespace deskwand::platform
