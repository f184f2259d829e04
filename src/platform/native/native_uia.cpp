// The native UI Automation backend: IUIAutomation on a worker thread of its own, every request under a time limit.
// clang-format off
#include <initguid.h>  // defines the interface and class ids of the header below, in this file only
#include "platform/native/uia_com.hpp"
// clang-format on

#include "platform/native/native_uia.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace deskwand::platform::uia {

namespace {

using com::Ref;
using com::Variant;

// How long a caller waits beyond a request's own limit before it stops waiting for the worker:
// UI Automation's own timeouts (set from the same limit) should have ended the call by then.
constexpr unsigned grace_ms = 1000;

// One thread in the multithreaded apartment, as UI Automation wants its clients: every COM call
// of this backend runs on it, in order. A caller that waited too long leaves it behind (a
// provider hung it inside a call) and the backend starts another one for what comes next.
class Worker {
public:
    Worker() : thread_([this] { run(); }) { thread_.detach(); }

    void post(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    IUIAutomation *automation() const { return automation_.get(); }
    HRESULT started() const { return started_; }

private:
    void run() {
        started_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(started_))
            started_ = CoCreateInstance(CLSID_CUIAutomation, nullptr, CLSCTX_INPROC_SERVER, IID_IUIAutomation,
                                        reinterpret_cast<void **>(automation_.out()));
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    Ref<IUIAutomation> automation_;
    HRESULT started_ = E_PENDING;
    std::thread thread_;
};

// Whether the core answered a subtree request with E_NOTIMPL (Wine's keeps no cached children).
std::atomic<bool> core_caches_no_subtree{false};

// Workers are never destroyed: a detached one may still be inside a provider's call.
std::mutex workers_mutex;
Worker *current_worker = nullptr;

Worker &worker() {
    std::lock_guard<std::mutex> lock(workers_mutex);
    if (current_worker == nullptr)
        current_worker = std::make_unique<Worker>().release();
    return *current_worker;
}

void abandon(Worker &stuck) {
    std::lock_guard<std::mutex> lock(workers_mutex);
    if (current_worker == &stuck)
        current_worker = nullptr;
}

class NativeRef final : public ElementRef {
public:
    explicit NativeRef(IUIAutomationElement *owned) : element(owned) {}
    ~NativeRef() override {
        // Released on the worker, inside the apartment the reference belongs to.
        IUIAutomationElement *e = element;
        worker().post([e] { e->Release(); });
    }
    IUIAutomationElement *element;
};

IUIAutomationElement *element_of(const ElementRef &ref) { return static_cast<const NativeRef &>(ref).element; }

// Runs `job` on the worker and waits at most the request's limit (and a grace); what the job
// computes reaches the caller only when it finished in time.
template <typename Result>
HRESULT on_worker(unsigned timeout_ms, std::function<HRESULT(IUIAutomation &, Result &)> job, Result &out) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done_signal;
        bool done = false;
        HRESULT hr = E_FAIL;
        Result result{};
    };
    auto shared = std::make_shared<Shared>();
    Worker &w = worker();
    w.post([shared, job = std::move(job), &w] {
        HRESULT hr = FAILED(w.started()) ? w.started() : E_FAIL;
        Result result{};
        if (w.automation() != nullptr)
            hr = job(*w.automation(), result);
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->hr = hr;
        shared->result = std::move(result);
        shared->done = true;
        shared->done_signal.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->done_signal.wait_for(lock, std::chrono::milliseconds(timeout_ms + grace_ms),
                                      [&] { return shared->done; })) {
        abandon(w);
        return hresult::timeout;
    }
    out = std::move(shared->result);
    return shared->hr;
}

// The properties of `prop` as UI Automation property ids.
struct PropertyId {
    unsigned bit;
    PROPERTYID id;
};
constexpr PropertyId property_ids[] = {
    {prop::name, UIA_NamePropertyId},
    {prop::control_type, UIA_ControlTypePropertyId},
    {prop::class_name, UIA_ClassNamePropertyId},
    {prop::automation_id, UIA_AutomationIdPropertyId},
    {prop::rect, UIA_BoundingRectanglePropertyId},
    {prop::process_id, UIA_ProcessIdPropertyId},
    {prop::hwnd, UIA_NativeWindowHandlePropertyId},
    {prop::is_enabled, UIA_IsEnabledPropertyId},
    {prop::is_offscreen, UIA_IsOffscreenPropertyId},
    {prop::runtime_id, UIA_RuntimeIdPropertyId},
    {prop::value, UIA_ValueValuePropertyId},
    {prop::toggle_state, UIA_ToggleToggleStatePropertyId},
};
struct PatternAvailable {
    unsigned bit;
    PROPERTYID id;
};
constexpr PatternAvailable pattern_properties[] = {
    {pattern::invoke, UIA_IsInvokePatternAvailablePropertyId},
    {pattern::value, UIA_IsValuePatternAvailablePropertyId},
    {pattern::toggle, UIA_IsTogglePatternAvailablePropertyId},
    {pattern::selection_item, UIA_IsSelectionItemPatternAvailablePropertyId},
    {pattern::expand_collapse, UIA_IsExpandCollapsePatternAvailablePropertyId},
    {pattern::scroll_item, UIA_IsScrollItemPatternAvailablePropertyId},
    {pattern::scroll, UIA_IsScrollPatternAvailablePropertyId},
};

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

// Stores one property's value (a VARIANT as UI Automation gives it) into the element's field.
void store(unsigned bit, const VARIANT &v, ElementData &e) {
    switch (bit) {
    case prop::name: e.name = text_of(v); break;
    case prop::class_name: e.class_name = text_of(v); break;
    case prop::automation_id: e.automation_id = text_of(v); break;
    case prop::value: e.value = text_of(v); break;
    case prop::control_type: e.control_type = static_cast<int>(integer_of(v)); break;
    case prop::process_id: e.process_id = static_cast<unsigned long>(integer_of(v)); break;
    case prop::hwnd: e.hwnd = static_cast<Handle>(integer_of(v)); break;
    case prop::is_enabled: e.is_enabled = integer_of(v) != 0; break;
    case prop::is_offscreen: e.is_offscreen = integer_of(v) != 0; break;
    case prop::toggle_state: e.toggle_state = static_cast<int>(integer_of(v)); break;
    case prop::rect:
        // left, top, width, height as doubles
        if (v.vt == (VT_ARRAY | VT_R8) && v.parray != nullptr && v.parray->rgsabound[0].cElements >= 4) {
            const double *d = static_cast<const double *>(v.parray->pvData);
            e.rect = Rect{static_cast<long>(d[0]), static_cast<long>(d[1]), static_cast<long>(d[0] + d[2]),
                          static_cast<long>(d[1] + d[3])};
        }
        break;
    case prop::runtime_id:
        e.runtime_id.clear();
        if (v.vt == (VT_ARRAY | VT_I4) && v.parray != nullptr) {
            const auto *parts = static_cast<const std::int32_t *>(v.parray->pvData);
            e.runtime_id.assign(parts, parts + v.parray->rgsabound[0].cElements);
        }
        break;
    default: break;
    }
}

// Reads the element's properties: the cached ones of a request, or each now.
HRESULT read_properties(IUIAutomationElement &element, unsigned properties, bool cached, ElementData &e) {
    e.fetched = properties;
    for (const PropertyId &p : property_ids) {
        if (!(properties & p.bit))
            continue;
        Variant v;
        HRESULT hr = cached ? element.GetCachedPropertyValueEx(p.id, FALSE, v.out())
                            : element.GetCurrentPropertyValueEx(p.id, FALSE, v.out());
        if (FAILED(hr))
            return hr;
        store(p.bit, v.get(), e);
    }
    if (properties & prop::patterns) {
        e.patterns = 0;
        for (const PatternAvailable &p : pattern_properties) {
            Variant v;
            HRESULT hr = cached ? element.GetCachedPropertyValueEx(p.id, FALSE, v.out())
                                : element.GetCurrentPropertyValueEx(p.id, FALSE, v.out());
            if (FAILED(hr))
                return hr;
            if (integer_of(v.get()) != 0)
                e.patterns |= p.bit;
        }
    }
    return S_OK;
}

// The cache request of one of our requests: its properties, the raw view, the subtree when
// it reaches below the element.
HRESULT make_cache_request(IUIAutomation &automation, const CacheRequest &request,
                           Ref<IUIAutomationCacheRequest> &out) {
    HRESULT hr = automation.CreateCacheRequest(out.out());
    if (FAILED(hr))
        return hr;
    for (const PropertyId &p : property_ids)
        if ((request.properties & p.bit) && FAILED(hr = out->AddProperty(p.id)))
            return hr;
    if (request.properties & prop::patterns)
        for (const PatternAvailable &p : pattern_properties)
            if (FAILED(hr = out->AddProperty(p.id)))
                return hr;
    Ref<IUIAutomationCondition> raw;
    if (FAILED(hr = automation.get_RawViewCondition(raw.out())))
        return hr;
    if (FAILED(hr = out->put_TreeFilter(raw.get())))
        return hr;
    const TreeScope scope =
        request.depth == 0   ? TreeScope_Element
        : request.depth == 1 ? static_cast<TreeScope>(TreeScope_Element | TreeScope_Children)
                             : static_cast<TreeScope>(TreeScope_Element | TreeScope_Children | TreeScope_Descendants);
    return out->put_TreeScope(scope);
}

// Flattens a cached subtree into `out`, in tree order, to the request's depth.
HRESULT flatten(IUIAutomationElement &root, const CacheRequest &request, std::vector<ElementData> &out) {
    struct Pending {
        IUIAutomationElement *element;  // a reference of its own, handed to the ElementData
        int parent;
        int depth;
    };
    root.AddRef();
    std::vector<Pending> stack{{&root, -1, 0}};
    HRESULT failure = S_OK;
    while (!stack.empty()) {
        Pending next = stack.back();
        stack.pop_back();
        ElementData data;
        data.ref = std::make_shared<NativeRef>(next.element);
        data.parent = next.parent;
        data.depth = next.depth;
        if (FAILED(failure))
            continue;  // the references still on the stack are released as they pass
        failure = read_properties(*next.element, request.properties, true, data);
        if (FAILED(failure))
            continue;
        out.push_back(std::move(data));
        if (request.depth >= 0 && next.depth >= request.depth)
            continue;
        Ref<IUIAutomationElementArray> children;
        const HRESULT listed = next.element->GetCachedChildren(children.out());
        if (listed == E_NOTIMPL)
            failure = listed;  // a core that keeps no cached children: the caller finds them otherwise
        if (FAILED(listed) || !children)
            continue;  // none cached: a leaf
        int count = 0;
        children->get_Length(&count);
        const int index = static_cast<int>(out.size()) - 1;
        for (int i = count - 1; i >= 0; --i) {
            IUIAutomationElement *child = nullptr;
            if (SUCCEEDED(children->GetElement(i, &child)) && child != nullptr)
                stack.push_back({child, index, next.depth + 1});
        }
    }
    return failure;
}

using Tree = std::vector<ElementData>;

// The element's descendants (to the request's depth) for a core that caches no subtree: found
// with FindAllBuildCache, all at once when no structure is needed, else level by level under
// each element in tree order (one call per element that is expanded).
HRESULT descendants_by_find_all(IUIAutomation &a, IUIAutomationElement &root, const CacheRequest &request,
                                IUIAutomationCacheRequest &cache, Tree &out) {
    Ref<IUIAutomationCondition> all;
    HRESULT hr = a.get_RawViewCondition(all.out());
    if (FAILED(hr))
        return hr;
    // The found elements with their cached properties, as children of `parent` at `depth`.
    auto read = [&](IUIAutomationElementArray &found, int parent, int depth, Tree &into) {
        int count = 0;
        found.get_Length(&count);
        for (int i = 0; i < count; ++i) {
            IUIAutomationElement *e = nullptr;
            if (FAILED(found.GetElement(i, &e)) || e == nullptr)
                continue;
            ElementData data;
            data.ref = std::make_shared<NativeRef>(e);
            data.parent = parent;
            data.depth = depth;
            const HRESULT properties = read_properties(*e, request.properties, true, data);
            if (FAILED(properties))
                return properties;
            into.push_back(std::move(data));
        }
        return S_OK;
    };
    if (request.depth < 0 && !request.structure) {
        Ref<IUIAutomationElementArray> found;
        hr = root.FindAllBuildCache(TreeScope_Descendants, all.get(), &cache, found.out());
        return FAILED(hr) || !found ? hr : read(*found.get(), 0, 1, out);
    }
    // Tree order: an element is placed when it is reached, then its children are fetched and
    // reached in their order before its next sibling.
    Tree ordered;
    Tree stack;
    stack.push_back(std::move(out.front()));
    out.clear();
    while (!stack.empty()) {
        ordered.push_back(std::move(stack.back()));
        stack.pop_back();
        const int at = static_cast<int>(ordered.size()) - 1;
        const int depth = ordered.back().depth;
        if (request.depth >= 0 && depth >= request.depth)
            continue;
        IUIAutomationElement *element = static_cast<const NativeRef &>(*ordered.back().ref).element;
        Ref<IUIAutomationElementArray> found;
        hr = element->FindAllBuildCache(TreeScope_Children, all.get(), &cache, found.out());
        if (FAILED(hr))
            return hr;
        Tree kids;
        if (found && FAILED(hr = read(*found.get(), at, depth + 1, kids)))
            return hr;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(std::move(*it));
    }
    out = std::move(ordered);
    return S_OK;
}

class NativeUia final : public UiaApi {
public:
    const char *backend_name() const override { return "native"; }

    HResult ElementFromHandle(Handle hwnd, const CacheRequest &request, Tree &out) override {
        return tree_request(
            request, out, [hwnd](IUIAutomation &a, IUIAutomationCacheRequest &cache, Ref<IUIAutomationElement> &found) {
                const auto window = reinterpret_cast<UIA_HWND>(hwnd);
                HRESULT hr = a.ElementFromHandleBuildCache(window, &cache, found.out());
                if (hr != E_NOTIMPL)
                    return hr;
                // A core without the combined call (Wine's): the element, then its cache.
                Ref<IUIAutomationElement> plain;
                hr = a.ElementFromHandle(window, plain.out());
                return FAILED(hr) || !plain ? hr : plain->BuildUpdatedCache(&cache, found.out());
            });
    }
    HResult ElementFromPoint(Point point, const CacheRequest &request, Tree &out) override {
        const CacheRequest alone = CacheRequest::alone(request.timeout_ms, request.properties);
        return tree_request(
            alone, out, [point](IUIAutomation &a, IUIAutomationCacheRequest &cache, Ref<IUIAutomationElement> &found) {
                return a.ElementFromPointBuildCache(POINT{point.x, point.y}, &cache, found.out());
            });
    }
    HResult GetFocusedElement(const CacheRequest &request, Tree &out) override {
        const CacheRequest alone = CacheRequest::alone(request.timeout_ms, request.properties);
        return tree_request(alone, out,
                            [](IUIAutomation &a, IUIAutomationCacheRequest &cache, Ref<IUIAutomationElement> &found) {
                                return a.GetFocusedElementBuildCache(&cache, found.out());
                            });
    }
    HResult BuildUpdatedCache(const ElementRef &element, const CacheRequest &request, Tree &out) override {
        IUIAutomationElement *e = element_of(element);
        return tree_request(request, out,
                            [e](IUIAutomation &, IUIAutomationCacheRequest &cache, Ref<IUIAutomationElement> &found) {
                                return e->BuildUpdatedCache(&cache, found.out());
                            });
    }
    HResult GetParentElement(const ElementRef &element, const CacheRequest &request, Tree &out) override {
        IUIAutomationElement *e = element_of(element);
        const CacheRequest alone = CacheRequest::alone(request.timeout_ms, request.properties);
        return tree_request(alone, out,
                            [e](IUIAutomation &a, IUIAutomationCacheRequest &cache, Ref<IUIAutomationElement> &found) {
                                // A walker of the raw view (Wine has no ready-made RawViewWalker).
                                Ref<IUIAutomationCondition> raw;
                                Ref<IUIAutomationTreeWalker> walker;
                                HRESULT hr = a.get_RawViewCondition(raw.out());
                                if (SUCCEEDED(hr))
                                    hr = a.CreateTreeWalker(raw.get(), walker.out());
                                if (FAILED(hr))
                                    return hr;
                                hr = walker->GetParentElementBuildCache(e, &cache, found.out());
                                if (hr != E_NOTIMPL)
                                    return hr;
                                Ref<IUIAutomationElement> plain;
                                hr = walker->GetParentElement(e, plain.out());
                                return FAILED(hr) || !plain ? hr : plain->BuildUpdatedCache(&cache, found.out());
                            });
    }
    HResult GetCurrentPropertyValue(const ElementRef &element, unsigned property, unsigned timeout_ms,
                                    ElementData &out) override {
        ++requests_;
        IUIAutomationElement *e = element_of(element);
        std::function<HRESULT(IUIAutomation &, ElementData &)> job = [e, property](IUIAutomation &, ElementData &data) {
            return read_properties(*e, property, false, data);
        };
        return as_uia(on_worker(timeout_ms, std::move(job), out));
    }
    HResult BuildUpdatedCacheEach(const std::vector<std::shared_ptr<ElementRef>> &elements, const CacheRequest &request,
                                  Tree &out) override {
        ++requests_;
        // One job on the worker: the calls follow each other without a round trip each.
        std::vector<IUIAutomationElement *> targets;
        for (const std::shared_ptr<ElementRef> &e : elements)
            targets.push_back(element_of(*e));
        const CacheRequest alone = CacheRequest::alone(request.timeout_ms, request.properties);
        // The job holds references of its own, let go when it ends: it may outlive the caller's
        // wait (a hung provider) and the caller's Element objects.
        for (IUIAutomationElement *e : targets)
            e->AddRef();
        std::function<HRESULT(IUIAutomation &, Tree &)> job = [targets, alone](IUIAutomation &a, Tree &tree) {
            struct Held {
                const std::vector<IUIAutomationElement *> &targets;
                ~Held() {
                    for (IUIAutomationElement *e : targets)
                        e->Release();
                }
            } held{targets};
            set_timeouts(a, alone.timeout_ms);
            Ref<IUIAutomationCacheRequest> cache;
            HRESULT hr = make_cache_request(a, alone, cache);
            if (FAILED(hr))
                return hr;
            for (IUIAutomationElement *e : targets) {
                Ref<IUIAutomationElement> found;
                hr = e->BuildUpdatedCache(cache.get(), found.out());
                if (hr == static_cast<HRESULT>(hresult::element_not_available) ||
                    hr == static_cast<HRESULT>(hresult::rpc_server_unavailable) ||
                    hr == static_cast<HRESULT>(hresult::disconnected))
                    continue;  // gone since it matched: left out
                if (FAILED(hr))
                    return hr;
                if (found && FAILED(hr = flatten(*found.get(), alone, tree)))
                    return hr;
            }
            return S_OK;
        };
        return as_uia(on_worker(request.timeout_ms, std::move(job), out));
    }
    HResult CallPattern(const ElementRef &element, Action action, const std::u16string &text,
                        unsigned timeout_ms) override {
        ++requests_;
        IUIAutomationElement *e = element_of(element);
        std::function<HRESULT(IUIAutomation &, int &)> job = [e, action, text](IUIAutomation &, int &) {
            return call_pattern(*e, action, text);
        };
        int unused = 0;
        return as_uia(on_worker(timeout_ms, std::move(job), unused));
    }
    std::uint64_t request_count() const override { return requests_.load(); }

private:
    using Find = std::function<HRESULT(IUIAutomation &, IUIAutomationCacheRequest &, Ref<IUIAutomationElement> &)>;

    HResult tree_request(const CacheRequest &request, Tree &out, Find find) {
        ++requests_;
        std::function<HRESULT(IUIAutomation &, Tree &)> job = [request, find = std::move(find)](IUIAutomation &a,
                                                                                                Tree &tree) {
            set_timeouts(a, request.timeout_ms);
            Ref<IUIAutomationElement> found;
            HRESULT hr = E_NOTIMPL;
            // Once the core has shown that it caches no subtree, a subtree request goes straight
            // to the way round: asking again would have the provider serve the element twice.
            if (request.depth == 0 || !core_caches_no_subtree.load()) {
                Ref<IUIAutomationCacheRequest> cache;
                hr = make_cache_request(a, request, cache);
                if (SUCCEEDED(hr))
                    hr = find(a, *cache.get(), found);
                if (SUCCEEDED(hr) && !found)
                    return hr;  // S_OK without an element: none there (the root has no parent)
                if (SUCCEEDED(hr))
                    hr = flatten(*found.get(), request, tree);
                if (hr != E_NOTIMPL || request.depth == 0)
                    return hr;
                core_caches_no_subtree.store(true);
            }
            // A core that caches no subtree (Wine's: a cache request's scope stays the element,
            // and no cached children): the element alone, then its descendants by FindAll.
            tree.clear();
            CacheRequest alone = request;
            alone.depth = 0;
            Ref<IUIAutomationCacheRequest> element_cache;
            if (FAILED(hr = make_cache_request(a, alone, element_cache)))
                return hr;
            if (FAILED(hr = find(a, *element_cache.get(), found)) || !found)
                return hr;
            if (FAILED(hr = flatten(*found.get(), alone, tree)))
                return hr;
            return descendants_by_find_all(a, *found.get(), request, *element_cache.get(), tree);
        };
        return as_uia(on_worker(request.timeout_ms, std::move(job), out));
    }

    // UI Automation's own limits follow the request's, where the core offers them.
    static void set_timeouts(IUIAutomation &a, unsigned timeout_ms) {
        Ref<IUIAutomation2> second;
        if (SUCCEEDED(a.QueryInterface(IID_IUIAutomation2, reinterpret_cast<void **>(second.out()))) && second) {
            second->put_ConnectionTimeout(timeout_ms);
            second->put_TransactionTimeout(timeout_ms);
        }
    }

    static HRESULT call_pattern(IUIAutomationElement &e, Action action, const std::u16string &text) {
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
            return FAILED(hr)
                       ? hr
                       : p->Scroll(com::scroll_no_amount, action == Action::scroll_up ? com::scroll_small_decrement
                                                                                      : com::scroll_small_increment);
        }
        }
        return E_INVALIDARG;
    }

    // Failures as this interface states them: the HRESULT itself (S_FALSE and other successes as S_OK).
    static HResult as_uia(HRESULT hr) { return SUCCEEDED(hr) ? hresult::ok : static_cast<HResult>(hr); }

    std::atomic<std::uint64_t> requests_{0};
};

}  // namespace

UiaApi &native_uia() {
    static UiaApi &backend = *std::make_unique<NativeUia>().release();
    return backend;
}

}  // namespace deskwand::platform::uia
