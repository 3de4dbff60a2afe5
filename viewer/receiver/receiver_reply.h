#pragma once
// A receiver's reply as the request engine hands it over: every byte received, unchanged, then
// one zero byte, in a block that grows by 512 bytes per read. The caller owns it.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "common/net/socket.h"
#include "common/time/clock.h"

namespace satlyx::viewer {

class ReceiverReply {
   public:
    ReceiverReply() : block_(1, '\0') {}

    // The received bytes (without the added zero byte).
    std::string_view Text() const { return {block_.data(), length_}; }
    // The same, zero-terminated, for the C-style searches of the reply parsers.
    const char* CStr() const { return block_.data(); }
    size_t Capacity() const { return block_.size(); }
    size_t ReadCount() const { return reads_; }

   private:
    template <typename Source>
    friend std::optional<ReceiverReply> ReadReplyUntilClosed(Source&, Clock&, int, size_t);

    std::vector<char> block_;
    size_t length_ = 0;
    size_t reads_ = 0;
};

inline constexpr size_t kReplyReadSize = 512;

// Reads until the sender closes: each read takes up to 512 bytes into a block that always has 512
// free bytes, and the block grows by 512 after every read, so its final capacity is 512 x (reads
// + 1). A receive error, more than maxBytes, or a sender that keeps the connection open longer
// than totalLimitMs gives no reply; what came before is discarded. The first read is expected to
// be ready (the caller has waited for the first byte).
template <typename Source>
std::optional<ReceiverReply> ReadReplyUntilClosed(Source& source, Clock& clock, int totalLimitMs,
                                                  size_t maxBytes)
{
    ReceiverReply reply;
    reply.block_.assign(kReplyReadSize, '\0');
    const uint64_t deadline = clock.NowMs() + static_cast<uint64_t>(totalLimitMs);
    for (;;) {
        if (reply.reads_ > 0) {
            uint64_t now = clock.NowMs();
            if (now >= deadline) return std::nullopt;
            net::WaitResult wait = source.WaitReadable(static_cast<int>(deadline - now));
            if (wait == net::WaitResult::Timeout) return std::nullopt;
        }
        net::IoResult got = source.Receive(reply.block_.data() + reply.length_, kReplyReadSize);
        ++reply.reads_;
        if (got.status != net::IoStatus::Ok) return std::nullopt;
        reply.block_.resize(reply.block_.size() + kReplyReadSize, '\0');
        reply.length_ += got.bytes;
        if (got.bytes == 0) {
            reply.block_[reply.length_] = '\0';
            return reply;
        }
        if (reply.length_ > maxBytes) return std::nullopt;
    }
}

}  // namespace satlyx::viewer
