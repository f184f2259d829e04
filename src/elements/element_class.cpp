// The Element class: its cached properties, live reads, navigation, the subtree as data, identity.
#include <string>
#include <vector>

#include <nanobind/stl/string.h>

#include "elements/definitions.hpp"
#include "elements/element_parts.hpp"
#include "python/class_builder.hpp"
#include "python/host.hpp"
#include "python/object_text.hpp"
#include "python/raise.hpp"
#include "python/utf16.hpp"

namespace deskwand::elements {

namespace {

namespace prop = uia::prop;

// A reference into the object's state, not a copy, so after refresh() replaces the state's data
// every member below reads the new properties.
const uia::ElementData &data(nb::handle self) { return state_of(self).data; }

// Corners, not a size: a rectangle from (10, 20) to (110, 70) becomes (10, 20, 110, 70).
nb::tuple rect_tuple(const platform::Rect &r) { return nb::make_tuple(r.left, r.top, r.right, r.bottom); }

// The properties seen from Python: those with a Python type.
bool seen_from_python(const uia::PropertyRow &p) { return *p.python_type != '\0'; }

// The names of the properties `current` takes (`carried_only`: those `tree()` and
// `children(properties=...)` take), for messages.
std::string property_names(bool carried_only) {
    // Comma-separated, with no separator before the first name: rows name and rect give "name,
    // rect".
    std::string names;
    for (const uia::PropertyRow &p : uia::property_rows)
        if (seen_from_python(p) && (p.carried || !carried_only))
            names += std::string(names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

// Looks the name up among every property with a Python type (carried or not), makes one
// GetCurrentPropertyValue request under the request limit into a scratch ElementData, and converts
// only that property's bit. The element's cached data is not touched, so a later attribute read
// still gives the old value until refresh().
nb::object current(nb::handle self, nb::handle name) {
    const uia::ElementData &element = data(self);
    // Checked before the cast so that a non-str is reported through raise_wrong_type, naming the
    // argument, rather than by the cast failing.
    if (!PyUnicode_Check(name.ptr()))
        raise_wrong_type("property", "a str", name);
    std::string wanted = nb::cast<std::string>(name);
    for (const uia::PropertyRow &p : uia::property_rows) {
        if (!seen_from_python(p) || wanted != p.name)
            continue;
        // Scratch data: the request fills only p.bit of it, and property_value reads only that
        // bit.
        uia::ElementData read;
        const unsigned limit = request_limit_ms();
        request("GetCurrentPropertyValue", &element, limit,
                [&](uia::UiaApi &api) { return api.GetCurrentPropertyValue(*element.ref, p.bit, limit, read); });
        return property_value(read, p.bit);
    }
    // Reached only when no Python-visible row has the name; the names offered are all of those
    // rows, not just the carried ones.
    raise(PyExc_ValueError, "no element property %s; known: %s", repr_text(name).c_str(),
          property_names(false).c_str());
}

// Returns self so that calls can chain, as in e.refresh().name.
nb::object refresh(nb::handle self) {
    ElementState &state = state_of(self);
    // Assigns through the state, so every later read on this object, including equality and hash,
    // sees the newly read data.
    state.data = refreshed(state.data, request_limit_ms());
    return nb::borrow(self);
}

nb::object parent(nb::handle self) {
    const uia::ElementData &element = data(self);
    std::vector<uia::ElementData> out;
    const unsigned limit = request_limit_ms();
    // The parent is fetched with the same cache request as an entry element, so it carries the
    // full set of properties.
    const uia::CacheRequest alone = uia::CacheRequest::alone(limit);
    request("GetParentElement", &element, limit,
            [&](uia::UiaApi &api) { return api.GetParentElement(*element.ref, alone, out); });
    if (out.empty()) {
        // No parent: the desktop's root, or an element whose provider no longer answers for it
        // (a core may answer so for a dead provider's element). Only the root is still there.
        if (window_closed(element))
            raise_failure("GetParentElement", uia::hresult::element_not_available, &element, limit);
        // The result is dropped: the read is made for its check, not its data. Per the note above,
        // only the root should still answer, so None comes back only for an element that is still
        // there.
        refreshed(element, limit);
        return nb::none();
    }
    // The parent's window: its own, or (for a provider element) the child's while the child
    // is not a window itself.
    adopt_windows(out, element.hwnd == 0 ? element.window : 0);
    // The single parent goes into a new Element and takes over the data's reference.
    return make_element(std::move(out.front()));
}

// What tree() carries when not told: every carried property but the runtime id.
constexpr unsigned tree_properties = prop::element & ~(prop::runtime_id | prop::patterns);

// The `properties=` argument: None for `fallback`, else an iterable of property names. The
// runtime id always comes along: it is what names an element (equality, hash, Exists).
unsigned properties_argument(nb::handle properties, unsigned fallback, bool *named_runtime_id = nullptr) {
    // None gives the fallback unchanged, without adding the runtime id, so tree()'s default stays
    // without it.
    if (properties.is_none())
        return fallback;
    // A str is itself iterable, so 'name' would otherwise be read as 'n', 'a', 'm', 'e' and fail
    // with a puzzling message; it is rejected first.
    if (PyUnicode_Check(properties.ptr()))
        raise(PyExc_TypeError, "properties must be an iterable of property names such as ('name', 'rect'), not a str");
    // Starts with the runtime id, so an empty iterable still asks for it alone. A name given twice
    // only sets the same bit again.
    unsigned bits = prop::runtime_id;
    for (nb::handle name : nb::iter(properties)) {
        if (!PyUnicode_Check(name.ptr()))
            raise(PyExc_TypeError, "property names are str, not '%s'", type_text(name).c_str());
        const std::string wanted = nb::cast<std::string>(name);
        bool known = false;
        // Only carried rows count, so a property that only current() can read is rejected here
        // with the carried list.
        for (const uia::PropertyRow &p : uia::property_rows)
            if (p.carried && seen_from_python(p) && wanted == p.name) {
                bits |= p.bit;
                known = true;
                // Records that the caller named the runtime id, which tree() needs because the bit
                // is added either way.
                if (named_runtime_id && p.bit == prop::runtime_id)
                    *named_runtime_id = true;
            }
        if (!known)
            raise(PyExc_ValueError, "no element property %s to fetch; known: %s", repr_text(name).c_str(),
                  property_names(true).c_str());
    }
    return bits;
}

// One BuildUpdatedCache request one level deep. `out` holds the element itself first and then its
// descendants; only those at depth 1 become Elements. When properties is None, each child gets
// prop::element.
nb::list children(nb::handle self, nb::handle properties) {
    const uia::ElementData &element = data(self);
    std::vector<uia::ElementData> out;
    const unsigned limit = request_limit_ms();
    uia::CacheRequest one_level{properties_argument(properties, prop::element), 1, limit};
    request("BuildUpdatedCache", &element, limit,
            [&](uia::UiaApi &api) { return api.BuildUpdatedCache(*element.ref, one_level, out); });
    // Windows are adopted over the whole result before it is split, while the entries still relate
    // to the element.
    adopt_windows(out, element.window);
    nb::list kids;
    // Starts at 1 to skip the element itself, which the request returns first.
    for (std::size_t i = 1; i < out.size(); ++i)
        if (out[i].depth == 1) {
            // The parent index pointed into `out`; once each child stands alone it means nothing.
            out[i].parent = -1;
            kids.append(make_element(std::move(out[i])));
        }
    return kids;
}

// Only fetched properties become keys, so properties=('name',) yields dicts with name (and
// runtime_id only if it was named) plus children.
nb::dict element_dict(const uia::ElementData &e) {
    nb::dict d;
    for (const uia::PropertyRow &p : uia::property_rows)
        if (p.carried && seen_from_python(p) && (e.fetched & p.bit))
            d[nb::str(p.name.data(), p.name.size())] = property_value(e, p.bit);
    // Every dict gets a list, so leaves have children == [] and tree() can append into a parent's
    // list.
    d["children"] = nb::list();
    return d;
}

nb::dict tree(nb::handle self, nb::handle depth, nb::handle properties) {
    const uia::ElementData &element = data(self);
    const unsigned limit = request_limit_ms();
    bool named_runtime_id = false;
    unsigned wanted = properties_argument(properties, tree_properties, &named_runtime_id);
    // With properties given, the bit that properties_argument always adds is dropped unless the
    // caller named it. With None, tree_properties already lacks it.
    if (!properties.is_none() && !named_runtime_id)
        wanted &= ~prop::runtime_id;  // tree() gives plain data: no identity needed
    uia::CacheRequest whole{wanted, depth_argument(depth, 0), limit};
    std::vector<uia::ElementData> out;
    request("BuildUpdatedCache", &element, limit,
            [&](uia::UiaApi &api) { return api.BuildUpdatedCache(*element.ref, whole, out); });
    // An empty answer means the element no longer answers, so it is reported as not available
    // instead of indexing an empty result.
    if (out.empty())
        raise_failure("BuildUpdatedCache", uia::hresult::element_not_available, &element, limit);
    // made[i] is out[i]'s dict. Because a parent precedes its children in `out`, made[e.parent]
    // already exists when a child is reached. For out = [root, a (parent 0), b (parent 1)], b goes
    // into a's children and a into root's.
    std::vector<nb::dict> made;
    made.reserve(out.size());
    for (const uia::ElementData &e : out) {
        made.push_back(element_dict(e));
        if (e.parent >= 0)
            nb::list(made[static_cast<std::size_t>(e.parent)]["children"]).append(made.back());
    }
    // The element's own dict, first in tree order, holds all the others through children.
    return made.front();
}

nb::str repr(nb::handle self) {
    const uia::ElementData &e = data(self);
    // Reads only cached data, so printing an element makes no request.
    std::string text = "<deskwand.Element " + describe(e) + " rect=" + repr_text(rect_tuple(e.rect)) + ">";
    return nb::str(text.c_str());
}

// Two Element objects are equal when they stand for the same element: UI Automation's
// runtime ids are equal (as CompareElements decides, without asking the provider).
nb::object equals(nb::handle self, nb::handle other) {
    // The default of None makes any object without _state fail the check below, so Python gets
    // NotImplemented and tries the other side's comparison.
    nb::object other_state = nb::getattr(other, "_state", nb::none());
    if (!nb::isinstance<ElementState>(other_state))
        return nb::borrow(Py_NotImplemented);
    const uia::ElementData &a = data(self);
    const uia::ElementData &b = nb::cast<ElementState &>(other_state).data;
    // An empty runtime id equals nothing, not even the same element, so equality always rests on
    // an id the core gave.
    return nb::bool_(!a.runtime_id.empty() && a.runtime_id == b.runtime_id);
}

// Hashes the same tuple that equality compares, so equal elements hash alike.
nb::int_ hash(nb::handle self) { return nb::int_(nb::hash(property_value(data(self), prop::runtime_id))); }

constexpr const char *element_doc =
    "A user-interface element seen through UI Automation: a control, with or without a window\n"
    "handle of its own.\n"
    "\n"
    "Elements come from Win32.element(), element_from_point(), focused_element() and the\n"
    "searches (find, find_all, wait, children, parent). Its properties are those fetched by the\n"
    "request that produced it (refresh() reads them again); BoundingRectangle, Exists, value\n"
    "and current() ask the element's application now. A search is at most two requests: the\n"
    "subtree with one criterion's property, then the elements that passed with all of theirs;\n"
    "matching happens here, not in the application.\n";

// A field's Python value, by the property's kind.
template <uia::PropertyKind kind, typename Field>
nb::object python_value(const Field &field) {
    using K = uia::PropertyKind;
    // if constexpr picks one conversion per kind at compile time. Text is decoded from UTF-16 with
    // the "replace" handler, so an invalid sequence becomes a replacement character instead of
    // raising.
    if constexpr (kind == K::text)
        return from_utf16(field, "replace");
    else if constexpr (kind == K::control_type)
        return nb::str(std::string(uia::control_type_name(field)).c_str());
    else if constexpr (kind == K::rect)
        return rect_tuple(field);
    else if constexpr (kind == K::process_id || kind == K::handle || kind == K::number)
        return nb::int_(field);
    else if constexpr (kind == K::flag)
        return nb::bool_(field);
    else if constexpr (kind == K::runtime_id) {
        // Built as a list and then made a tuple, which hash() needs.
        nb::list parts;
        for (std::int32_t part : field)
            parts.append(part);
        return nb::tuple(parts);
    } else
        return nb::none();  // the pattern set: no Python value of its own
}

}  // namespace

// One case per property, generated by the property list's macro. Each case converts that
// property's field by its kind. `property` must be a single bit; any other value, including a mask
// of several bits, gives None.
nb::object property_value(const uia::ElementData &e, unsigned property) {
    switch (property) {
#define DESKWAND_UIA_CASE(field, id, kind, ...)                                                                        \
    case uia::prop::field: return python_value<uia::PropertyKind::kind>(e.field);
        DESKWAND_UIA_PROPERTIES(DESKWAND_UIA_CASE)
#undef DESKWAND_UIA_CASE
    default: return nb::none();
    }
}

void define_element_class(nb::module_ &m) {
    // The element types are registered before the class is built, ahead of every method that makes
    // elements.
    register_element_types(m);
    ClassBuilder cls("Element", element_doc);
    using nb::arg;
    // Raising here keeps Python code from making an Element with no state behind it.
    cls.method(
        "__init__", "(self, *args, **kwargs)", nullptr,
        [](nb::handle, nb::args, nb::kwargs) {
            raise(PyExc_TypeError,
                  "Element objects come from Win32.element(), element_from_point(), "
                  "focused_element() and the searches; they are not made directly");
        },
        arg("self"), arg("args"), arg("kwargs"));
    // One read-only attribute for each carried property that has a Python type, named after its
    // row.
    for (const uia::PropertyRow &c : uia::property_rows) {
        if (!c.carried || !seen_from_python(c))
            continue;
        const unsigned bit = c.bit;
        // The lambda keeps this pointer, which stays valid for the program's lifetime because it
        // points to a literal.
        const char *name = c.name.data();  // a string literal: terminated
        add_property(cls, name, c.signature, c.doc, [bit, name](nb::handle self) {
            const uia::ElementData &e = state_of(self).data;
            // An element made by children(properties=...) lacks some bits. AttributeError keeps
            // hasattr and getattr with a default working on it.
            if (!(e.fetched & bit))
                raise(PyExc_AttributeError,
                      "%s was not fetched by the request that made this element (children(properties=...)); "
                      "current('%s') reads it now, refresh() reads them all",
                      name, name);
            return property_value(e, bit);
        });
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
    cls.method("children", "(self, properties: Optional[Tuple[str, ...] | list[str]] = None) -> list[Element]",
               "\n        The element's direct children, in one request, each with every cached property\n"
               "        of an Element. properties=('name', 'rect', ...) fetches only those (and the\n"
               "        runtime id); reading another raises AttributeError until refresh().\n        ",
               &children, arg("self"), arg("properties").none() = nb::none());
    add_search_methods(cls);
    cls.method("tree",
               "(self, depth: Optional[int] = None, properties: Optional[Tuple[str, ...] | list[str]] = None) "
               "-> dict[str, object]",
               "\n        The element and its descendants (to `depth` levels; None: all) as plain data, in\n"
               "        one request: nested dicts with name, control_type, class_name, automation_id,\n"
               "        rect, process_id, hwnd, is_enabled, is_offscreen and children. properties=\n"
               "        ('name', 'rect', ...) fetches only those (runtime_id may be asked for too).\n        ",
               &tree, arg("self"), arg("depth") = nb::none(), arg("properties").none() = nb::none());
    add_pattern_methods(cls);
    add_geometry_members(cls);
    cls.method("__repr__", "(self)", nullptr, &repr, arg("self"));
    cls.method("__eq__", "(self, other)", nullptr, &equals, arg("self"), arg("other"));
    cls.method("__hash__", "(self)", nullptr, &hash, arg("self"));
    // Published under the module only once every member is added.
    m.attr("Element") = cls.build();
}

}  // namespace deskwand::elements
