#include "capture/receiver/request_gate.h"

namespace satlyx::capture {

bool RequestGate::Enter()
{
    std::unique_lock guard(lock_);
    const std::thread::id self = std::this_thread::get_id();
    if (busy_ && owner_ == self) {
        return false;
    }
    if (!freed_.wait_for(guard, turnWait_, [&] { return !busy_; })) {
        return false;
    }
    busy_ = true;
    owner_ = self;
    return true;
}

void RequestGate::Leave()
{
    {
        std::lock_guard guard(lock_);
        busy_ = false;
        owner_ = std::thread::id();
    }
    freed_.notify_one();
}

}  // namespace satlyx::capture
