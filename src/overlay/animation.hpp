// Blinking and flashing of shape handles on Tk timers of the GUI thread.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand::overlay {

namespace nb = nanobind;

// The stop step of stop_blink, run on the GUI thread: cancels a pending blink tick and shows
// the item again; does nothing when no blink was started.
void stop_blink_now(nb::handle shape);

void start_blink(nb::object self, nb::object interval_ms);
void flash(nb::object self, nb::object times, nb::object interval_sec, nb::object keep, nb::object end_visible);

}  // namespace deskwand::overlay
