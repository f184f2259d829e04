// The native backend's pattern calls: each Action through the element's control pattern interface.
#pragma once

#include <string>

#include "platform/native/uia_com.hpp"
#include "platform/uia_api.hpp"

namespace deskwand::platform::uia::native {

// Makes the pattern call `action` on the element now (`text` is SetValue's); UIA_E_NOTSUPPORTED
// when the element lacks the pattern.
HRESULT call_pattern(IUIAutomationElement &e, Action action, const std::u16string &text);

}  // namespace deskwand::platform::uia::native
