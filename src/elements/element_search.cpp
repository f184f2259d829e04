// Element searches: which elements of a fetched subtree meet the criteria.
#include "elements/element_search.hpp"

namespace deskwand::elements {

uia::CacheRequest search_request(const Criteria &criteria, unsigned timeout_ms) {
    uia::CacheRequest request;
    request.properties = uia::prop::element;
    request.depth = criteria.depth;
    request.timeout_ms = timeout_ms;
    request.structure = criteria.depth >= 0;
    return request;
}

std::vector<std::size_t> matching(const std::vector<uia::ElementData> &tree, const Criteria &criteria) {
    std::vector<std::size_t> found;
    for (std::size_t i = 1; i < tree.size(); ++i) {
        const uia::ElementData &e = tree[i];
        if (criteria.depth >= 0 && e.depth > criteria.depth)
            continue;
        if (criteria.visible_only && e.is_offscreen)
            continue;
        if (criteria.control_type && e.control_type != *criteria.control_type)
            continue;
        if (criteria.name && e.name != *criteria.name)
            continue;
        if (criteria.class_name && e.class_name != *criteria.class_name)
            continue;
        if (criteria.automation_id && e.automation_id != *criteria.automation_id)
            continue;
        found.push_back(i);
    }
    return found;
}

}  // namespace deskwand::elements
