// Text on X11: the RENDER extension set up on a Tk display before Xft, so that closing the display leaves nothing
// stale.
#pragma once

#include <nanobind/nanobind.h>

namespace deskwand::tk {

namespace nb = nanobind;

// Call on the GUI thread before the first text item of `widget`'s Tk display. Tk draws text
// with Xft, which registers itself on the display before it asks libXrender for RENDER; when
// the display closes (Tcl forgetting an ended GUI thread closes it), libXrender's cleanup then
// runs first and Xft's own cleanup makes libXrender record the closing display again. A
// display that a later GUI thread opens at the same address inherits that stale record, and
// its first text sends requests the X server rejects (BadRequest, BadLength), which ends the
// process. Asking for RENDER first puts libXrender's cleanup after Xft's. Does nothing on
// Windows and where Tk draws without Xft.
void prepare_text_drawing(nb::handle widget);

}  // namespace deskwand::tk
