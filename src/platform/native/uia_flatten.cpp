// The native backend's answers: a cached subtree walked by the shared depth-first flattening.
#include "platform/native/uia_flatten.hpp"

#include <memory>

#include "platform/native/uia_variant.hpp"
#include "platform/native/uia_worker.hpp"
#include "platform/uia_tree.hpp"

namespace deskwand::platform::uia::native {

HRESULT flatten(IUIAutomationElement &root, const CacheRequest &request, std::vector<ElementData> &out) {
    // Each node owns one reference, handed to its ElementData or let go with the node when the
    // walk ends early.
    using Node = std::shared_ptr<NativeRef>;
    root.AddRef();
    auto read = [&](const Node &node, ElementData &data) -> HResult {
        data.ref = node;
        return read_properties(*node->element, request.properties, true, data);
    };
    auto children = [](const Node &node, std::vector<Node> &kids) -> HResult {
        Ref<IUIAutomationElementArray> found;
        const HRESULT listed = node->element->GetCachedChildren(found.out());
        if (listed == E_NOTIMPL)
            return listed;  // a core that keeps no cached children: the caller finds them otherwise
        if (FAILED(listed) || !found)
            return hresult::ok;  // none cached: a leaf
        int count = 0;
        found->get_Length(&count);
        for (int i = 0; i < count; ++i) {
            IUIAutomationElement *child = nullptr;
            if (SUCCEEDED(found->GetElement(i, &child)) && child != nullptr)
                kids.push_back(std::make_shared<NativeRef>(child));
        }
        return hresult::ok;
    };
    return flatten_subtree(std::make_shared<NativeRef>(&root), request.depth, out, read, children);
}

}  // namespace deskwand::platform::uia::native
