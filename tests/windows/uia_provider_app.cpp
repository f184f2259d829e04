// A test application serving its own UI Automation provider tree: nested panes, buttons, an edit and a list.
//
// Built with MinGW by tests/windows/uia_provider.py and run as a process of its own, so the
// native element tests read a real provider across processes. It prints its window handle on
// standard output once the window exists, then serves until its standard input closes. A
// second argument sets how many items its list holds (default 5). Each line "calls" on standard
// input is answered with the number of provider calls served so far, on a line of its own: what
// a client's requests cost in this process. A line "hang N" makes the window's thread, which
// serves the provider, stop answering for N seconds (a hung application).
// uiautomationcore.dll is loaded at run time (MinGW ships no import library for it).
#include <initguid.h>
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <uiautomationclient.h>  // the provider interfaces, property and control type ids
#include <uiautomationcoreapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ReturnProvider = LRESULT(WINAPI *)(HWND, WPARAM, LPARAM, IRawElementProviderSimple *);
using HostProvider = HRESULT(WINAPI *)(HWND, IRawElementProviderSimple **);
ReturnProvider return_provider = nullptr;
HostProvider host_provider = nullptr;

HWND window = nullptr;
std::atomic<long> served{0};  // provider calls of every element, counted as they arrive

// One element of the tree. Every node lives as long as the process: reference counts are not
// needed to free anything, so AddRef and Release only answer.
struct Node : IRawElementProviderSimple, IRawElementProviderFragment, IRawElementProviderFragmentRoot {
    int id = 0;
    std::wstring name;
    std::wstring automation_id;
    int control_type = UIA_PaneControlTypeId;
    RECT rect{};  // in client coordinates of the window
    Node *parent = nullptr;
    std::vector<Node *> children;

    // IUnknown, once for all three interfaces.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (iid == IID_IUnknown || iid == IID_IRawElementProviderSimple)
            *out = static_cast<IRawElementProviderSimple *>(this);
        else if (iid == IID_IRawElementProviderFragment)
            *out = static_cast<IRawElementProviderFragment *>(this);
        else if (iid == IID_IRawElementProviderFragmentRoot && parent == nullptr)
            *out = static_cast<IRawElementProviderFragmentRoot *>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // IRawElementProviderSimple.
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions *options) override {
        ++served;
        *options = static_cast<ProviderOptions>(ProviderOptions_ServerSideProvider | ProviderOptions_UseComThreading);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown **provider) override {
        ++served;
        *provider = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT *value) override {
        ++served;
        VariantInit(value);
        switch (property) {
        case UIA_NamePropertyId:
            if (parent == nullptr)
                return S_OK;  // the window's own name comes from its host provider
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocString(name.c_str());
            break;
        case UIA_AutomationIdPropertyId:
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocString(automation_id.c_str());
            break;
        case UIA_ControlTypePropertyId:
            if (parent == nullptr)
                return S_OK;
            value->vt = VT_I4;
            value->lVal = control_type;
            break;
        case UIA_IsEnabledPropertyId:
            value->vt = VT_BOOL;
            value->boolVal = VARIANT_TRUE;
            break;
        default: break;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple **host) override {
        ++served;
        *host = nullptr;
        return parent == nullptr && host_provider ? host_provider(window, host) : S_OK;
    }

    // IRawElementProviderFragment.
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment **out) override {
        ++served;
        *out = nullptr;
        Node *to = nullptr;
        auto sibling = [&](int step) -> Node * {
            if (parent == nullptr)
                return nullptr;
            const auto &list = parent->children;
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i] == this) {
                    const long j = static_cast<long>(i) + step;
                    return j >= 0 && j < static_cast<long>(list.size()) ? list[static_cast<std::size_t>(j)] : nullptr;
                }
            return nullptr;
        };
        switch (direction) {
        case NavigateDirection_Parent: to = parent; break;
        case NavigateDirection_NextSibling: to = sibling(1); break;
        case NavigateDirection_PreviousSibling: to = sibling(-1); break;
        case NavigateDirection_FirstChild: to = children.empty() ? nullptr : children.front(); break;
        case NavigateDirection_LastChild: to = children.empty() ? nullptr : children.back(); break;
        default: break;
        }
        if (to != nullptr)
            *out = static_cast<IRawElementProviderFragment *>(to);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY **id) override {
        ++served;
        *id = nullptr;
        if (parent == nullptr)
            return S_OK;  // the window's runtime id comes from its host
        *id = SafeArrayCreateVector(VT_I4, 0, 2);
        if (*id == nullptr)
            return E_OUTOFMEMORY;
        LONG index = 0;
        int part = UiaAppendRuntimeId;
        SafeArrayPutElement(*id, &index, &part);
        index = 1;
        SafeArrayPutElement(*id, &index, &this->id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect *out) override {
        ++served;
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        *out = UiaRect{double(origin.x + rect.left), double(origin.y + rect.top), double(rect.right - rect.left),
                       double(rect.bottom - rect.top)};
        if (parent == nullptr)
            *out = UiaRect{0, 0, 0, 0};  // the host gives the window's
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY **roots) override {
        ++served;
        *roots = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFocus() override {
        ++served;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot **root) override {
        ++served;
        Node *top = this;
        while (top->parent != nullptr)
            top = top->parent;
        *root = static_cast<IRawElementProviderFragmentRoot *>(top);
        return S_OK;
    }

    // IRawElementProviderFragmentRoot.
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double, double, IRawElementProviderFragment **out) override {
        ++served;
        *out = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment **out) override {
        ++served;
        *out = nullptr;
        return S_OK;
    }
};

std::vector<Node> nodes;  // reserved once: the tree's pointers stay valid

Node *add(Node *parent, const wchar_t *name, const wchar_t *automation_id, int control_type, RECT rect) {
    nodes.emplace_back();
    Node *node = &nodes.back();
    node->id = static_cast<int>(nodes.size());
    node->name = name;
    node->automation_id = automation_id;
    node->control_type = control_type;
    node->rect = rect;
    node->parent = parent;
    if (parent != nullptr)
        parent->children.push_back(node);
    return node;
}

// The tree: 11 elements and the list's items under the window's own, kept small by default
// (Wine's provider side is slow).
Node *build_tree(int items) {
    nodes.reserve(static_cast<std::size_t>(16 + items));
    Node *root = add(nullptr, L"", L"", UIA_WindowControlTypeId, RECT{0, 0, 400, 300});
    Node *toolbar = add(root, L"Toolbar", L"toolbar", UIA_ToolBarControlTypeId, RECT{0, 0, 400, 30});
    add(toolbar, L"Save", L"save", UIA_ButtonControlTypeId, RECT{0, 0, 40, 30});
    add(toolbar, L"Open", L"open", UIA_ButtonControlTypeId, RECT{40, 0, 80, 30});
    Node *body = add(root, L"Body", L"body", UIA_PaneControlTypeId, RECT{0, 30, 400, 200});
    Node *form = add(body, L"Form", L"form", UIA_PaneControlTypeId, RECT{0, 30, 200, 200});
    add(form, L"Name", L"name", UIA_EditControlTypeId, RECT{10, 40, 190, 60});
    add(form, L"Submit", L"submit", UIA_ButtonControlTypeId, RECT{10, 70, 90, 90});
    Node *files = add(root, L"Files", L"files", UIA_ListControlTypeId, RECT{0, 200, 400, 300});
    for (int i = 0; i < items; ++i) {
        const std::wstring item = L"file" + std::to_wstring(i) + L".txt";
        add(files, item.c_str(), L"", UIA_ListItemControlTypeId, RECT{0, 200 + 20 * i, 400, 220 + 20 * i});
    }
    return root;
}

Node *tree_root = nullptr;

constexpr UINT hang_message = WM_APP + 1;  // wparam: seconds to stop answering

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == hang_message) {
        Sleep(static_cast<DWORD>(wparam) * 1000);
        return 0;
    }
    if (message == WM_GETOBJECT && static_cast<long>(lparam) == UiaRootObjectId && return_provider != nullptr)
        return return_provider(hwnd, wparam, lparam, static_cast<IRawElementProviderSimple *>(tree_root));
    if (message == WM_DESTROY) {
        if (return_provider != nullptr)
            return_provider(hwnd, 0, 0, nullptr);  // lets UI Automation drop the provider
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Closes the window when standard input ends: the test's way to end this process.
DWORD WINAPI watch_input(void *) {
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
        if (std::strncmp(buffer, "hang ", 5) == 0)
            PostMessageW(window, hang_message, static_cast<WPARAM>(std::atoi(buffer + 5)), 0);
        if (std::strncmp(buffer, "calls", 5) == 0) {
            std::printf("%ld\n", served.load());
            std::fflush(stdout);
        }
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (HMODULE core = LoadLibraryW(L"uiautomationcore.dll")) {
        return_provider = reinterpret_cast<ReturnProvider>(reinterpret_cast<void *>(GetProcAddress(core, "UiaReturnRawElementProvider")));
        host_provider = reinterpret_cast<HostProvider>(reinterpret_cast<void *>(GetProcAddress(core, "UiaHostProviderFromHwnd")));
    }
    tree_root = build_tree(argc > 2 ? std::max(0, std::atoi(argv[2])) : 5);
    const wchar_t *title = L"deskwand provider";
    std::wstring given;
    if (argc > 1) {
        given.assign(argv[1], argv[1] + std::strlen(argv[1]));
        title = given.c_str();
    }
    WNDCLASSW cls{};
    cls.lpfnWndProc = window_procedure;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"DeskwandProviderApp";
    cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    RegisterClassW(&cls);
    window = CreateWindowExW(0, cls.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 420, 340,
                             nullptr, nullptr, cls.hInstance, nullptr);
    if (window == nullptr)
        return 1;
    std::printf("%lld\n", static_cast<long long>(reinterpret_cast<INT_PTR>(window)));
    std::fflush(stdout);
    CreateThread(nullptr, 0, watch_input, nullptr, 0, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    CoUninitialize();
    return 0;
}
