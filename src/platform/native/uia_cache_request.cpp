// The native backend's cache requests: the properties of the rows asked for, the raw view, the request's scope.
#include "platform/native/uia_cache_request.hpp"

namespace deskwand::platform::uia::native {

using com::Ref;

// Builds the cache request step by step and returns the first failing HRESULT as it is, leaving
// out partly set up.
HRESULT make_cache_request(IUIAutomation &automation, const CacheRequest &request,
                           Ref<IUIAutomationCacheRequest> &out) {
    HRESULT hr = automation.CreateCacheRequest(out.out());
    if (FAILED(hr))
        return hr;
    // Rows with id 0 are skipped, whatever the request's bits.
    for (const PropertyRow &p : property_rows)
        if (p.id != 0 && (request.properties & p.bit) && FAILED(hr = out->AddProperty(p.id)))
            return hr;
    // The patterns bit adds each pattern's availability property, so the cache shows which
    // patterns the element offers.
    if (request.properties & prop::patterns)
        for (const PatternRow &p : pattern_rows)
            if (FAILED(hr = out->AddProperty(p.available_id)))
                return hr;
    Ref<IUIAutomationCondition> raw;
    if (FAILED(hr = automation.get_RawViewCondition(raw.out())))
        return hr;
    if (FAILED(hr = out->put_TreeFilter(raw.get())))
        return hr;
    // Depth 0 caches the element alone and depth 1 adds its children; any larger depth, such as 3,
    // caches every descendant, not just three levels.
    const TreeScope scope =
        request.depth == 0   ? TreeScope_Element
        : request.depth == 1 ? static_cast<TreeScope>(TreeScope_Element | TreeScope_Children)
                             : static_cast<TreeScope>(TreeScope_Element | TreeScope_Children | TreeScope_Descendants);
    return out->put_TreeScope(scope);
}

}  // namespace deskwand::platform::uia::native
