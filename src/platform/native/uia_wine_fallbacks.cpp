// The native backend's ways round a core that lacks a call (Wine's): subtrees by FindAll, the combined calls in two.
#include "platform/native/uia_wine_fallbacks.hpp"

#include <memory>

#include "platform/native/uia_variant.hpp"
#include "platform/native/uia_worker.hpp"

namespace deskwand::platform::uia::native {

using Tree = std::vector<ElementData>;

// Starts false; only the definition lives here, and the subtree path reads and sets it.
std::atomic<bool> core_caches_no_subtree{false};

// Tree-order path: out must already hold the root's ElementData at its front, because it is moved
// out as the walk's first entry and out is then replaced. Fast path: the found descendants are
// appended after whatever out holds.
HRESULT descendants_by_find_all(IUIAutomation &a, IUIAutomationElement &root, const CacheRequest &request,
                                IUIAutomationCacheRequest &cache, std::vector<ElementData> &out) {
    Ref<IUIAutomationCondition> all;
    // The raw view condition matches every element, so each FindAll call returns all elements in
    // its scope.
    HRESULT hr = a.get_RawViewCondition(all.out());
    if (FAILED(hr))
        return hr;
    // The found elements with their cached properties, as children of `parent` at `depth`.
    auto read = [&](IUIAutomationElementArray &found, int parent, int depth, Tree &into) {
        // Elements whose GetElement fails or yields null are skipped. The first failed property
        // read abandons the whole call, and its HRESULT is returned. Each kept element owns its
        // reference through its NativeRef.
        int count = 0;
        found.get_Length(&count);
        for (int i = 0; i < count; ++i) {
            IUIAutomationElement *e = nullptr;
            if (FAILED(found.GetElement(i, &e)) || e == nullptr)
                continue;
            ElementData data;
            data.ref = std::make_shared<NativeRef>(e);
            data.parent = parent;
            data.depth = depth;
            const HRESULT properties = read_properties(*e, request.properties, true, data);
            if (FAILED(properties))
                return properties;
            into.push_back(std::move(data));
        }
        return S_OK;
    };
    // Unlimited depth with no structure wanted: a single FindAll over all descendants. Each one is
    // recorded as a child of index 0 at depth 1, so the flat list keeps no real parentage. A
    // success that finds nothing returns hr with nothing appended.
    if (request.depth < 0 && !request.structure) {
        Ref<IUIAutomationElementArray> found;
        hr = root.FindAllBuildCache(TreeScope_Descendants, all.get(), &cache, found.out());
        return FAILED(hr) || !found ? hr : read(*found.get(), 0, 1, out);
    }
    // Tree order: an element is placed when it is reached, then its children are fetched and
    // reached in their order before its next sibling.
    Tree ordered;
    // An explicit stack instead of recursion. Children are pushed in reverse, so the first child
    // is popped first. Example: root R with children A and B, where A has child C, gives R, A, C,
    // B with parents -, 0, 1, 0.
    Tree stack;
    stack.push_back(std::move(out.front()));
    out.clear();
    while (!stack.empty()) {
        ordered.push_back(std::move(stack.back()));
        stack.pop_back();
        // The index just placed, which becomes the parent index of the children read next.
        const int at = static_cast<int>(ordered.size()) - 1;
        const int depth = ordered.back().depth;
        // An element at the depth limit is placed but not expanded. With a depth of 0, only the
        // root comes back.
        if (request.depth >= 0 && depth >= request.depth)
            continue;
        IUIAutomationElement *element = static_cast<const NativeRef &>(*ordered.back().ref).element;
        Ref<IUIAutomationElementArray> found;
        hr = element->FindAllBuildCache(TreeScope_Children, all.get(), &cache, found.out());
        if (FAILED(hr))
            return hr;
        Tree kids;
        if (found && FAILED(hr = read(*found.get(), at, depth + 1, kids)))
            return hr;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(std::move(*it));
    }
    // out now holds the root first, then its descendants in tree order.
    out = std::move(ordered);
    return S_OK;
}

// Only E_NOTIMPL selects the two-step way. Any other result, success or failure, returns as the
// combined call gave it.
HRESULT element_from_handle(IUIAutomation &a, Handle hwnd, IUIAutomationCacheRequest &cache,
                            Ref<IUIAutomationElement> &found) {
    const auto window = reinterpret_cast<UIA_HWND>(hwnd);
    HRESULT hr = a.ElementFromHandleBuildCache(window, &cache, found.out());
    if (hr != E_NOTIMPL)
        return hr;
    Ref<IUIAutomationElement> plain;
    hr = a.ElementFromHandle(window, plain.out());
    // A success with no element leaves found empty and returns that success.
    return FAILED(hr) || !plain ? hr : plain->BuildUpdatedCache(&cache, found.out());
}

// The walker is created for each call from the raw view condition, and found receives the parent
// with its cache built.
HRESULT parent_element(IUIAutomation &a, IUIAutomationElement &element, IUIAutomationCacheRequest &cache,
                       Ref<IUIAutomationElement> &found) {
    Ref<IUIAutomationCondition> raw;
    Ref<IUIAutomationTreeWalker> walker;
    HRESULT hr = a.get_RawViewCondition(raw.out());
    if (SUCCEEDED(hr))
        hr = a.CreateTreeWalker(raw.get(), walker.out());
    if (FAILED(hr))
        return hr;
    // As with element_from_handle, only E_NOTIMPL falls back to the plain call followed by
    // BuildUpdatedCache.
    hr = walker->GetParentElementBuildCache(&element, &cache, found.out());
    if (hr != E_NOTIMPL)
        return hr;
    Ref<IUIAutomationElement> plain;
    hr = walker->GetParentElement(&element, plain.out());
    return FAILED(hr) || !plain ? hr : plain->BuildUpdatedCache(&cache, found.out());
}

}  // namespace deskwand::platform::uia::native
