#pragma once
// Lets one receiver request run at a time. The control requests share the reply buffer and the
// channel table, and each one dispatches the calling thread's window messages while it waits:
// a message handler that asks for another request would run it inside the first and overwrite
// its reply. Such a nested request is refused at once; a request from another thread waits for
// its turn, but no longer than a bound, and is then refused too. Turns go in the order asked
// for, so a thread that polls cannot starve a start step waiting behind it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace satlyx::capture {

class RequestGate {
   public:
    // Longer than any one request (connect 5 s, first byte 2 s, then the reply).
    static constexpr std::chrono::milliseconds kTurnWait{15000};

    explicit RequestGate(std::chrono::milliseconds turnWait = kTurnWait) : turnWait_(turnWait) {}

    // True when the caller now holds the gate; false for a nested request or a turn not given
    // within the bound.
    bool Enter();
    void Leave();

   private:
    std::chrono::milliseconds turnWait_;
    std::mutex lock_;
    std::condition_variable freed_;
    bool busy_ = false;
    std::thread::id owner_;
    uint64_t nextTicket_ = 0;
    std::deque<uint64_t> waiting_;
};

// Holds the gate for one request; Entered() says whether the request may run.
class RequestTurn {
   public:
    explicit RequestTurn(RequestGate& gate) : gate_(gate), entered_(gate.Enter()) {}
    ~RequestTurn()
    {
        if (entered_) gate_.Leave();
    }
    RequestTurn(const RequestTurn&) = delete;
    RequestTurn& operator=(const RequestTurn&) = delete;

    bool Entered() const { return entered_; }

   private:
    RequestGate& gate_;
    bool entered_;
};

}  // namespace satlyx::capture
