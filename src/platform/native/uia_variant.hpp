// The native backend's property values: VARIANTs as UI Automation gives them, stored into an element's fields.
#pragma once

#include "platform/native/uia_com.hpp"
#include "platform/uia_api.hpp"

namespace deskwand::platform::uia::native {

// Reads the properties `properties` (bits of `prop`) of the element into `e`: the cached ones of
// a request (`cached`), or each now. Sets `e.fetched`.
HRESULT read_properties(IUIAutomationElement &element, unsigned properties, bool cached, ElementData &e);

}  // namespace deskwand::platform::uia::native
