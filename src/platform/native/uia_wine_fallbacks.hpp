// The native backend's ways round a UI Automation core that lacks a call (Wine's): the same answers by other calls.
#pragma once

#include <atomic>
#include <vector>

#include "platform/native/uia_com.hpp"
#include "platform/uia_api.hpp"

namespace deskwand::platform::uia::native {

// Whether the core answered a subtree request with E_NOTIMPL (Wine's keeps no cached children):
// from then on a subtree request goes straight to descendants_by_find_all.
extern std::atomic<bool> core_caches_no_subtree;

// The element's descendants (to the request's depth) for a core that caches no subtree, after
// the element itself at the front of `out`: found with FindAllBuildCache, all at once when no
// structure is needed, else level by level under each element in tree order (one call per
// element that is expanded).
HRESULT descendants_by_find_all(IUIAutomation &a, IUIAutomationElement &root, const CacheRequest &request,
                                IUIAutomationCacheRequest &cache, std::vector<ElementData> &out);

// A window's element with `cache` built: ElementFromHandleBuildCache, or for a core without the
// combined call the element, then its cache.
HRESULT element_from_handle(IUIAutomation &a, Handle hwnd, IUIAutomationCacheRequest &cache,
                            com::Ref<IUIAutomationElement> &found);

// The element's parent in the raw view with `cache` built (S_OK and none for the root), by a
// walker of the raw view (Wine has no ready-made RawViewWalker); for a core without the
// combined call the parent, then its cache.
HRESULT parent_element(IUIAutomation &a, IUIAutomationElement &element, IUIAutomationCacheRequest &cache,
                       com::Ref<IUIAutomationElement> &found);

}  // namespace deskwand::platform::uia::native
