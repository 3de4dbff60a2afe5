/*
 * Runs the timeline against a hand-moved clock and a temporary file, then compares the file's
 * whole text.
 */
#include "common/time/timeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace satlyx::timeline {
namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TimelineTest, MarksAppendTimedLinesOnlyWhileConfigured)
{
    const auto path =
        std::filesystem::temp_directory_path() /
        ("timeline-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Lines left in a file of the same name could spoil the exact comparison.
    std::filesystem::remove(path);
    int64_t now = 1700000000123;
    // The clock reads now by reference, so adding 42 later turns 1700000000123 into 1700000000165.
    Configure(path.string(), [&] { return now; });
    EXPECT_TRUE(Enabled());
    Mark("stop done");
    now += 42;
    Mark("first sequence header");
    Configure("");
    EXPECT_FALSE(Enabled());
    // A third line in the file would fail the comparison below.
    Mark("not written");
    EXPECT_EQ(ReadAll(path), "1700000000123 stop done\n1700000000165 first sequence header\n");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace satlyx::timeline
