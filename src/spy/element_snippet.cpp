// Element snippets: which criteria single an element out among a window's descendants.
#include "spy/element_snippet.hpp"

#include <optional>
#include <stdexcept>

#include "spy/spy_text.hpp"

namespace deskwand::spy {

namespace {

// Bit flags, so one unsigned holds a set of criteria and each entry of `orders` is tested with
// `&`.
enum Criterion : unsigned { by_id = 1, by_name = 2, by_type = 4, by_class = 8 };

// Preferred first: an automation id is given by the application's developer to find the
// element by; a name with its control type is what a reader recognises.
constexpr unsigned orders[] = {by_id,
                               by_name | by_type,
                               by_name,
                               by_type,
                               by_id | by_type,
                               by_class | by_type,
                               by_name | by_class | by_type,
                               by_id | by_name | by_type,
                               by_id | by_name | by_class | by_type};

// A descendant matches when it is onscreen (checked only if visible_only) and every criterion set
// in `criteria` compares equal to the target's value; criteria not set are ignored.
bool matches(const ElementCandidate &c, const ElementCandidate &t, unsigned criteria, bool visible_only) {
    return !(visible_only && !c.visible) && (!(criteria & by_id) || c.automation_id == t.automation_id) &&
           (!(criteria & by_name) || c.name == t.name) && (!(criteria & by_type) || c.control_type == t.control_type) &&
           (!(criteria & by_class) || c.class_name == t.class_name);
}

// The name goes first as a positional argument, then control_type, class_name and automation_id as
// keywords, then visible_only=False for an offscreen target; by_name|by_type gives the name
// literal followed by ", control_type=" and the type literal.
std::string arguments(const ElementCandidate &t, unsigned criteria, bool visible_only) {
    std::string text;
    auto add = [&](const std::string &part) { text += (text.empty() ? "" : ", ") + part; };
    if (criteria & by_name)
        add(python_literal(t.name));
    if (criteria & by_type)
        add("control_type=" + python_literal(t.control_type));
    if (criteria & by_class)
        add("class_name=" + python_literal(t.class_name));
    if (criteria & by_id)
        add("automation_id=" + python_literal(t.automation_id));
    if (!visible_only)
        add("visible_only=False");
    return text;
}

}  // namespace

ElementSnippet choose_element_snippet(const std::vector<ElementCandidate> &descendants, std::size_t target) {
    if (target >= descendants.size())
        throw std::invalid_argument("the target is not among the descendants");
    const ElementCandidate &t = descendants[target];
    // A visible-only search could never reach an offscreen target, so the target's visibility
    // decides how every candidate is filtered.
    const bool visible_only = t.visible;
    struct Lookup {
        unsigned criteria;
        std::size_t count;
        std::size_t index;
    };
    std::optional<Lookup> best;
    for (unsigned criteria : orders) {
        // The by_type set alone is never skipped, so at least one lookup always runs and `best` is
        // set before the fallback uses it.
        if (((criteria & by_id) && t.automation_id.empty()) || ((criteria & by_name) && t.name.empty()) ||
            ((criteria & by_class) && t.class_name.empty()))
            continue;
        Lookup lookup{criteria, 0, 0};
        for (std::size_t i = 0; i < descendants.size(); ++i) {
            if (!matches(descendants[i], t, criteria, visible_only))
                continue;
            // The index is how many matches come before the target in tree order: with matches at
            // 2, 5 (the target) and 9, the index is 1 and the count is 3.
            if (i == target)
                lookup.index = lookup.count;
            ++lookup.count;
        }
        if (lookup.count == 1)
            return ElementSnippet{".element().find(" + arguments(t, criteria, visible_only) + ")", true, 1};
        // Only a strictly smaller count replaces `best`, so among equal counts the earlier, more
        // preferred set stays.
        if (!best || lookup.count < best->count)
            best = lookup;
    }
    // Nothing singles it out: the closest lookup, indexed by the target's place in tree order.
    return ElementSnippet{".element().find_all(" + arguments(t, best->criteria, visible_only) + ")[" +
                              std::to_string(best->index) + "]",
                          false, best->count};
}

}  // namespace deskwand::spy
