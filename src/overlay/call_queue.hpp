// The overlay's call queue (its queue.Queue `_q`): put and take as Queue's own methods do.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand::overlay {

namespace nb = nanobind;

// Queue.put(item). For a plain unbounded queue.Queue the same steps run natively under the
// queue's mutex (append, unfinished_tasks + 1, notify a waiting get), which costs a fraction
// of the Python method; any other queue object gets its own put called.
void queue_put(nb::handle q, nb::handle item);

// Queue.get_nowait(), or an invalid object when the queue is empty; natively as above.
nb::object queue_take(nb::handle q);

}  // namespace deskwand::overlay
