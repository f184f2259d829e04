// The native backend's answers: a cached subtree of UI Automation laid out as a request's flat list.
#pragma once

#include <vector>

#include "platform/native/uia_com.hpp"
#include "platform/uia_api.hpp"

namespace deskwand::platform::uia::native {

// Appends the cached subtree under `root` to `out` in tree order, to the request's depth, each
// element holding a reference of its own. E_NOTIMPL when the core keeps no cached children
// (Wine's): the caller finds the descendants otherwise.
HRESULT flatten(IUIAutomationElement &root, const CacheRequest &request, std::vector<ElementData> &out);

}  // namespace deskwand::platform::uia::native
