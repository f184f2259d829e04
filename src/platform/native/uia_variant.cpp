// The native backend's property values: each VARIANT converted by its property's kind into the element's field.
#include "platform/native/uia_variant.hpp"

#include <cstdint>
#include <string>

namespace deskwand::platform::uia::native {

using com::Variant;

namespace {

std::u16string text_of(const VARIANT &v) {
    if (v.vt != VT_BSTR || v.bstrVal == nullptr)
        return {};
    return std::u16string(reinterpret_cast<const char16_t *>(v.bstrVal), SysStringLen(v.bstrVal));
}

long long integer_of(const VARIANT &v) {
    switch (v.vt) {
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;
    case VT_I8: return v.llVal;
    case VT_BOOL: return v.boolVal != VARIANT_FALSE ? 1 : 0;
    default: return 0;
    }
}

// Stores one property's value into its field, by the property's kind. A value of another type
// than the property's (a provider's mistake, or VT_EMPTY for "not supported") leaves the
// field's empty value.
template <PropertyKind kind, typename Field>
void store(const VARIANT &v, Field &field) {
    using K = PropertyKind;
    if constexpr (kind == K::text) {
        field = text_of(v);
    } else if constexpr (kind == K::flag) {
        field = integer_of(v) != 0;
    } else if constexpr (kind == K::control_type || kind == K::process_id || kind == K::handle || kind == K::number) {
        field = static_cast<Field>(integer_of(v));
    } else if constexpr (kind == K::rect) {
        // left, top, width, height as doubles
        if (v.vt == (VT_ARRAY | VT_R8) && v.parray != nullptr && v.parray->rgsabound[0].cElements >= 4) {
            const double *d = static_cast<const double *>(v.parray->pvData);
            field = Rect{static_cast<long>(d[0]), static_cast<long>(d[1]), static_cast<long>(d[0] + d[2]),
                         static_cast<long>(d[1] + d[3])};
        }
    } else if constexpr (kind == K::runtime_id) {
        field.clear();
        if (v.vt == (VT_ARRAY | VT_I4) && v.parray != nullptr) {
            const auto *parts = static_cast<const std::int32_t *>(v.parray->pvData);
            field.assign(parts, parts + v.parray->rgsabound[0].cElements);
        }
    }
    // K::patterns: made of several properties, read in read_properties
}

void store(unsigned bit, const VARIANT &v, ElementData &e) {
    switch (bit) {
#define DESKWAND_UIA_CASE(field, id, kind, ...)                                                                        \
    case prop::field: store<PropertyKind::kind>(v, e.field); break;
        DESKWAND_UIA_PROPERTIES(DESKWAND_UIA_CASE)
#undef DESKWAND_UIA_CASE
    default: break;
    }
}

}  // namespace

HRESULT read_properties(IUIAutomationElement &element, unsigned properties, bool cached, ElementData &e) {
    e.fetched = properties;
    auto read = [&](int id, Variant &v) {
        return cached ? element.GetCachedPropertyValueEx(id, FALSE, v.out())
                      : element.GetCurrentPropertyValueEx(id, FALSE, v.out());
    };
    for (const PropertyRow &p : property_rows) {
        if (p.id == 0 || !(properties & p.bit))
            continue;
        Variant v;
        if (HRESULT hr = read(p.id, v); FAILED(hr))
            return hr;
        store(p.bit, v.get(), e);
    }
    if (properties & prop::patterns) {
        e.patterns = 0;
        for (const PatternRow &p : pattern_rows) {
            Variant v;
            if (HRESULT hr = read(p.available_id, v); FAILED(hr))
                return hr;
            if (integer_of(v.get()) != 0)
                e.patterns |= p.bit;
        }
    }
    return S_OK;
}

}  // namespace deskwand::platform::uia::native
