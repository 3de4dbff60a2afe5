/*
 * Runs RequestReceiveBuffer against a fake socket option and checks both its result and the exact
 * sizes it tried, in order.
 */
#include "capture/stream/receive_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace satlyx::capture {
namespace {

// A socket option that accepts sizes up to a limit and reports twice what it was given.
class FakeOption final : public ReceiveBufferOption {
   public:
    FakeOption(int32_t largestAccepted, bool unknown) : largest_(largestAccepted), unknown_(unknown)
    {
    }
    bool Set(int32_t size) override
    {
        // Recorded before the refusal check, so the list shows refused sizes as well as the
        // accepted one.
        requests.push_back(size);
        if (unknown_ || size > largest_) return false;
        value_ = size;
        return true;
    }
    std::optional<int32_t> Get() override { return value_ * 2; }
    bool LastErrorIsUnknownOption() override { return unknown_; }

    std::vector<int32_t> requests;

   private:
    int32_t largest_;
    bool unknown_;
    int32_t value_ = 0;
};

TEST(RequestReceiveBuffer, HalvesWhileRefusedAndReturnsWhatTheSocketReports)
{
    struct Case {
        int32_t size;
        int32_t largestAccepted;
        bool unknownOption;
        int32_t result;
        std::vector<int32_t> requests;
    };
    // With a limit of 32768, 131072 and 65536 are refused, 32768 is taken and the fake reports
    // 65536. An unknown option ends the tries after one request. Halving from 16384 stops after
    // 2048, and a size of 1460 or less is never requested; both give 0.
    const Case cases[] = {
        {131072, 1 << 30, false, 262144, {131072}},
        {131072, 32768, false, 65536, {131072, 65536, 32768}},
        {1460, 1 << 30, false, 0, {}},
        {1000, 1 << 30, false, 0, {}},
        {131072, 0, true, 0, {131072}},
        {16384, 1000, false, 0, {16384, 8192, 4096, 2048}},
    };
    for (const auto& c : cases) {
        FakeOption option(c.largestAccepted, c.unknownOption);
        EXPECT_EQ(RequestReceiveBuffer(option, c.size), c.result) << c.size;
        EXPECT_EQ(option.requests, c.requests) << c.size;
    }
}

}  // namespace
}  // namespace satlyx::capture
