// The Element class: its cached properties, live reads, navigation, the subtree as data, identity.
#include <string>
#include <vector>

#include <nanobind/stl/string.h>

#include "elements/definitions.hpp"
#include "elements/element_parts.hpp"
#include "python/class_builder.hpp"
#include "python/host.hpp"
#include "python/utf16.hpp"

namespace deskwand::elements {

namespace {

namespace prop = uia::prop;

const uia::ElementData &data(nb::handle self) { return state_of(self).data; }

nb::tuple rect_tuple(const platform::Rect &r) { return nb::make_tuple(r.left, r.top, r.right, r.bottom); }

// The names `current` takes, with their property bits.
struct NamedProperty {
    const char *name;
    unsigned bit;
};
constexpr NamedProperty named_properties[] = {
    {"name", prop::name},
    {"control_type", prop::control_type},
    {"class_name", prop::class_name},
    {"automation_id", prop::automation_id},
    {"rect", prop::rect},
    {"process_id", prop::process_id},
    {"hwnd", prop::hwnd},
    {"is_enabled", prop::is_enabled},
    {"is_offscreen", prop::is_offscreen},
    {"runtime_id", prop::runtime_id},
    {"value", prop::value},
    {"toggle_state", prop::toggle_state},
};

nb::object current(nb::handle self, nb::handle name) {
    const uia::ElementData &element = data(self);
    if (!PyUnicode_Check(name.ptr()))
        throw nb::type_error(
            ("property must be a str, not '" + std::string(nb::type_name(name.type()).c_str()) + "'").c_str());
    std::string wanted = nb::cast<std::string>(name);
    for (const NamedProperty &p : named_properties) {
        if (wanted != p.name)
            continue;
        uia::ElementData read;
        request("GetCurrentPropertyValue", &element, request_timeout_ms, [&](uia::UiaApi &api) {
            return api.GetCurrentPropertyValue(*element.ref, p.bit, request_timeout_ms, read);
        });
        return property_value(read, p.bit);
    }
    std::string known;
    for (const NamedProperty &p : named_properties)
        known += std::string(known.empty() ? "" : ", ") + p.name;
    throw nb::value_error(
        ("no element property " + nb::cast<std::string>(nb::repr(name)) + "; known: " + known).c_str());
}

nb::object refresh(nb::handle self) {
    ElementState &state = state_of(self);
    state.data = refreshed(state.data);
    return nb::borrow(self);
}

nb::object parent(nb::handle self) {
    const uia::ElementData &element = data(self);
    std::vector<uia::ElementData> out;
    uia::CacheRequest alone{prop::element, 0, request_timeout_ms};
    request("GetParentElement", &element, request_timeout_ms,
            [&](uia::UiaApi &api) { return api.GetParentElement(*element.ref, alone, out); });
    if (out.empty())
        return nb::none();
    return make_element(std::move(out.front()));
}

nb::list children(nb::handle self) {
    const uia::ElementData &element = data(self);
    std::vector<uia::ElementData> out;
    uia::CacheRequest one_level{prop::element, 1, request_timeout_ms};
    request("BuildUpdatedCache", &element, request_timeout_ms,
            [&](uia::UiaApi &api) { return api.BuildUpdatedCache(*element.ref, one_level, out); });
    nb::list kids;
    for (std::size_t i = 1; i < out.size(); ++i)
        if (out[i].depth == 1)
            kids.append(make_element(std::move(out[i])));
    return kids;
}

nb::dict element_dict(const uia::ElementData &e) {
    nb::dict d;
    d["name"] = property_value(e, prop::name);
    d["control_type"] = property_value(e, prop::control_type);
    d["class_name"] = property_value(e, prop::class_name);
    d["automation_id"] = property_value(e, prop::automation_id);
    d["rect"] = property_value(e, prop::rect);
    d["process_id"] = property_value(e, prop::process_id);
    d["hwnd"] = property_value(e, prop::hwnd);
    d["is_enabled"] = property_value(e, prop::is_enabled);
    d["is_offscreen"] = property_value(e, prop::is_offscreen);
    d["children"] = nb::list();
    return d;
}

int depth_argument(nb::handle depth) {
    if (depth.is_none())
        return -1;
    if (!PyLong_Check(depth.ptr()) || PyBool_Check(depth.ptr()))
        throw nb::type_error(
            ("depth must be an int or None, not '" + std::string(nb::type_name(depth.type()).c_str()) + "'").c_str());
    long long value = PyLong_AsLongLong(depth.ptr());
    if (value == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        value = 1LL << 40;
    }
    if (value < 0)
        throw nb::value_error(("depth must be 0 or more (or None for no bound), not " + std::to_string(value)).c_str());
    return value > (1 << 30) ? -1 : static_cast<int>(value);
}

nb::dict tree(nb::handle self, nb::handle depth) {
    const uia::ElementData &element = data(self);
    uia::CacheRequest whole{prop::element, depth_argument(depth), request_timeout_ms};
    std::vector<uia::ElementData> out;
    request("BuildUpdatedCache", &element, request_timeout_ms,
            [&](uia::UiaApi &api) { return api.BuildUpdatedCache(*element.ref, whole, out); });
    if (out.empty())
        raise_failure("BuildUpdatedCache", uia::hresult::element_not_available, &element, request_timeout_ms);
    std::vector<nb::dict> made;
    made.reserve(out.size());
    for (const uia::ElementData &e : out) {
        made.push_back(element_dict(e));
        if (e.parent >= 0)
            nb::list(made[static_cast<std::size_t>(e.parent)]["children"]).append(made.back());
    }
    return made.front();
}

nb::str repr(nb::handle self) {
    const uia::ElementData &e = data(self);
    std::string text =
        "<deskwand.Element " + describe(e) + " rect=" + nb::cast<std::string>(nb::repr(rect_tuple(e.rect))) + ">";
    return nb::str(text.c_str());
}

// Two Element objects are equal when they stand for the same element: UI Automation's
// runtime ids are equal (as CompareElements decides, without asking the provider).
nb::object equals(nb::handle self, nb::handle other) {
    nb::object other_state = nb::getattr(other, "_state", nb::none());
    if (!nb::isinstance<ElementState>(other_state))
        return nb::borrow(Py_NotImplemented);
    const uia::ElementData &a = data(self);
    const uia::ElementData &b = nb::cast<ElementState &>(other_state).data;
    return nb::bool_(!a.runtime_id.empty() && a.runtime_id == b.runtime_id);
}

nb::int_ hash(nb::handle self) { return nb::int_(nb::hash(property_value(data(self), prop::runtime_id))); }

constexpr const char *element_doc =
    "A user-interface element seen through UI Automation: a control, with or without a window\n"
    "handle of its own.\n"
    "\n"
    "Elements come from Win32.element(), element_from_point(), focused_element() and the\n"
    "searches (find, find_all, wait, children, parent). Its properties are those fetched by the\n"
    "request that produced it (refresh() reads them again); BoundingRectangle, Exists, value\n"
    "and current() ask the element's application now. Every search is one request that fetches\n"
    "the subtree with the properties it needs; matching happens here, not in the application.\n";

}  // namespace

nb::object property_value(const uia::ElementData &e, unsigned property) {
    switch (property) {
    case prop::name: return from_utf16(e.name, "replace");
    case prop::control_type: return nb::str(std::string(uia::control_type_name(e.control_type)).c_str());
    case prop::class_name: return from_utf16(e.class_name, "replace");
    case prop::automation_id: return from_utf16(e.automation_id, "replace");
    case prop::rect: return rect_tuple(e.rect);
    case prop::process_id: return nb::int_(e.process_id);
    case prop::hwnd: return nb::int_(e.hwnd);
    case prop::is_enabled: return nb::bool_(e.is_enabled);
    case prop::is_offscreen: return nb::bool_(e.is_offscreen);
    case prop::runtime_id: {
        nb::list parts;
        for (std::int32_t part : e.runtime_id)
            parts.append(part);
        return nb::tuple(parts);
    }
    case prop::value: return from_utf16(e.value, "replace");
    case prop::toggle_state: return nb::int_(e.toggle_state);
    default: return nb::none();
    }
}

void define_element_class(nb::module_ &m) {
    register_element_types(m);
    ClassBuilder cls("Element", element_doc);
    using nb::arg;
    cls.method(
        "__init__", "(self, *args, **kwargs)", nullptr,
        [](nb::handle, nb::args, nb::kwargs) {
            throw nb::type_error(
                "Element objects come from Win32.element(), element_from_point(), "
                "focused_element() and the searches; they are not made directly");
        },
        arg("self"), arg("args"), arg("kwargs"));
    struct Cached {
        const char *name;
        const char *signature;
        const char *doc;
        unsigned bit;
    };
    static constexpr Cached cached[] = {
        {"name", "(self) -> str", "The element's name (UIA Name): a button's caption, a field's label.", prop::name},
        {"control_type", "(self) -> str", "The control type's name: 'Button', 'Edit', 'ListItem', 'Pane', ...",
         prop::control_type},
        {"class_name", "(self) -> str", "The class name its framework gives it (a window's class for windows).",
         prop::class_name},
        {"automation_id", "(self) -> str", "The id its developer gave it (UIA AutomationId); '' when none.",
         prop::automation_id},
        {"rect", "(self) -> Tuple[int, int, int, int]",
         "Its rectangle (left, top, right, bottom) in screen pixels, as of the request that produced it.", prop::rect},
        {"process_id", "(self) -> int", "The id of the process that shows it.", prop::process_id},
        {"hwnd", "(self) -> int", "Its own window handle, or 0 when it has none.", prop::hwnd},
        {"is_enabled", "(self) -> bool", "Whether it takes input.", prop::is_enabled},
        {"is_offscreen", "(self) -> bool", "Whether it lies out of sight (scrolled away, hidden, minimized).",
         prop::is_offscreen},
        {"runtime_id", "(self) -> Tuple[int, ...]", "UI Automation's id of the element while it exists.",
         prop::runtime_id},
    };
    for (const Cached &c : cached) {
        const unsigned bit = c.bit;
        add_property(cls, c.name, c.signature, c.doc,
                     [bit](nb::handle self) { return property_value(state_of(self).data, bit); });
    }
    cls.method("refresh", "(self) -> Element",
               "\n        Read the element's properties again (one request) and return the element.\n        ",
               &refresh, arg("self"));
    cls.method("current", "(self, property: str) -> object",
               "\n        Read one property now, by its name ('name', 'rect', 'is_enabled', 'value', ...):\n"
               "        one request, the element's own properties unchanged.\n        ",
               &current, arg("self"), arg("property"));
    cls.method("parent", "(self) -> Optional[Element]",
               "\n        The element's parent (one request), or None for the desktop's root element.\n        ",
               &parent, arg("self"));
    cls.method("children", "(self) -> list[Element]",
               "\n        The element's direct children, in one request.\n        ", &children, arg("self"));
    add_search_methods(cls);
    cls.method("tree", "(self, depth: Optional[int] = None) -> dict[str, object]",
               "\n        The element and its descendants (to `depth` levels; None: all) as plain data, in\n"
               "        one request: nested dicts with name, control_type, class_name, automation_id,\n"
               "        rect, process_id, hwnd, is_enabled, is_offscreen and children.\n        ",
               &tree, arg("self"), arg("depth") = nb::none());
    add_pattern_methods(cls);
    add_geometry_members(cls);
    cls.method("__repr__", "(self)", nullptr, &repr, arg("self"));
    cls.method("__eq__", "(self, other)", nullptr, &equals, arg("self"), arg("other"));
    cls.method("__hash__", "(self)", nullptr, &hash, arg("self"));
    m.attr("Element") = cls.build();
}

}  // namespace deskwand::elements
