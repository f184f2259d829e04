// The native UI Automation backend: IUIAutomation requests run on the COM worker, every one under a time limit.
// clang-format off
#include <initguid.h>  // defines the interface and class ids of the header below, in this file only
#include "platform/native/uia_com.hpp"
// clang-format on

#include "platform/native/native_uia.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/native/uia_cache_request.hpp"
#include "platform/native/uia_flatten.hpp"
#include "platform/native/uia_patterns.hpp"
#include "platform/native/uia_variant.hpp"
#include "platform/native/uia_wine_fallbacks.hpp"
#include "platform/native/uia_worker.hpp"

namespace deskwand::platform::uia {

namespace {

using namespace native;

using Tree = std::vector<ElementData>;

class NativeUia final : public UiaApi {
public:
    const char *backend_name() const override { return "native"; }

    HResult ElementFromHandle(Handle hwnd, const CacheRequest &request, Tree &out) override {
        return tree_request(
            request, out, [hwnd](IUIAutomation &a, IUIAutomationCacheRequest &cache, Ref<IUIAutomationElement> &found) {
                return element_from_handle(a, hwnd, cache, found);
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
                                return parent_element(a, *e, cache, found);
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
