// Builds the module's Python classes from native callables, member by member, in order.
#pragma once

#include <utility>

#include "python/described_function.hpp"
#include "python/public_callable.hpp"

namespace deskwand {

// The module's classes are ordinary Python classes (instances carry a __dict__, fields are
// plain attributes, subclasses and overrides behave as Python users expect) whose methods
// are native. Members keep the order in which they are added.
class ClassBuilder {
public:
    ClassBuilder(const char *name, const char *doc);

    // An instance method; `signature` includes `self`.
    template <typename Func, typename... Extra>
    ClassBuilder &method(const char *name, const char *signature, const char *doc, Func &&f, const Extra &...extra) {
        return add_function(name, signature, doc, public_cpp_function(std::forward<Func>(f), nb::name(name), extra...));
    }

    // A class method; `signature` includes `cls`.
    template <typename Func, typename... Extra>
    ClassBuilder &class_method(const char *name, const char *signature, const char *doc, Func &&f,
                               const Extra &...extra) {
        nb::object fn =
            described(name, signature, doc, public_cpp_function(std::forward<Func>(f), nb::name(name), extra...));
        namespace_[name] = nb::module_::import_("builtins").attr("classmethod")(fn);
        return *this;
    }

    // A read-only property whose getter takes `self`.
    template <typename Func>
    ClassBuilder &read_only_property(const char *name, Func &&getter) {
        nb::object fget = described(name, "(self)", nullptr,
                                    public_cpp_function(std::forward<Func>(getter), nb::name(name), nb::arg("self")));
        namespace_[name] = nb::module_::import_("builtins").attr("property")(fget);
        return *this;
    }

    ClassBuilder &attribute(const char *name, nb::handle value);
    ClassBuilder &annotation(const char *name, const char *text);

    // Creates the class with `type(name, bases, namespace)`.
    nb::object build(nb::tuple bases = nb::tuple());

    const char *name() const { return name_; }

private:
    ClassBuilder &add_function(const char *name, const char *signature, const char *doc, nb::object fn);
    nb::object described(const char *name, const char *signature, const char *doc, nb::object fn);

    const char *name_;
    nb::dict namespace_;
    nb::dict annotations_;
};

// A module-level function with its declared signature and docstring.
template <typename Func, typename... Extra>
nb::object module_function(const char *name, const char *signature, const char *doc, Func &&f, const Extra &...extra) {
    return describe(public_cpp_function(std::forward<Func>(f), nb::name(name), extra...),
                    Described{name, name, signature, doc});
}

// A function of one of the module's submodules (the Windows modules, `simulated`), described
// the same way; `module` is its __module__, e.g. "deskwand.win32api".
template <typename Func, typename... Extra>
nb::object submodule_function(const char *module, const char *name, const char *signature, const char *doc, Func &&f,
                              const Extra &...extra) {
    return describe(public_cpp_function(std::forward<Func>(f), nb::name(name), extra...),
                    Described{name, name, signature, doc, module});
}

}  // namespace deskwand
