// The native backend's pattern calls: the pattern interface asked of the element, then its one call.
#include "platform/native/uia_patterns.hpp"

namespace deskwand::platform::uia::native {

using com::Ref;

// Each case asks the element for one control pattern by its id and interface id, then makes that
// pattern's single call. The result is the lookup's failure, UIA_E_NOTSUPPORTED, or the call's own
// HRESULT.
HRESULT call_pattern(IUIAutomationElement &e, Action action, const std::u16string &text) {
    // A generic lambda, so one helper serves every Ref<T>; out() empties the holder first. A
    // lookup that succeeds but leaves the holder empty means the element lacks the pattern and
    // becomes hresult::not_supported, so each case dereferences p only after S_OK.
    auto get = [&](PATTERNID id, const GUID &iid, auto &holder) {
        HRESULT hr = e.GetCurrentPatternAs(id, iid, reinterpret_cast<void **>(holder.out()));
        return FAILED(hr) ? hr : (holder ? S_OK : hresult::not_supported);
    };
    switch (action) {
    case Action::invoke: {
        Ref<com::InvokePattern> p;
        HRESULT hr = get(UIA_InvokePatternId, com::iid_invoke, p);
        return FAILED(hr) ? hr : p->Invoke();
    }
    case Action::set_value: {
        Ref<IUIAutomationValuePattern> p;
        HRESULT hr = get(UIA_ValuePatternId, IID_IUIAutomationValuePattern, p);
        if (FAILED(hr))
            return hr;
        // The char16_t units pass as wchar_t, which is 16 bits on Windows. The length is given
        // explicitly, so embedded zeros are kept. The Bstr frees its copy once SetValue has
        // returned.
        com::Bstr value(reinterpret_cast<const wchar_t *>(text.c_str()), static_cast<UINT>(text.size()));
        return p->SetValue(value.get());
    }
    case Action::toggle: {
        Ref<com::TogglePattern> p;
        HRESULT hr = get(UIA_TogglePatternId, com::iid_toggle, p);
        return FAILED(hr) ? hr : p->Toggle();
    }
    case Action::select: {
        Ref<com::SelectionItemPattern> p;
        HRESULT hr = get(UIA_SelectionItemPatternId, com::iid_selection_item, p);
        return FAILED(hr) ? hr : p->Select();
    }
    case Action::expand:
    case Action::collapse: {
        Ref<com::ExpandCollapsePattern> p;
        HRESULT hr = get(UIA_ExpandCollapsePatternId, com::iid_expand_collapse, p);
        // One pattern serves both actions, and the action picks Expand or Collapse.
        return FAILED(hr) ? hr : action == Action::expand ? p->Expand() : p->Collapse();
    }
    case Action::scroll_into_view: {
        Ref<com::ScrollItemPattern> p;
        HRESULT hr = get(UIA_ScrollItemPatternId, com::iid_scroll_item, p);
        return FAILED(hr) ? hr : p->ScrollIntoView();
    }
    case Action::scroll_up:
    case Action::scroll_down: {
        Ref<com::ScrollPattern> p;
        HRESULT hr = get(UIA_ScrollPatternId, com::iid_scroll, p);
        // Only vertical scrolling: horizontal gets NoAmount (2), up gets SmallDecrement (1) and
        // down gets SmallIncrement (4).
        return FAILED(hr) ? hr
                          : p->Scroll(com::scroll_no_amount, action == Action::scroll_up ? com::scroll_small_decrement
                                                                                         : com::scroll_small_increment);
    }
    }
    // Reached only for an Action value that none of the cases names, since every case returns.
    return E_INVALIDARG;
}

}  // namespace deskwand::platform::uia::native
