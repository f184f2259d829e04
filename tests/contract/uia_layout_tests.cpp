// The control pattern interfaces declared by hand: each member sits in the vtable where UI Automation calls it.
#include <gtest/gtest.h>

#include "platform/native/uia_com.hpp"

namespace {

namespace com = deskwand::platform::uia::com;

// Calls the member at `slot` of a COM object's vtable, as a client of the real interface would:
// slots 0 to 2 are IUnknown's, 3 is the interface's first member.
template <typename... A>
HRESULT call_slot(IUnknown *object, int slot, A... args) {
    using Member = HRESULT(STDMETHODCALLTYPE *)(IUnknown *, A...);
    Member *vtable = *reinterpret_cast<Member **>(object);
    return vtable[slot](object, args...);
}

// IUnknown's members for the stand-ins, which live on the stack.
template <typename Interface>
struct StandIn : Interface {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Each member answers its own number, so the slot a call lands in names the member.
struct FakeInvoke : StandIn<com::InvokePattern> {
    HRESULT STDMETHODCALLTYPE Invoke() override { return 101; }
};
struct FakeToggle : StandIn<com::TogglePattern> {
    HRESULT STDMETHODCALLTYPE Toggle() override { return 102; }
};
struct FakeSelectionItem : StandIn<com::SelectionItemPattern> {
    HRESULT STDMETHODCALLTYPE Select() override { return 103; }
};
struct FakeExpandCollapse : StandIn<com::ExpandCollapsePattern> {
    HRESULT STDMETHODCALLTYPE Expand() override { return 104; }
    HRESULT STDMETHODCALLTYPE Collapse() override { return 105; }
};
struct FakeScrollItem : StandIn<com::ScrollItemPattern> {
    HRESULT STDMETHODCALLTYPE ScrollIntoView() override { return 106; }
};
struct FakeScroll : StandIn<com::ScrollPattern> {
    HRESULT STDMETHODCALLTYPE Scroll(int horizontal, int vertical) override {
        return 1000 + horizontal * 10 + vertical;
    }
};

TEST(UiaPatternLayout, EachMemberIsInItsDocumentedSlot) {
    FakeInvoke invoke;
    FakeToggle toggle;
    FakeSelectionItem selection_item;
    FakeExpandCollapse expand_collapse;
    FakeScrollItem scroll_item;
    FakeScroll scroll;
    EXPECT_EQ(call_slot(&invoke, 3), 101);           // IUIAutomationInvokePattern::Invoke
    EXPECT_EQ(call_slot(&toggle, 3), 102);           // IUIAutomationTogglePattern::Toggle
    EXPECT_EQ(call_slot(&selection_item, 3), 103);   // IUIAutomationSelectionItemPattern::Select
    EXPECT_EQ(call_slot(&expand_collapse, 3), 104);  // IUIAutomationExpandCollapsePattern::Expand
    EXPECT_EQ(call_slot(&expand_collapse, 4), 105);  // IUIAutomationExpandCollapsePattern::Collapse
    EXPECT_EQ(call_slot(&scroll_item, 3), 106);      // IUIAutomationScrollItemPattern::ScrollIntoView
    // IUIAutomationScrollPattern::Scroll(horizontalAmount, verticalAmount), in that order.
    EXPECT_EQ(call_slot(&scroll, 3, com::scroll_no_amount, com::scroll_small_increment), 1024);
}

TEST(UiaPatternLayout, InterfaceIdsAreTheDocumentedOnes) {
    // The documented text form of each id, against the value the client asks for.
    const struct {
        const GUID &iid;
        const wchar_t *text;
    } ids[] = {
        {com::iid_invoke, L"{FB377FBE-8EA6-46D5-9C73-6499642D3059}"},
        {com::iid_toggle, L"{94CF8058-9B8D-4AB9-8BFD-4CD0A33C8C70}"},
        {com::iid_selection_item, L"{A8EFA66A-0FDA-421A-9194-38021F3578EA}"},
        {com::iid_expand_collapse, L"{619BE086-1F4E-4EE4-BAFA-210128738730}"},
        {com::iid_scroll_item, L"{B488300F-D015-4F19-9C29-BB595E3645EF}"},
        {com::iid_scroll, L"{88F4D42A-E881-459D-A77C-73BBBB7E02DC}"},
    };
    for (const auto &id : ids) {
        wchar_t text[40] = {};
        ASSERT_GT(StringFromGUID2(id.iid, text, 40), 0);
        EXPECT_STREQ(text, id.text);
    }
}

}  // namespace
