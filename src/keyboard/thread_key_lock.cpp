// The named mutex that serialises key deliveries to one window thread.
#include "keyboard/thread_key_lock.hpp"

#include <string>

namespace deskwand::keyboard {

using platform::api;

namespace {

std::u16string mutex_name(unsigned long window_thread) {
    std::u16string name = u"deskwand-keys-";
    for (char c : std::to_string(window_thread))
        name.push_back(static_cast<char16_t>(c));
    return name;
}

}  // namespace

ThreadKeyLock::ThreadKeyLock(unsigned long window_thread, unsigned timeout_ms) {
    const std::u16string name = mutex_name(window_thread);
    mutex_ = api().CreateMutexW(name.c_str());
    if (mutex_ == 0) {
        failed_call_ = "CreateMutex";
        code_ = api().last_error();
        return;
    }
    const unsigned long result = api().WaitForSingleObject(mutex_, timeout_ms);
    if (result == platform::wait_result::object_0 || result == platform::wait_result::abandoned) {
        owned_ = true;
        abandoned_ = result == platform::wait_result::abandoned;
        return;
    }
    failed_call_ = "WaitForSingleObject";
    code_ = result == platform::wait_result::timeout ? platform::winerror::timeout : api().last_error();
}

ThreadKeyLock::~ThreadKeyLock() {
    if (owned_)
        api().ReleaseMutex(mutex_);
    if (mutex_ != 0)
        api().CloseHandle(mutex_);
}

}  // namespace deskwand::keyboard
