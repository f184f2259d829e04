// The UI Automation surface the module uses: one interface of cached requests, a native and a simulated backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uia_properties.hpp"
#include "platform/win_api.hpp"

namespace deskwand::platform::uia {

// Results follow COM: every call returns an HRESULT and never throws; S_OK is 0 and failures
// are negative. The codes are those UI Automation reports.
using HResult = std::int32_t;
namespace hresult {
inline constexpr HResult ok = 0;                                                     // S_OK
inline constexpr HResult not_implemented = static_cast<HResult>(0x80004001u);        // E_NOTIMPL
inline constexpr HResult fail = static_cast<HResult>(0x80004005u);                   // E_FAIL
inline constexpr HResult invalid_argument = static_cast<HResult>(0x80070057u);       // E_INVALIDARG
inline constexpr HResult element_not_enabled = static_cast<HResult>(0x80040200u);    // UIA_E_ELEMENTNOTENABLED
inline constexpr HResult element_not_available = static_cast<HResult>(0x80040201u);  // UIA_E_ELEMENTNOTAVAILABLE
inline constexpr HResult no_clickable_point = static_cast<HResult>(0x80040202u);     // UIA_E_NOCLICKABLEPOINT
inline constexpr HResult not_supported = static_cast<HResult>(0x80040204u);          // UIA_E_NOTSUPPORTED
inline constexpr HResult invalid_operation = static_cast<HResult>(0x80131509u);      // UIA_E_INVALIDOPERATION
inline constexpr HResult timeout = static_cast<HResult>(0x80131505u);                // UIA_E_TIMEOUT
inline constexpr HResult class_not_registered = static_cast<HResult>(0x80040154u);   // REGDB_E_CLASSNOTREG
// The provider's process is gone (killed, crashed) or cut its connection: the RPC layer's codes.
inline constexpr HResult rpc_server_unavailable = static_cast<HResult>(0x800706BAu);  // RPC_S_SERVER_UNAVAILABLE
inline constexpr HResult disconnected = static_cast<HResult>(0x80010108u);            // RPC_E_DISCONNECTED
}  // namespace hresult

// The pattern an action needs (a bit of `pattern`), and the action's own name ("Invoke").
unsigned pattern_of(Action action);
std::string_view action_name(Action action);
// The pattern's UI Automation name without "Pattern": "Invoke", "SelectionItem", ...
std::string_view pattern_name(unsigned pattern_bit);

// Control type ids (UIA_ButtonControlTypeId is 50000) and their names ("Button").
std::string_view control_type_name(int id);     // "" for an id UI Automation does not define
int control_type_id(std::u16string_view name);  // 0 for an unknown name

// A reference to one element of a provider. Holding it keeps nothing alive on the provider's
// side; an element that is gone answers UIA_E_ELEMENTNOTAVAILABLE to every request.
class ElementRef {
public:
    virtual ~ElementRef() = default;
};

// One element as a request returned it: the reference and the properties the request
// fetched (`fetched` says which), and where it sits in the returned subtree.
struct ElementData {
    std::shared_ptr<ElementRef> ref;
    unsigned fetched = 0;
    // One field per property row (uia_properties.hpp), `fetched` saying which hold a value.
#define DESKWAND_UIA_FIELD(field, id, kind, ...) property_field_t<PropertyKind::kind> field{};
    DESKWAND_UIA_PROPERTIES(DESKWAND_UIA_FIELD)
#undef DESKWAND_UIA_FIELD
    int parent = -1;  // index of its parent in the same result; -1 for the request's root
    int depth = 0;    // 0 for the root, 1 for its children, ...
    // The nearest window at or above it as far as the module knows (0: unknown). Not fetched
    // from the provider: the module fills it in from the request's root, so that an element
    // whose window has closed counts as gone whatever its provider's process still answers.
    Handle window = 0;
};

// What one request fetches: the properties of every element and how deep below the element
// it starts from (0: the element alone; -1: the whole subtree). Elements come in tree order,
// each before its descendants, siblings in the provider's order.
struct CacheRequest {
    unsigned properties = prop::element;
    int depth = 0;
    unsigned timeout_ms = 5000;  // a provider that takes longer fails with UIA_E_TIMEOUT
    // Whether the answer must say where each element sits (parent, depth). A search without a
    // depth bound needs only the elements; a core that cannot cache a subtree (Wine's) then
    // answers them with one FindAll, each as a child of the root (parent 0, depth 1).
    bool structure = true;

    // The element alone, no subtree: with every property an Element carries unless told.
    static CacheRequest alone(unsigned timeout_ms, unsigned properties = prop::element) {
        return CacheRequest{properties, 0, timeout_ms};
    }
};

// The UI Automation client the module uses. Every member is one request to UI Automation
// (one cross-process call on Windows), counted by request_count(); results follow COM rules.
class UiaApi {
public:
    virtual ~UiaApi() = default;
    virtual const char *backend_name() const = 0;

    // The element of a window, with its subtree to the request's depth.
    virtual HResult ElementFromHandle(Handle hwnd, const CacheRequest &request, std::vector<ElementData> &out) = 0;
    // The element under a screen point (the root of `out`, alone).
    virtual HResult ElementFromPoint(Point point, const CacheRequest &request, std::vector<ElementData> &out) = 0;
    // The element that has the keyboard focus (alone).
    virtual HResult GetFocusedElement(const CacheRequest &request, std::vector<ElementData> &out) = 0;
    // The element again, with its subtree to the request's depth, read now.
    virtual HResult BuildUpdatedCache(const ElementRef &element, const CacheRequest &request,
                                      std::vector<ElementData> &out) = 0;
    // The element's parent (alone); S_OK with `out` empty for the root of the desktop.
    virtual HResult GetParentElement(const ElementRef &element, const CacheRequest &request,
                                     std::vector<ElementData> &out) = 0;
    // One property of one element read now (one of the `prop` bits), the way a client reads
    // properties without a cache; into `out`'s field of that property.
    virtual HResult GetCurrentPropertyValue(const ElementRef &element, unsigned property, unsigned timeout_ms,
                                            ElementData &out) = 0;
    // Each element again, alone, with the request's properties (its depth is ignored), in one
    // request: the second step of a search, which fetches the full set only for the matches.
    // Elements that are gone meanwhile are left out of `out`; the others keep their order.
    virtual HResult BuildUpdatedCacheEach(const std::vector<std::shared_ptr<ElementRef>> &elements,
                                          const CacheRequest &request, std::vector<ElementData> &out) = 0;
    // A pattern call: the element must support the action's pattern (else UIA_E_NOTSUPPORTED)
    // and be enabled (else UIA_E_ELEMENTNOTENABLED). `text` is SetValue's argument.
    virtual HResult CallPattern(const ElementRef &element, Action action, const std::u16string &text,
                                unsigned timeout_ms) = 0;

    // Requests made so far by this process through this backend.
    virtual std::uint64_t request_count() const = 0;
};

// The UI Automation backend that goes with the active WinApi backend: the simulated desktop's
// own element trees while it is active, the system's UI Automation otherwise (Windows only).
UiaApi &uia();

}  // namespace deskwand::platform::uia
