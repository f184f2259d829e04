// Element snippets: the fewest search criteria that find one element of a window's element tree.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace deskwand::spy {

// An element as a search of the window's element sees it.
struct ElementCandidate {
    std::u32string name;
    std::u32string control_type;
    std::u32string class_name;
    std::u32string automation_id;
    bool visible = true;  // not offscreen
};

struct ElementSnippet {
    // What follows the window's expression: ".element().find(...)", or ".element().find_all(...)[i]"
    // when nothing makes the element unique.
    std::string call;
    bool unique = false;
    std::size_t matches = 1;  // for a non-unique snippet: how many elements the lookup matches
};

// Chooses the criteria: the automation id, then name and control type, then name, then control
// type, then the other combinations; criteria whose value is empty say nothing and are left
// out. An offscreen target is searched with visible_only=False. `descendants` are all the
// window element's descendants (offscreen ones too) in tree order; `target` indexes them.
ElementSnippet choose_element_snippet(const std::vector<ElementCandidate> &descendants, std::size_t target);

}  // namespace deskwand::spy
