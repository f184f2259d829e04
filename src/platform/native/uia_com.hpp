// The COM side of UI Automation: the client interfaces, the pattern interfaces the build headers lack, RAII holders.
#pragma once

#include <ole2.h>
#include <oleauto.h>
#include <windows.h>

// IUIAutomation and its companions come from the generated headers found at build time (see
// CMakeLists.txt: Wine's, which compile as C++ where mingw-w64's do not).
#include <uiautomationclient.h>

#include <utility>

namespace deskwand::platform::uia::com {

// The control pattern interfaces UI Automation hands out through GetCurrentPatternAs, declared
// here from their public documentation (uiautomationclient.h of the Windows SDK) because the
// build headers lack them. Only the members up to the last one called are declared: a COM
// interface is its vtable, and each member's place in it is what matters; the layout test
// (tests/contract/uia_layout_tests.cpp) pins those places. The names differ from the SDK's so
// that a header declaring the real ones cannot collide with them.
struct InvokePattern : IUnknown {  // IUIAutomationInvokePattern
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
struct TogglePattern : IUnknown {  // IUIAutomationTogglePattern
    virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
};
struct SelectionItemPattern : IUnknown {  // IUIAutomationSelectionItemPattern
    virtual HRESULT STDMETHODCALLTYPE Select() = 0;
};
struct ExpandCollapsePattern : IUnknown {  // IUIAutomationExpandCollapsePattern
    virtual HRESULT STDMETHODCALLTYPE Expand() = 0;
    virtual HRESULT STDMETHODCALLTYPE Collapse() = 0;
};
struct ScrollItemPattern : IUnknown {  // IUIAutomationScrollItemPattern
    virtual HRESULT STDMETHODCALLTYPE ScrollIntoView() = 0;
};
struct ScrollPattern : IUnknown {  // IUIAutomationScrollPattern
    // ScrollAmount: LargeDecrement 0, SmallDecrement 1, NoAmount 2, LargeIncrement 3, SmallIncrement 4.
    virtual HRESULT STDMETHODCALLTYPE Scroll(int horizontal_amount, int vertical_amount) = 0;
};

inline constexpr int scroll_small_decrement = 1;
inline constexpr int scroll_no_amount = 2;
inline constexpr int scroll_small_increment = 4;

// Their interface ids, from the same documentation.
inline constexpr GUID iid_invoke = {0xfb377fbe, 0x8ea6, 0x46d5, {0x9c, 0x73, 0x64, 0x99, 0x64, 0x2d, 0x30, 0x59}};
inline constexpr GUID iid_toggle = {0x94cf8058, 0x9b8d, 0x4ab9, {0x8b, 0xfd, 0x4c, 0xd0, 0xa3, 0x3c, 0x8c, 0x70}};
inline constexpr GUID iid_selection_item = {
    0xa8efa66a, 0x0fda, 0x421a, {0x91, 0x94, 0x38, 0x02, 0x1f, 0x35, 0x78, 0xea}};
inline constexpr GUID iid_expand_collapse = {
    0x619be086, 0x1f4e, 0x4ee4, {0xba, 0xfa, 0x21, 0x01, 0x28, 0x73, 0x87, 0x30}};
inline constexpr GUID iid_scroll_item = {0xb488300f, 0xd015, 0x4f19, {0x9c, 0x29, 0xbb, 0x59, 0x5e, 0x36, 0x45, 0xef}};
inline constexpr GUID iid_scroll = {0x88f4d42a, 0xe881, 0x459d, {0xa7, 0x7c, 0x73, 0xbb, 0xbb, 0x7e, 0x02, 0xdc}};

// One reference to a COM object, released when the holder goes.
template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T *owned) : p_(owned) {}
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    Ref(Ref &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref &operator=(Ref &&other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ~Ref() { reset(); }

    void reset() {
        if (p_ != nullptr)
            std::exchange(p_, nullptr)->Release();
    }
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: the holder must be empty.
    T **out() {
        reset();
        return &p_;
    }
    T *release() { return std::exchange(p_, nullptr); }

private:
    T *p_ = nullptr;
};

// A VARIANT cleared when the holder goes.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    Variant(const Variant &) = delete;
    Variant &operator=(const Variant &) = delete;
    ~Variant() { VariantClear(&v_); }
    VARIANT *out() {
        VariantClear(&v_);
        return &v_;
    }
    const VARIANT &get() const { return v_; }

private:
    VARIANT v_;
};

// A BSTR freed when the holder goes.
class Bstr {
public:
    explicit Bstr(const wchar_t *text, UINT length) : b_(SysAllocStringLen(text, length)) {}
    Bstr(const Bstr &) = delete;
    Bstr &operator=(const Bstr &) = delete;
    ~Bstr() { SysFreeString(b_); }
    BSTR get() const { return b_; }

private:
    BSTR b_;
};

}  // namespace deskwand::platform::uia::com
