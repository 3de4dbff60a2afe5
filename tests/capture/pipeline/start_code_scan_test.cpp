#include "capture/pipeline/start_code_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace satlyx::capture {
namespace {

size_t NaiveFind(const uint8_t* p, size_t from, size_t limit)
{
    for (size_t s = from; s < limit; ++s) {
        if (p[s] == 0 && p[s + 1] == 0 && p[s + 2] == 1) return s;
    }
    return limit;
}

using Search = size_t (*)(const uint8_t*, size_t, size_t);

// The searches look at many positions at a time: every start and end position, near and across
// their block edges, must give what a byte-by-byte search gives.
void ExpectByteByByteResults(Search search)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        // Mostly zeros and ones, so start codes, bare zero pairs and 00 00 00 01 runs abound.
        const size_t size = 3 + random() % 200;
        std::vector<uint8_t> bytes(size);
        for (auto& b : bytes) {
            const auto r = random() % 10;
            b = static_cast<uint8_t>(r < 5 ? 0 : r < 8 ? 1 : random());
        }
        for (size_t limit = 0; limit + 2 <= size; ++limit) {
            for (size_t from = 0; from <= limit + 1; ++from) {
                ASSERT_EQ(search(bytes.data(), from, limit),
                          NaiveFind(bytes.data(), from, limit))
                    << "round " << round << " from " << from << " limit " << limit;
            }
        }
    }
}

TEST(StartCodeScan, FindsWhatAByteByByteSearchFinds)
{
    ExpectByteByByteResults(FindStartCodePrefixBasic);
    ExpectByteByByteResults(FindStartCodePrefix);
}

#if defined(SATLYX_START_CODE_AVX2)
TEST(StartCodeScan, WideSearchFindsWhatAByteByByteSearchFinds)
{
    if (!HasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
    ExpectByteByByteResults(FindStartCodePrefixAvx2);
}
#endif

}  // namespace
}  // namespace satlyx::capture
