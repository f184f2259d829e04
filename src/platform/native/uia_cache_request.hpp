// The native backend's cache requests: what one of our requests asks UI Automation to fetch.
#pragma once

#include "platform/native/uia_com.hpp"
#include "platform/uia_api.hpp"

namespace deskwand::platform::uia::native {

// The cache request of one of our requests: its properties, the raw view, the subtree when
// it reaches below the element.
HRESULT make_cache_request(IUIAutomation &automation, const CacheRequest &request,
                           com::Ref<IUIAutomationCacheRequest> &out);

}  // namespace deskwand::platform::uia::native
