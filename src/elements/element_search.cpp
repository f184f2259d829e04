// Element searches: which fetched elements meet the criteria, and what the first request fetches.
#include "elements/element_search.hpp"

namespace deskwand::elements {

namespace prop = uia::prop;

uia::CacheRequest search_request(const Criteria &criteria, bool name_pattern, unsigned timeout_ms) {
    uia::CacheRequest request;
    // Ids are meant to be unique and names nearly so; a control type or visibility is shared
    // by many elements, so those come last.
    request.properties = criteria.automation_id          ? prop::automation_id
                         : criteria.name || name_pattern ? prop::name
                         : criteria.class_name           ? prop::class_name
                         : criteria.control_type         ? prop::control_type
                         : criteria.visible_only         ? prop::is_offscreen
                                                         : 0u;
    // Visibility comes along with a criterion many elements share: a list's items are of one
    // control type, and most of a long list is scrolled out of view.
    if (criteria.visible_only && (request.properties & (prop::control_type | prop::class_name)))
        request.properties |= prop::is_offscreen;
    request.depth = criteria.depth;
    request.timeout_ms = timeout_ms;
    request.structure = criteria.depth >= 0;
    return request;
}

bool meets(const uia::ElementData &e, const Criteria &criteria) {
    const unsigned has = e.fetched;
    if (criteria.visible_only && (has & prop::is_offscreen) && e.is_offscreen)
        return false;
    if (criteria.control_type && (has & prop::control_type) && e.control_type != *criteria.control_type)
        return false;
    if (criteria.name && (has & prop::name) && e.name != *criteria.name)
        return false;
    if (criteria.class_name && (has & prop::class_name) && e.class_name != *criteria.class_name)
        return false;
    if (criteria.automation_id && (has & prop::automation_id) && e.automation_id != *criteria.automation_id)
        return false;
    return true;
}

std::vector<std::size_t> matching(const std::vector<uia::ElementData> &tree, const Criteria &criteria) {
    std::vector<std::size_t> found;
    for (std::size_t i = 1; i < tree.size(); ++i) {
        const uia::ElementData &e = tree[i];
        if (criteria.depth >= 0 && e.depth > criteria.depth)
            continue;
        if (meets(e, criteria))
            found.push_back(i);
    }
    return found;
}

}  // namespace deskwand::elements
