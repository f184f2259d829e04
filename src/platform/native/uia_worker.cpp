// The native backend's COM worker: started once, abandoned when a provider hangs it, element references let go on it.
#include "platform/native/uia_worker.hpp"

namespace deskwand::platform::uia::native {

namespace {

// Workers are never destroyed: a detached one may still be inside a provider's call.
std::mutex workers_mutex;
Worker *current_worker = nullptr;

}  // namespace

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

NativeRef::~NativeRef() {
    // Released on the worker, inside the apartment the reference belongs to.
    IUIAutomationElement *e = element;
    worker().post([e] { e->Release(); });
}

IUIAutomationElement *element_of(const ElementRef &ref) { return static_cast<const NativeRef &>(ref).element; }

}  // namespace deskwand::platform::uia::native
