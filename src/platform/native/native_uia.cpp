// The native UI Automation backend until the COM client lands: every request answers E_NOTIMPL.
#include "platform/native/native_uia.hpp"

#include <atomic>
#include <memory>

namespace deskwand::platform::uia {

namespace {

// Answers every request with E_NOTIMPL, so that element functions on the native backend fail
// with a clear error instead of pretending: the simulated desktop is the working backend.
class UnavailableUia final : public UiaApi {
public:
    const char *backend_name() const override { return "native"; }
    HResult ElementFromHandle(Handle, const CacheRequest &, std::vector<ElementData> &) override { return count(); }
    HResult ElementFromPoint(Point, const CacheRequest &, std::vector<ElementData> &) override { return count(); }
    HResult GetFocusedElement(const CacheRequest &, std::vector<ElementData> &) override { return count(); }
    HResult BuildUpdatedCache(const ElementRef &, const CacheRequest &, std::vector<ElementData> &) override {
        return count();
    }
    HResult GetParentElement(const ElementRef &, const CacheRequest &, std::vector<ElementData> &) override {
        return count();
    }
    HResult GetCurrentPropertyValue(const ElementRef &, unsigned, unsigned, ElementData &) override { return count(); }
    HResult CallPattern(const ElementRef &, Action, const std::u16string &, unsigned) override { return count(); }
    std::uint64_t request_count() const override { return requests_.load(); }

private:
    HResult count() {
        ++requests_;
        return hresult::not_implemented;
    }
    std::atomic<std::uint64_t> requests_{0};
};

}  // namespace

UiaApi &native_uia() {
    static UiaApi &backend = *std::make_unique<UnavailableUia>().release();
    return backend;
}

}  // namespace deskwand::platform::uia
