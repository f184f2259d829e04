// Keeping the overlay's window above other windows while it shows shapes, without taking activation.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand::overlay {

namespace nb = nanobind;

struct Run;

// Shapes of `overlay` changed (drawn, moved, recoloured, toggled by an animation): the GUI
// thread raises its window at its next pump. Called with the GIL held.
void note_shapes_changed(nb::handle overlay);

// Run by the pump on the GUI thread: raises the run's window back to the top of the topmost
// windows when shapes changed since the last raise, and also every `keep_on_top_period` while
// the canvas holds any shape, so a window raised or activated later does not hide them for
// long. Overlays made with topmost=False are left where they are.
void keep_on_top(nb::handle self, Run &run);

}  // namespace deskwand::overlay
