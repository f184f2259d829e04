// A request's subtree laid out flat: depth first, in tree order, to the request's depth, for both backends.
#pragma once

#include <utility>
#include <vector>

#include "platform/uia_api.hpp"

namespace deskwand::platform::uia {

// Appends the subtree under `root` to `out` in tree order (each element before its descendants,
// siblings in the order `children` gives them), down to `max_depth` levels below it (-1: all),
// each with its `parent` index in `out` and its `depth`. `read(node, data)` fills an element's
// properties and reference and returns its HRESULT; `children(node, kids)` lists a node's
// children into `kids` and returns its HRESULT. The first failure ends the walk and is
// returned: the nodes not yet reached are dropped (a node that owns a reference lets it go).
template <typename Node, typename Read, typename Children>
HResult flatten_subtree(Node root, int max_depth, std::vector<ElementData> &out, Read &&read, Children &&children) {
    struct Pending {
        Node node;
        int parent;
        int depth;
    };
    std::vector<Pending> stack;
    stack.push_back({std::move(root), -1, 0});
    while (!stack.empty()) {
        Pending next = std::move(stack.back());
        stack.pop_back();
        ElementData data;
        data.parent = next.parent;
        data.depth = next.depth;
        HResult hr = read(next.node, data);
        if (hr < 0)
            return hr;
        out.push_back(std::move(data));
        if (max_depth >= 0 && next.depth >= max_depth)
            continue;
        std::vector<Node> kids;
        if ((hr = children(next.node, kids)) < 0)
            return hr;
        const int index = static_cast<int>(out.size()) - 1;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back({std::move(*it), index, next.depth + 1});
    }
    return hresult::ok;
}

}  // namespace deskwand::platform::uia
