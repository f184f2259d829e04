// Element searches: the criteria and their matching over one fetched subtree, without further requests.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/uia_api.hpp"

namespace deskwand::elements {

namespace uia = platform::uia;

// What a search asks of an element; absent criteria match every element. A name pattern is
// applied afterwards by the caller (the host's regular expressions), on the matches of the rest.
struct Criteria {
    std::optional<std::u16string> name;  // the whole name, exactly
    std::optional<int> control_type;     // a UIA control type id
    std::optional<std::u16string> class_name;
    std::optional<std::u16string> automation_id;
    bool visible_only = true;  // only elements that are not offscreen
    int depth = -1;            // how far below the searched element: 1 its children; -1 no bound
};

// The one request a search makes: the subtree to the criteria's depth, with every property
// its criteria read and its results carry.
uia::CacheRequest search_request(const Criteria &criteria, unsigned timeout_ms);

// The indexes of the elements of `tree` (as the request returned it: the searched element
// first, then its descendants in tree order) that match, in tree order; the searched element
// itself is never among them.
std::vector<std::size_t> matching(const std::vector<uia::ElementData> &tree, const Criteria &criteria);

}  // namespace deskwand::elements
