// Class assembly for the module's native-backed Python classes.
#include "python/class_builder.hpp"

#include <string>

namespace deskwand {

// The class reports deskwand as its module; without a doc, __doc__ is None, as for a Python class
// without a docstring.
ClassBuilder::ClassBuilder(const char *name, const char *doc) : name_(name) {
    namespace_["__module__"] = "deskwand";
    namespace_["__qualname__"] = name;
    namespace_["__doc__"] = doc ? nb::object(nb::str(doc)) : nb::object(nb::none());
}

// The qualified name joins the class and member names; for example, class "Window" and member
// "click" give "Window.click".
nb::object ClassBuilder::described(const char *name, const char *signature, const char *doc, nb::object fn) {
    std::string qualname = std::string(name_) + "." + name;
    // Described copies the strings it needs, so the temporary qualified name is safe here.
    return describe(std::move(fn), Described{name, qualname.c_str(), signature, doc});
}

ClassBuilder &ClassBuilder::add_function(const char *name, const char *signature, const char *doc, nb::object fn) {
    namespace_[name] = described(name, signature, doc, std::move(fn));
    return *this;
}

ClassBuilder &ClassBuilder::attribute(const char *name, nb::handle value) {
    namespace_[name] = value;
    return *this;
}

ClassBuilder &ClassBuilder::annotation(const char *name, const char *text) {
    annotations_[name] = text;
    return *this;
}

nb::object ClassBuilder::build(nb::tuple bases) {
    // __annotations__ is set only once annotation() has been called, so classes without
    // annotations get no such entry.
    if (annotations_.size() > 0)
        namespace_["__annotations__"] = annotations_;
    // Calling builtins.type makes an ordinary Python class; with the default empty bases tuple,
    // its only base is object.
    nb::object type = nb::module_::import_("builtins").attr("type");
    return type(nb::str(name_), bases, namespace_);
}

}  // namespace deskwand
