// Element actions through the element's own control patterns: invoke, value, toggle, select, expand, scroll.
#include <string>

#include "elements/element_parts.hpp"
#include "python/raise.hpp"
#include "python/utf16.hpp"

namespace deskwand::elements {

namespace {

// The action's pattern must be one the element has (as its request said); a pattern it lacks
// is named in the error, together with the element, before anything is asked of it.
void act(nb::handle self, uia::Action action, const char *method, const std::u16string &text = {}) {
    // The pattern check, the request and the failures are all reported against this one element's
    // data.
    const uia::ElementData &element = state_of(self).data;
    const unsigned needed = uia::pattern_of(action);
    // The action's name is kept as a std::string so that raise_failure can later be given a
    // NUL-terminated name for the call.
    const std::string call(uia::action_name(action));
    auto lacking = [&] {
        raise(pattern_error(), "%s has no %s pattern, which %s() needs", describe(element).c_str(),
              std::string(uia::pattern_name(needed)).c_str(), method);
    };
    // The early check applies only when the element's patterns were fetched. Otherwise the request
    // goes out anyway, and a provider's not_supported answer leads to the same pattern error
    // below.
    if ((element.fetched & uia::prop::patterns) && !(element.patterns & needed))
        lacking();
    const unsigned limit = request_limit_ms();
    const uia::HResult hr =
        try_request([&](uia::UiaApi &api) { return api.CallPattern(*element.ref, action, text, limit); });
    // The provider's own refusal is reported like a pattern missing from the fetched set, rather
    // than as a Windows failure.
    if (hr == uia::hresult::not_supported)
        lacking();
    // Every other failure goes to raise_failure, which turns gone elements and timeouts into their
    // own error types.
    if (hr != uia::hresult::ok)
        raise_failure(call.c_str(), hr, &element, limit);
}

nb::str value(nb::handle self) {
    const uia::ElementData &element = state_of(self).data;
    // This is the same early check as act's, with "value" named in the message instead of a
    // method.
    if ((element.fetched & uia::prop::patterns) && !(element.patterns & uia::pattern::value)) {
        raise(pattern_error(), "%s has no Value pattern, which value needs", describe(element).c_str());
    }
    uia::ElementData read;
    const unsigned limit = request_limit_ms();
    request("GetCurrentPropertyValue", &element, limit,
            [&](uia::UiaApi &api) { return api.GetCurrentPropertyValue(*element.ref, uia::prop::value, limit, read); });
    // The "replace" error handler keeps text that is not valid UTF-16 from raising while it is
    // decoded.
    return from_utf16(read.value, "replace");
}

void set_value(nb::handle self, nb::handle text) {
    // The element is checked first, so a call on something that is not an Element raises the
    // TypeError before the text's type is looked at.
    state_of(self);
    if (!PyUnicode_Check(text.ptr()))
        raise_wrong_type("text", "a str", text);
    act(self, uia::Action::set_value, "set_value", to_utf16(text));
}

}  // namespace

void add_pattern_methods(ClassBuilder &cls) {
    using nb::arg;
    struct Simple {
        const char *name;
        uia::Action action;
        const char *doc;
    };
    // The simple actions are split in two so that invoke comes before value and set_value, and the
    // rest after them, since each part adds its members in body order.
    static constexpr Simple first[] = {
        {"invoke", uia::Action::invoke,
         "\n        Do the element's one action (Invoke pattern): press a button, follow a link.\n        "},
    };
    static constexpr Simple rest[] = {
        {"toggle", uia::Action::toggle, "\n        Toggle a check box or toggle button (Toggle pattern).\n        "},
        {"select", uia::Action::select,
         "\n        Select a list item, tab or radio button (SelectionItem pattern).\n        "},
        {"expand", uia::Action::expand,
         "\n        Expand a tree item, combo box or menu (ExpandCollapse pattern).\n        "},
        {"collapse", uia::Action::collapse, "\n        Collapse it again (ExpandCollapse pattern).\n        "},
        {"scroll_into_view", uia::Action::scroll_into_view,
         "\n        Have its container scroll it into view (ScrollItem pattern).\n        "},
    };
    // The action and name are copied into each method's closure, so each bound method holds its
    // own pair.
    auto add = [&](const Simple &s) {
        const uia::Action action = s.action;
        const char *name = s.name;
        cls.method(
            s.name, "(self) -> None", s.doc, [action, name](nb::handle self) { act(self, action, name); }, arg("self"));
    };
    for (const Simple &s : first)
        add(s);
    // value is a property read at each access, not a method; set_value is its writing counterpart.
    add_property(cls, "value", "(self) -> str", "The element's value (Value pattern), read now: an edit's text.",
                 &value);
    cls.method("set_value", "(self, text: str) -> None",
               "\n        Set the element's value (Value pattern): an edit's whole text.\n        ", &set_value,
               arg("self"), arg("text"));
    for (const Simple &s : rest)
        add(s);
}

}  // namespace deskwand::elements
