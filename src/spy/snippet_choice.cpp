// Window spy snippets: the fewest criteria that find one window among those present.
#include "spy/snippet_choice.hpp"

#include <optional>
#include <stdexcept>

#include "spy/spy_text.hpp"

namespace deskwand::spy {

namespace {

// Bit flags, so one unsigned holds a set of criteria.
enum Criterion : unsigned { by_title = 1, by_class = 2, by_process = 4 };

// Criteria sets, fewest criteria first and, among equals, in the order title, class, process.
constexpr unsigned top_level_orders[] = {by_title,
                                         by_class,
                                         by_process,
                                         by_title | by_class,
                                         by_title | by_process,
                                         by_class | by_process,
                                         by_title | by_class | by_process};
// Child lookups never use the process, and under_anchor also passes with_process=false when
// building their arguments.
constexpr unsigned child_orders[] = {by_title, by_class, by_title | by_class};

// The target's own visibility is passed as visible_only, so hidden candidates are skipped only
// when the target itself is visible.
bool matches(const Candidate &c, const Candidate &target, unsigned criteria, bool visible_only) {
    if (visible_only && !c.visible)
        return false;
    if ((criteria & by_title) && c.title != target.title)
        return false;
    if ((criteria & by_class) && c.class_name != target.class_name)
        return false;
    if ((criteria & by_process) && c.process_id != target.process_id)
        return false;
    return true;
}

struct Lookup {
    unsigned criteria = 0;
    std::size_t count = 0;
    std::size_t index = 0;  // the target's position among the matches
};

// The first criteria set that matches the target alone; otherwise the one with the fewest
// matches (the earliest of equals).
template <std::size_t N>
Lookup best_lookup(const std::vector<Candidate> &pool, const Candidate &target, const unsigned (&orders)[N]) {
    // An empty title says nothing about a window, so criteria with it come last; a title that
    // changes says nothing lasting, so it is not tried at all.
    std::vector<unsigned> tried;
    // With a non-empty title and a class whose text does not change, every set is tried in table
    // order. With an empty title, the sets without a title come first and the title sets are
    // appended after them. With a changing-text class, no title set is tried at all. A set without
    // a title always remains, so `best` is set by the end.
    for (unsigned criteria : orders)
        if (!target.title.empty() || !(criteria & by_title))
            if (!(criteria & by_title) || !text_changes(target.class_name))
                tried.push_back(criteria);
    if (target.title.empty() && !text_changes(target.class_name))
        for (unsigned criteria : orders)
            if (criteria & by_title)
                tried.push_back(criteria);
    std::optional<Lookup> best;
    for (unsigned criteria : tried) {
        Lookup lookup{criteria, 0, 0};
        for (const Candidate &c : pool) {
            if (!matches(c, target, criteria, target.visible))
                continue;
            // The target is recognised by its handle, and its index is the number of matches seen
            // before it in pool order.
            if (c.handle == target.handle)
                lookup.index = lookup.count;
            ++lookup.count;
        }
        if (lookup.count == 1)
            return lookup;
        // Only a strictly smaller count replaces `best`, so the earliest of equally ambiguous sets
        // is kept.
        if (!best || lookup.count < best->count)
            best = lookup;
    }
    return *best;
}

// The title goes first as a positional argument. process_id is added only when with_process is
// set, and visible_only=False follows the target's own visibility.
std::string arguments(const Candidate &target, unsigned criteria, bool with_process) {
    std::vector<std::string> parts;
    if (criteria & by_title)
        parts.push_back(python_literal(target.title));
    if (criteria & by_class)
        parts.push_back("class_name=" + python_literal(target.class_name));
    if (with_process && (criteria & by_process))
        parts.push_back("process_id=" + std::to_string(target.process_id));
    if (!target.visible)
        parts.push_back("visible_only=False");
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? ", " : "") + parts[i];
    return out;
}

// Linear search by handle; returns nullptr when the handle is not in the pool.
const Candidate *find(const std::vector<Candidate> &pool, std::intptr_t handle) {
    for (const Candidate &c : pool)
        if (c.handle == handle)
            return &c;
    return nullptr;
}

// A unique lookup gives find_window; otherwise find_windows with the target's index among the
// matches.
Snippet top_level_snippet(const SnippetInput &input, const Candidate &target) {
    const Lookup lookup = best_lookup(input.top_levels, target, top_level_orders);
    if (lookup.count == 1)
        return {"deskwand.find_window(" + arguments(target, lookup.criteria, true) + ")", true, 1, false};
    return {"deskwand.find_windows(" + arguments(target, lookup.criteria, true) + ")[" + std::to_string(lookup.index) +
                "]",
            false, lookup.count, false};
}

Snippet snippet_for(const SnippetInput &input, std::intptr_t handle, std::size_t depth);

// `target` as a child under the ancestor at `level` of input.ancestors.
std::optional<std::pair<Snippet, Lookup>> under_anchor(const SnippetInput &input, const Candidate &target,
                                                       std::size_t level) {
    // An ancestor serves as an anchor only if its enumerated descendants include the target;
    // otherwise this level gives nothing.
    const std::intptr_t anchor = input.ancestors[level];
    auto pool = input.descendants.find(anchor);
    if (pool == input.descendants.end() || find(pool->second, target.handle) == nullptr)
        return std::nullopt;
    // The anchor's own snippet comes from a recursive call at its depth. Level 0 reaches
    // top_level_snippet, and each call uses a smaller depth than its caller, so the recursion
    // ends.
    Snippet anchor_snippet = snippet_for(input, anchor, level);
    const Lookup lookup = best_lookup(pool->second, target, child_orders);
    const bool child_unique = lookup.count == 1;
    // The index is appended even when the child lookup is unique. The result is unique only if
    // both the anchor and the child are unique. The count reported is the child lookup's when that
    // lookup is ambiguous, otherwise the anchor's. The by-place note applies only when the anchor
    // is unique, the child is not, and the class's text changes.
    Snippet result{anchor_snippet.expression + ".children(" + arguments(target, lookup.criteria, false) + ")[" +
                       std::to_string(lookup.index) + "]",
                   anchor_snippet.unique && child_unique, child_unique ? anchor_snippet.matches : lookup.count,
                   child_unique ? anchor_snippet.child_matches : true,
                   anchor_snippet.unique && !child_unique && text_changes(target.class_name)};
    return std::make_pair(result, lookup);
}

// The snippet of the window `handle`, which is input.ancestors[depth] (or the target itself
// when depth == input.ancestors.size()).
Snippet snippet_for(const SnippetInput &input, std::intptr_t handle, std::size_t depth) {
    // Depth 0 is the top-level window itself, which is looked up among top_levels.
    if (depth == 0) {
        const Candidate *top = find(input.top_levels, handle);
        if (top == nullptr)
            throw std::invalid_argument("window is not among the top-level windows");
        return top_level_snippet(input, *top);
    }
    // The window as its ancestors' enumerations list it.
    const Candidate *self = nullptr;
    // The window's record is taken from the first, outermost ancestor pool that lists it.
    for (std::size_t level = 0; level < depth && self == nullptr; ++level) {
        auto pool = input.descendants.find(input.ancestors[level]);
        if (pool != input.descendants.end())
            self = find(pool->second, handle);
    }
    if (self == nullptr)
        throw std::invalid_argument("window is not among its ancestors' descendants");

    // The outermost anchor first: the shortest line. The closest fallback keeps the fewest
    // matches under its anchor, the outermost of equals.
    std::optional<std::pair<Snippet, Lookup>> closest;
    // The outermost anchor gives the shortest line, so the first unique result wins. Otherwise the
    // result with the fewest child matches is kept, and ties keep the outermost.
    for (std::size_t level = 0; level < depth; ++level) {
        auto candidate = under_anchor(input, *self, level);
        if (!candidate)
            continue;
        if (candidate->first.unique)
            return candidate->first;
        if (!closest || candidate->second.count < closest->second.count)
            closest = candidate;
    }
    if (!closest)
        throw std::invalid_argument("window is not among its ancestors' descendants");
    return closest->first;
}

}  // namespace

// The comparison is ASCII case-insensitive: "RichEdit20W" lowercases to "richedit20w" and matches
// the "richedit" prefix. "Edit", "ComboBox" and "ComboBoxEx32" must match exactly.
bool text_changes(const std::u32string &class_name) {
    std::u32string lower;
    for (char32_t c : class_name)
        lower += (c >= U'A' && c <= U'Z') ? static_cast<char32_t>(c - U'A' + U'a') : c;
    return lower == U"edit" || lower.rfind(U"richedit", 0) == 0 || lower == U"combobox" || lower == U"comboboxex32";
}

// The target sits one level past its last ancestor, so with no ancestors it is treated as a
// top-level window.
Snippet choose_snippet(const SnippetInput &input) { return snippet_for(input, input.target, input.ancestors.size()); }

// ASCII case-insensitive comparison; only the SysTreeView32 class gives true.
bool hit_tests_real_cursor(const std::u32string &class_name) {
    std::u32string upper = class_name;
    for (char32_t &c : upper)
        if (c >= U'a' && c <= U'z')
            c -= 32;
    return upper == U"SYSTREEVIEW32";
}

// The steps are joined with "->": {"File", "Save As"} becomes the literal for "File->Save As".
std::string menu_select_line(const std::vector<std::u32string> &path) {
    std::u32string joined;
    for (const std::u32string &step : path)
        joined += (joined.empty() ? U"" : U"->") + step;
    return "window.menu_select(" + python_literal(joined) + ")  # the menu's items: window.menu_items()";
}

// A by-place snippet gets only its own note. A non-unique one reports its match count and says
// whether the ambiguity is among child windows or top-level windows.
std::string snippet_line(const Snippet &snippet) {
    std::string line = "window = " + snippet.expression;
    if (snippet.by_place)
        line += "  # by place among the " + std::to_string(snippet.matches) +
                " child windows of its class: its text changes, so the text is no criterion";
    else if (!snippet.unique)
        line += "  # not unique: " + std::to_string(snippet.matches) +
                (snippet.child_matches ? " child windows" : " top-level windows") +
                " match and nothing tells them apart; the index picks this one in today's order";
    return line;
}

}  // namespace deskwand::spy
