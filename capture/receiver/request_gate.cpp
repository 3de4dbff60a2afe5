/*
 * Queues threads by ticket: Enter waits until the gate is free and its own ticket is in front, and
 * Leave frees the gate and wakes the waiters to check again.
 */
#include "capture/receiver/request_gate.h"

namespace satlyx::capture {

bool RequestGate::Enter()
{
    std::unique_lock guard(lock_);
    const std::thread::id self = std::this_thread::get_id();
    // Waiting here would block the very thread that has to call Leave.
    if (busy_ && owner_ == self) {
        return false;
    }
    const uint64_t ticket = nextTicket_++;
    waiting_.push_back(ticket);
    const bool turn =
        freed_.wait_for(guard, turnWait_, [&] { return !busy_ && waiting_.front() == ticket; });
    if (!turn) {
        // A ticket left behind would block those after it.
        std::erase(waiting_, ticket);
        guard.unlock();
        freed_.notify_all();
        return false;
    }
    waiting_.pop_front();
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
    freed_.notify_all();
}

}  // namespace satlyx::capture
