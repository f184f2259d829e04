// The spy's element commands: `elements HWND`, `at X Y --element` and `snippet --at X Y`.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/python/calls.hpp"
#include "platform/python/win_error.hpp"
#include "python/host.hpp"
#include "python/truth.hpp"
#include "spy/element_snippet.hpp"
#include "spy/spy_session.hpp"

namespace deskwand::spy {

namespace {

// One line for an element as Element.tree() gives it: control type, name, automation id,
// class, rectangle, its window handle when it has one, and its state where unusual.
std::string element_line(nb::handle e, int depth) {
    // Indentation is two spaces per depth level, the same rule window_line uses for windows, so
    // depth 3 gives six spaces before the control type.
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    // The control type is written as it is, while the name goes through python_literal, so an
    // empty name still shows as "" and the fields after it stay readable.
    line += utf8(text_of(e["control_type"])) + " " + python_literal(text_of(e["name"]));
    const std::u32string id = text_of(e["automation_id"]);
    // The automation id and the class are left out entirely when empty rather than shown as "",
    // which keeps lines for plain elements short.
    if (!id.empty())
        line += "  automation_id " + python_literal(id);
    const std::u32string cls = text_of(e["class_name"]);
    if (!cls.empty())
        line += "  class " + python_literal(cls);
    nb::object r = e["rect"];
    // The rectangle is read by index as four integers in the order the element data holds them,
    // left, top, right, bottom, and written in the same form as rect_text gives for windows.
    line += "  rect (" + std::to_string(nb::cast<long long>(r[0])) + ", " + std::to_string(nb::cast<long long>(r[1])) +
            ", " + std::to_string(nb::cast<long long>(r[2])) + ", " + std::to_string(nb::cast<long long>(r[3])) + ")";
    const std::intptr_t hwnd = platform::to_handle(e["hwnd"]);
    // Only a nonzero handle is printed, so elements that have no window of their own carry no hwnd
    // field.
    if (hwnd != 0)
        line += "  hwnd " + handle_text(hwnd);
    // Only unusual states add text: "(offscreen)" when is_offscreen is true and "(disabled)" when
    // is_enabled is false, so a visible, enabled element adds nothing.
    if (truth(e["is_offscreen"]))
        line += "  (offscreen)";
    if (!truth(e["is_enabled"]))
        line += "  (disabled)";
    return line + "\n";
}

// Depth-first recursion through each "children" list: every element's line is followed by its
// whole subtree one level deeper, in the order the list gives.
std::string element_lines(nb::handle e, int depth) {
    std::string text = element_line(e, depth);
    for (nb::handle child : nb::list(e["children"]))
        text += element_lines(child, depth + 1);
    return text;
}

// ElementGoneError is looked up on the module by name each time, so an element that vanished
// during a walk can be told apart from other host errors.
bool is_element_gone(nb::python_error &e) { return e.matches(module_attr("ElementGoneError")); }

// A failure of UI Automation itself, reported as one line and exit 1 rather than a traceback:
// the core missing or failing (deskwand.error with its HRESULT), an application that does not
// answer (TimeoutError), an element gone (ElementGoneError), a bad DESKWAND_ELEMENT_TIMEOUT
// (ValueError). Anything else is not ours to word and propagates.
std::optional<int> element_failure(const std::string &subcommand, nb::python_error &e) {
    std::string message;
    // For deskwand.error the message prefers the exception's strerror and falls back to str() of
    // the exception when strerror is None or missing.
    if (e.matches(platform::win_error_type())) {
        nb::object text = nb::getattr(e.value(), "strerror", nb::none());
        message = text.is_none() ? utf8(text_of(nb::str(e.value()))) : utf8(text_of(text));
        nb::object code = nb::getattr(e.value(), "winerror", nb::none());
        if (!code.is_none() && PyLong_Check(code.ptr())) {
            const unsigned long value = PyLong_AsUnsignedLong(code.ptr());
            char hex[16];
            // Codes above 0xFFFF are printed as eight-digit hexadecimal and smaller ones as
            // decimal: 305419896 gives "0x12345678", 1400 gives "1400".
            std::snprintf(hex, sizeof hex, value > 0xFFFF ? "0x%08lX" : "%lu", value);
            // The code is appended in parentheses only when the message text does not already
            // contain it, so it never appears twice.
            if (message.find(hex) == std::string::npos)
                message += std::string(" (") + hex + ")";
        }
    } else if (e.matches(PyExc_TimeoutError) || e.matches(PyExc_LookupError) || e.matches(PyExc_ValueError)) {
        // These three error types are worded by their own str(), with no code appended.
        message = utf8(text_of(nb::str(e.value())));
    } else {
        // No optional value tells the caller that this error is not a UI Automation failure, and
        // the caller rethrows it.
        return std::nullopt;
    }
    return fail(subcommand, "UI Automation: " + message, exit_nothing);
}

// The element under the point, then its ancestors up to the top-level window's element:
// returned outermost first, each as Element.tree(depth=0) gives it.
std::vector<nb::object> element_chain(long x, long y, std::intptr_t top_handle) {
    std::vector<nb::object> chain;
    try {
        nb::object e = module_attr("element_from_point")(x, y);
        // The walk stops when parent() returns None or after max_parent_steps (256) elements, so a
        // parent cycle cannot loop forever.
        for (int steps = 0; !e.is_none() && steps < max_parent_steps; ++steps) {
            nb::object data = e.attr("tree")(nb::arg("depth") = 0);
            // Inserting at the front turns the innermost-first walk into the outermost-first order
            // the caller prints.
            chain.insert(chain.begin(), data);
            // The walk ends once the element whose hwnd equals the top-level handle has been
            // added, so that window's element comes first; if none matches, the walk goes on to
            // the root or the step limit.
            if (platform::to_handle(data["hwnd"]) == top_handle)
                break;
            e = e.attr("parent")();
        }
    } catch (nb::python_error &e) {
        // An element vanishing during the walk keeps the part of the chain already collected
        // instead of failing; every other error goes up for element_failure to word.
        if (!is_element_gone(e))
            throw;
    }
    return chain;
}

ElementCandidate element_candidate(nb::handle e) {
    // The last field is true when the element is not offscreen; choose_element_snippet compares
    // these five values across all candidates.
    return ElementCandidate{text_of(e.attr("name")), text_of(e.attr("control_type")), text_of(e.attr("class_name")),
                            text_of(e.attr("automation_id")), !truth(e.attr("is_offscreen"))};
}

}  // namespace

int run_elements(const Command &c) {
    // Reading the window record first makes a handle that does not exist fail with the "no window"
    // message before any UI Automation call.
    std::optional<WindowRecord> record = record_of(win32(c.hwnd));
    if (!record)
        return fail("elements", "no window " + handle_text(c.hwnd) + ": it does not exist or has closed", exit_nothing);
    nb::object tree;
    try {
        // Without --depth, None is passed in its place and Element.tree decides how deep to go.
        nb::object depth = c.depth ? nb::object(nb::int_(*c.depth)) : nb::object(nb::none());
        tree = win32(c.hwnd).attr("element")().attr("tree")(nb::arg("depth") = depth);
    } catch (nb::python_error &e) {
        // An element-gone error counts as a closed window only when IsWindow also rejects the
        // handle; otherwise element_failure words it as a UI Automation failure.
        if (is_gone(e) || (is_element_gone(e) && !platform::api().IsWindow(c.hwnd)))
            return fail("elements", "no window " + handle_text(c.hwnd) + ": it does not exist or has closed",
                        exit_nothing);
        if (std::optional<int> code = element_failure("elements", e))
            return *code;
        throw;
    }
    // JSON mode prints the whole tree as one document; text mode prints one line per element
    // starting at depth 0.
    out(c.json ? json_text(tree) + "\n" : element_lines(tree, 0));
    return exit_done;
}

int run_at_element(const Command &c, const Chain &chain) {
    std::vector<nb::object> elements;
    try {
        // chain.front() is the top-level window, so the element walk stops at that window's
        // element; the chain must not be empty.
        elements = element_chain(c.x, c.y, chain.front().handle);
    } catch (nb::python_error &e) {
        if (std::optional<int> code = element_failure("at", e))
            return *code;
        throw;
    }
    if (c.json) {
        nb::list listed;
        for (nb::handle e : elements)
            listed.append(e);
        // The element list joins the window chain's JSON object, which only works while
        // chain_json's text ends with that object's closing brace.
        std::string doc = chain_json(chain, c.x, c.y);
        doc.pop_back();  // the closing brace: the element chain joins the same object
        out(doc + ", \"elements\": " + json_text(listed) + "}\n");
        return exit_done;
    }
    std::string text = chain_lines(chain) + "element under the point:\n";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        nb::object e = elements[i];
        e["children"] = nb::list();
        // Depth i + 1 places the outermost element one level under the heading and each inner
        // element one level deeper, so the third gets six spaces.
        text += element_line(e, static_cast<int>(i) + 1);
    }
    out(text);
    return exit_done;
}

// The lines that find the element under a point: its top-level window's, then the search in
// that window's element tree.
int run_element_snippet(const Command &c) {
    // window_at finds the window as a mouse click would; no window under the point exits with 1.
    std::optional<Chain> chain = window_at(c.x, c.y);
    if (!chain)
        return fail("snippet", "no window at " + point_text(c.x, c.y), exit_nothing);
    const std::intptr_t top = chain->front().handle;
    std::variant<Snippet, int> window = window_snippet(top);
    // window_snippet has already reported its failure, so its exit code is returned unchanged.
    if (const int *code = std::get_if<int>(&window))
        return *code;
    std::string lines = snippet_line(std::get<Snippet>(window)) + "\n";
    try {
        nb::object target = module_attr("element_from_point")(c.x, c.y);
        nb::object root = win32(top).attr("element")();
        // When the point falls on the window's own root element, no search is needed and the
        // snippet is simply window.element().
        if (truth(target.attr("__eq__")(root))) {
            out(lines + "element = window.element()\n");
            return exit_done;
        }
        // The search includes offscreen elements, so hidden elements also count among the
        // candidates that choose_element_snippet compares.
        nb::list all = nb::list(root.attr("find_all")(nb::arg("visible_only") = false));
        std::vector<ElementCandidate> candidates;
        std::optional<std::size_t> index;
        for (nb::handle e : all) {
            // Every element becomes a candidate, even after the target is found, so matches can be
            // counted across the whole tree; index records the first element equal to the target,
            // in tree order.
            if (!index && truth(e.attr("__eq__")(target)))
                index = candidates.size();
            candidates.push_back(element_candidate(e));
        }
        // The target was not found among the root's descendants, for example because it moved out
        // of the window between the two lookups.
        if (!index)
            return fail("snippet", "the element under " + point_text(c.x, c.y) + " left the window's element tree",
                        exit_nothing);
        const ElementSnippet snippet = choose_element_snippet(candidates, *index);
        lines += "element = window" + snippet.call;
        if (!snippet.unique)
            lines += "  # not unique: " + std::to_string(snippet.matches) +
                     " elements match and nothing tells them apart; the index picks this one in tree order";
        out(lines + "\n");
    } catch (nb::python_error &e) {
        // An element-gone error here means the element vanished between the lookups; checking for
        // it before element_failure gives it its own message.
        if (is_element_gone(e))
            return fail("snippet", "the element under " + point_text(c.x, c.y) + " is gone", exit_nothing);
        if (std::optional<int> code = element_failure("snippet", e))
            return *code;
        throw;
    }
    return exit_done;
}

}  // namespace deskwand::spy
