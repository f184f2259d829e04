// Window spy snippets: the fewest criteria that find one window among those present.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace deskwand::spy {

// A window as a search sees it.
struct Candidate {
    std::intptr_t handle = 0;
    std::u32string title;
    std::u32string class_name;
    long long process_id = 0;
    bool visible = true;
};

// What the desktop holds around the target, as the searches enumerate it.
struct SnippetInput {
    std::intptr_t target = 0;
    // Every top-level window (hidden ones too), front to back.
    std::vector<Candidate> top_levels;
    // For a child window: its ancestors, the top-level window first, the direct parent last;
    // empty for a top-level target.
    std::vector<std::intptr_t> ancestors;
    // For each ancestor: all its descendants (hidden ones too) in enumeration order.
    std::map<std::intptr_t, std::vector<Candidate>> descendants;
};

struct Snippet {
    // A Python expression on the module `deskwand` that evaluates to the target's Win32 object
    // on this desktop as it stands.
    std::string expression;
    // True when every lookup in it finds exactly one window; false when it picks the target
    // by position among several that no criterion tells apart.
    bool unique = false;
    // For a non-unique snippet: how many windows the lookup that needs an index matches, and
    // whether those are top-level windows or children under an anchor.
    std::size_t matches = 1;
    bool child_matches = false;
    // The target is a control whose text changes (text_changes): the index picks it by its
    // place among the child windows of its class, on purpose, since its text is no name for it.
    bool by_place = false;
};

// Whether a window of this class shows what the user types or picks (edit and rich-edit
// controls, combo boxes): its text changes while the program runs, so a snippet that named
// it by its text would stop finding it. Class names compare as Windows compares them,
// ignoring ASCII case.
bool text_changes(const std::u32string &class_name);

// Whether controls of this class take a click's point from the real cursor rather than from the
// message (explorer's namespace tree, a SysTreeView32): a message click lands elsewhere there.
bool hit_tests_real_cursor(const std::u32string &class_name);

// The line that chooses a menu item by its path (the names as menu_items() gives them).
std::string menu_select_line(const std::vector<std::u32string> &path);

// The line to print: "window = <expression>", with a comment when it is not unique.
std::string snippet_line(const Snippet &snippet);

// Chooses the snippet. Top-level windows: find_window with title, then class, then process
// id, fewest criteria first; a child: <unique anchor>.children(title and/or class)[0] under
// the outermost ancestor that a unique lookup finds and under which the criteria single it
// out. Hidden windows are searched with visible_only=False. When nothing is unique, the
// closest lookup (fewest matches) is indexed by the target's position among its matches.
// A window whose text changes (text_changes) is never looked up by its title: a control of
// that kind is found by its class and its place among its siblings of that class.
// Throws std::invalid_argument when the target is not in the input.
Snippet choose_snippet(const SnippetInput &input);

}  // namespace deskwand::spy
