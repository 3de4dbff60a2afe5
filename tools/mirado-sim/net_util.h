#pragma once
// Small helpers for the simulator's coroutines on asio.

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <chrono>
#include <memory>

namespace satlyx::sim {

// Completion token that returns (error_code, result...) instead of throwing.
inline constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

// Cancels the socket's pending operations when the time runs out before it is destroyed.
class Deadline {
   public:
    template <typename Socket>
    Deadline(Socket& socket, std::chrono::milliseconds limit)
        : timer_(socket.get_executor()), alive_(std::make_shared<bool>(true))
    {
        timer_.expires_after(limit);
        timer_.async_wait([&socket, alive = alive_](std::error_code ec) {
            if (!ec && *alive) {
                std::error_code ignored;
                socket.cancel(ignored);
            }
        });
    }
    ~Deadline()
    {
        *alive_ = false;
        timer_.cancel();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

   private:
    asio::steady_timer timer_;
    std::shared_ptr<bool> alive_;
};

// Closes a TCP connection with a reset instead of the orderly end, as a receiver that went away
// (or rebooted) leaves its peers.
inline void ResetConnection(asio::ip::tcp::socket& socket)
{
    std::error_code ec;
    socket.set_option(asio::socket_base::linger(true, 0), ec);
    socket.close(ec);
}

inline asio::awaitable<void> Sleep(std::chrono::steady_clock::duration duration)
{
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(duration);
    co_await timer.async_wait(kNoThrow);
}

}  // namespace satlyx::sim
