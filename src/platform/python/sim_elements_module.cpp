// The simulated desktop's element trees from Python: build them, change them, read them, make them slow.
#include "platform/python/sim_elements_module.hpp"

#include <stdexcept>
#include <string>

#include <nanobind/stl/string.h>

#include "platform/python/calls.hpp"
#include "platform/sim/sim_uia.hpp"
#include "python/class_builder.hpp"
#include "python/object_text.hpp"
#include "python/raise.hpp"
#include "python/truth.hpp"
#include "python/utf16.hpp"

namespace deskwand {

namespace {

namespace sim = platform::sim;
namespace uia = platform::uia;

sim::SimUia &core() { return sim::simulated_uia(); }

nb::str str_of(std::string_view text) { return nb::str(text.data(), text.size()); }

std::u16string text(nb::handle value, const char *name) {
    if (!PyUnicode_Check(value.ptr()))
        raise_wrong_type(name, "a str", value);
    return to_utf16(value);
}

sim::ElementId element_id(nb::handle value, const char *name) {
    if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr()))
        raise_wrong_type(name, "an int", value);
    std::optional<long long> id = platform::integer_within(value, 0, INT64_MAX);
    if (!id)
        raise(PyExc_ValueError, "%s must be a window handle or an element id", name);
    return static_cast<sim::ElementId>(*id);
}

unsigned patterns_of(nb::handle names) {
    if (PyUnicode_Check(names.ptr()))
        raise(PyExc_TypeError, "patterns must be a collection of pattern names, not a single str");
    unsigned bits = 0;
    for (nb::handle item : nb::iter(names)) {
        std::u16string name = text(item, "a pattern name");
        bool known = false;
        std::string names;
        for (const uia::PatternRow &p : uia::pattern_rows) {
            if (name == to_utf16(str_of(p.name))) {
                bits |= p.bit;
                known = true;
            }
            names += (names.empty() ? "" : ", ") + std::string(p.name);
        }
        if (!known)
            raise(PyExc_ValueError, "unknown pattern %s; known: %s", repr_text(item).c_str(), names.c_str());
    }
    return bits;
}

// A property a test gives as it stands (rows of uia_properties.hpp marked `given`) from its
// keyword; false for another keyword.
template <uia::PropertyKind kind, typename Field>
void given_value(Field &field, nb::handle value, const char *name) {
    static_assert(kind == uia::PropertyKind::text, "a given property of this kind needs its conversion here");
    field = text(value, name);
}

bool apply_given(sim::ElementSpec &spec, const std::string &key, nb::handle value) {
#define DESKWAND_SIM_APPLY_computed(kind, field)
#define DESKWAND_SIM_APPLY_given(kind, field)                                                                          \
    if (key == #field) {                                                                                               \
        given_value<uia::PropertyKind::kind>(spec.field, value, #field);                                               \
        return true;                                                                                                   \
    }
#define DESKWAND_SIM_APPLY(field, id, kind, carried, sim, ...) DESKWAND_SIM_APPLY_##sim(kind, field)
    DESKWAND_UIA_PROPERTIES(DESKWAND_SIM_APPLY)
#undef DESKWAND_SIM_APPLY
#undef DESKWAND_SIM_APPLY_given
#undef DESKWAND_SIM_APPLY_computed
    return false;
}

// Applies one keyword of add_element / set_element to the element description being built.
void apply(sim::ElementSpec &spec, const std::string &key, nb::handle value, const char *function) {
    if (key == "name") {
        spec.name = text(value, "name");
    } else if (key == "control_type") {
        int id = uia::control_type_id(text(value, "control_type"));
        if (id == 0)
            raise(PyExc_ValueError,
                  "control_type %s is not a UI Automation control type (such as 'Button', 'Edit', 'Pane')",
                  repr_text(value).c_str());
        spec.control_type = id;
    } else if (key == "class_name") {
        spec.class_name = text(value, "class_name");
    } else if (apply_given(spec, key, value)) {
    } else if (key == "rect") {
        nb::object items = nb::steal(PySequence_Tuple(value.ptr()));
        if (!items.is_valid())
            throw nb::python_error();
        if (nb::len(items) != 4)
            raise(PyExc_ValueError, "rect needs 4 numbers (left, top, right, bottom)");
        spec.rect = platform::Rect{platform::to_long(items[0]), platform::to_long(items[1]),
                                   platform::to_long(items[2]), platform::to_long(items[3])};
        if (spec.rect.right < spec.rect.left || spec.rect.bottom < spec.rect.top)
            raise(PyExc_ValueError, "rect needs right >= left and bottom >= top");
    } else if (key == "enabled") {
        spec.enabled = truth(value);
    } else if (key == "offscreen") {
        spec.offscreen = truth(value);
    } else if (key == "patterns") {
        if (value.is_none())
            spec.patterns.reset();
        else
            spec.patterns = patterns_of(value);
    } else if (key == "value") {
        spec.value = text(value, "value");
    } else if (key == "toggle_state") {
        int state = platform::c_int(value);
        if (state < 0 || state > 2)
            raise(PyExc_ValueError, "toggle_state is 0 (off), 1 (on) or 2 (indeterminate)");
        spec.toggle_state = state;
    } else if (key == "selected") {
        spec.selected = truth(value);
    } else if (key == "expanded") {
        spec.expanded = truth(value);
    } else if (key == "scroll_step") {
        long step = platform::to_long(value);
        if (step <= 0)
            raise(PyExc_ValueError, "scroll_step must be a positive number of pixels");
        spec.scroll_step = step;
    } else {
        raise(PyExc_TypeError, "%s() got an unexpected keyword argument '%s'", function, key.c_str());
    }
}

template <typename Fn>
auto translated(Fn &&fn) {
    try {
        return fn();
    } catch (const std::invalid_argument &e) {
        raise(PyExc_ValueError, e.what());
    }
}

nb::dict info_dict(const sim::ElementInfo &info) {
    const sim::ElementSpec &s = info.spec;
    nb::dict d;
    d["name"] = from_utf16(s.name);
    d["control_type"] = nb::str(std::string(uia::control_type_name(s.control_type)).c_str());
    d["class_name"] = from_utf16(s.class_name);
    d["rect"] = nb::make_tuple(s.rect.left, s.rect.top, s.rect.right, s.rect.bottom);
    d["enabled"] = s.enabled;
    d["offscreen"] = s.offscreen;
#define DESKWAND_SIM_INFO_computed(field)
#define DESKWAND_SIM_INFO_given(field) d[#field] = from_utf16(s.field);
#define DESKWAND_SIM_INFO(field, id, kind, carried, sim, ...) DESKWAND_SIM_INFO_##sim(field)
    DESKWAND_UIA_PROPERTIES(DESKWAND_SIM_INFO)
#undef DESKWAND_SIM_INFO
#undef DESKWAND_SIM_INFO_given
#undef DESKWAND_SIM_INFO_computed
    nb::list patterns;
    for (const uia::PatternRow &p : uia::pattern_rows)
        if (info.patterns & p.bit)
            patterns.append(str_of(p.name));
    d["patterns"] = patterns;
    d["value"] = from_utf16(s.value);
    d["toggle_state"] = s.toggle_state;
    d["selected"] = s.selected;
    d["expanded"] = s.expanded;
    d["scroll_step"] = s.scroll_step;
    d["window"] = info.window;
    d["parent"] = info.parent;
    nb::list children;
    for (sim::ElementId child : info.children)
        children.append(child);
    d["children"] = children;
    return d;
}

}  // namespace

void add_simulated_elements(nb::object simulated) {
    using nb::arg;
    constexpr const char *sim_module = "deskwand.simulated";
    auto def = [&](const char *name, const char *signature, const char *doc, auto &&fn, auto... args) {
        simulated.attr(name) = submodule_function(sim_module, name, signature, doc, fn, args...);
    };
    def(
        "add_element",
        "(parent: int, *, control_type: str = 'Pane', name: str = '', automation_id: str = '', class_name: str = '', "
        "rect=(0, 0, 0, 0), enabled: bool = True, offscreen: bool = False, patterns=None, value: str = '', "
        "toggle_state: int = 0, selected: bool = False, expanded: bool = False, scroll_step: int = 40) -> int",
        "Add a UI Automation element under a window (parent: its handle) or under an element (parent: its id), "
        "after the children already there, and return its id. rect is (left, top, right, bottom) in screen pixels. "
        "patterns names the control patterns it has (invoke, value, toggle, selection_item, expand_collapse, "
        "scroll_item, scroll); None gives those of its control type. value, toggle_state, selected and expanded "
        "are the patterns' states; scroll_step is how far one small scroll moves a scrolling element's content.",
        [](nb::handle parent, nb::handle control_type, nb::handle name, nb::handle automation_id, nb::handle class_name,
           nb::handle rect, nb::handle enabled, nb::handle offscreen, nb::handle patterns, nb::handle value,
           nb::handle toggle_state, nb::handle selected, nb::handle expanded, nb::handle scroll_step) {
            const sim::ElementId under = element_id(parent, "parent");
            sim::ElementSpec spec;
            const std::pair<const char *, nb::handle> given[] = {
                {"control_type", control_type}, {"name", name},         {"automation_id", automation_id},
                {"class_name", class_name},     {"rect", rect},         {"enabled", enabled},
                {"offscreen", offscreen},       {"patterns", patterns}, {"value", value},
                {"toggle_state", toggle_state}, {"selected", selected}, {"expanded", expanded},
                {"scroll_step", scroll_step},
            };
            for (const auto &[key, v] : given)
                apply(spec, key, v, "add_element");
            return translated([&] { return core().add_element(under, spec); });
        },
        arg("parent"), nb::kw_only(), arg("control_type") = "Pane", arg("name") = "", arg("automation_id") = "",
        arg("class_name") = "", arg("rect") = nb::make_tuple(0, 0, 0, 0), arg("enabled") = true,
        arg("offscreen") = false, arg("patterns") = nb::none(), arg("value") = "", arg("toggle_state") = 0,
        arg("selected") = false, arg("expanded") = false, arg("scroll_step") = 40);
    def(
        "set_element", "(element: int, **changes) -> None",
        "Change an element: any keyword of add_element, the others kept (the application changing its UI).",
        [](nb::handle element, nb::kwargs changes) {
            const sim::ElementId id = element_id(element, "element");
            sim::ElementSpec spec = translated([&] { return core().element_info(id); }).spec;
            for (auto [key, value] : changes)
                apply(spec, nb::cast<std::string>(key), value, "set_element");
            translated([&] {
                core().update_element(id, spec);
                return 0;
            });
        },
        arg("element"), arg("changes"));
    def(
        "remove_element", "(element: int) -> None",
        "Remove an element and its descendants: Element objects for them become gone.",
        [](nb::handle element) {
            const sim::ElementId id = element_id(element, "element");
            translated([&] {
                core().remove_element(id);
                return 0;
            });
        },
        arg("element"));
    def(
        "element_info", "(element: int) -> dict[str, object]",
        "A dict of the element: name, control_type, class_name, automation_id, rect, enabled, offscreen, patterns, "
        "value, toggle_state, selected, expanded, scroll_step, window, parent and children (ids).",
        [](nb::handle element) {
            const sim::ElementId id = element_id(element, "element");
            return info_dict(translated([&] { return core().element_info(id); }));
        },
        arg("element"));
    def(
        "set_focus", "(element: int) -> None",
        "Put the keyboard focus on an element or a window's element (0: the frontmost window's, the default).",
        [](nb::handle element) {
            const sim::ElementId id = element_id(element, "element");
            translated([&] {
                core().set_focus(id);
                return 0;
            });
        },
        arg("element"));
    def(
        "set_element_delay", "(hwnd: int, seconds: float) -> None",
        "Every UI Automation request to the elements of this top-level window takes this long (a slow "
        "application); a request gives up with a TimeoutError once its own time limit (DESKWAND_ELEMENT_TIMEOUT, 5 s) "
        "has passed.",
        [](nb::handle hwnd, nb::handle seconds) {
            const platform::Handle window = platform::to_handle(hwnd);
            const double delay = platform::to_double(seconds);
            translated([&] {
                core().set_delay(window, delay);
                return 0;
            });
        },
        arg("hwnd"), arg("seconds"));
    def(
        "kill_element_provider", "(hwnd: int) -> None",
        "The application of this top-level window is killed: its windows are destroyed, and its elements answer "
        "as a real UI Automation core answers for a dead provider: requests fail with RPC_S_SERVER_UNAVAILABLE "
        "(0x800706BA), parent requests give no parent and a property read now gives an empty value.",
        [](nb::handle hwnd) {
            const platform::Handle window = platform::to_handle(hwnd);
            translated([&] {
                core().kill_provider(window);
                return 0;
            });
        },
        arg("hwnd"));
    def("element_requests", "() -> int",
        "UI Automation requests made to the simulated desktop since reset(): one per parent or property "
        "read and per pattern call; a search makes one, and a second for its matches when it has any.",
        [] { return core().request_count(); });
    def("element_provider_calls", "() -> int",
        "Calls the simulated applications served since reset(), as a UI Automation core that asks for each "
        "property of each element serves them: one to reach each element a request returns, one per property "
        "fetched (the pattern set: one per pattern), one per pattern call.",
        [] { return core().provider_calls(); });
}

void reset_simulated_elements() { core().reset(); }

}  // namespace deskwand
