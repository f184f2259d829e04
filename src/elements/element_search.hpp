// Element searches: the criteria and their matching over fetched elements, without further requests.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/uia_api.hpp"

namespace deskwand::elements {

namespace uia = platform::uia;

// What a search asks of an element; absent criteria match every element. A name pattern is
// applied by the caller (the host's regular expressions), wherever the name has been fetched.
struct Criteria {
    std::optional<std::u16string> name;  // the whole name, exactly
    std::optional<int> control_type;     // a UIA control type id
    std::optional<std::u16string> class_name;
    std::optional<std::u16string> automation_id;
    bool visible_only = true;  // only elements that are not offscreen
    int depth = -1;            // how far below the searched element: 1 its children; -1 no bound
};

// A search is two requests. The first fetches the subtree to the criteria's depth with one
// property only: that of the criterion likeliest to rule out most elements (automation id,
// then name or name pattern, class name, control type, offscreen; none when there is no
// criterion), with visibility too when that criterion is one many elements share. The second fetches the full set of an
// Element's properties for the elements that passed, where the other criteria are tested. A core that asks the provider
// for each property of each element (Wine's) so serves one property per element of the subtree, and the full set only
// for the few that pass.
uia::CacheRequest search_request(const Criteria &criteria, bool name_pattern, unsigned timeout_ms);

// Whether the element meets every criterion its fetched properties can tell (the others are
// left for when they are fetched).
bool meets(const uia::ElementData &element, const Criteria &criteria);

// The indexes of the elements of `tree` (as the first request returned it: the searched element
// first, then its descendants in tree order) within the depth that meet the criteria, in tree
// order; the searched element itself is never among them.
std::vector<std::size_t> matching(const std::vector<uia::ElementData> &tree, const Criteria &criteria);

}  // namespace deskwand::elements
