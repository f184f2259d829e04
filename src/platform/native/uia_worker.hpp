// The native backend's COM thread: one worker in the multithreaded apartment, requests run on it under a time limit.
#pragma once

#include "platform/native/uia_com.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/uia_api.hpp"

namespace deskwand::platform::uia::native {

using com::Ref;
using com::Variant;

// How long a caller waits beyond a request's own limit before it stops waiting for the worker:
// UI Automation's own timeouts (set from the same limit) should have ended the call by then.
inline constexpr unsigned grace_ms = 1000;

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

// The worker requests go to now; a new one once the last was abandoned.
Worker &worker();
// Leaves a worker stuck inside a provider's call behind: the next request starts another.
void abandon(Worker &stuck);

// An element reference of this backend: one COM reference, let go on the worker.
class NativeRef final : public ElementRef {
public:
    explicit NativeRef(IUIAutomationElement *owned) : element(owned) {}
    ~NativeRef() override;
    IUIAutomationElement *element;
};

IUIAutomationElement *element_of(const ElementRef &ref);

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

}  // namespace deskwand::platform::uia::native
