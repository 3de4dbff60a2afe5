// The timer update through the real request engine against the receiver simulator: the file on
// the receiver gains exactly the new entry, or stays as it was when the receiver refuses.

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/net/socket.h"
#include "tools/mirado-sim/testing/simulator_process.h"
#include "viewer/guide/timer_update.h"

namespace satlyx::viewer {
namespace {

namespace fs = std::filesystem;
using sim::testing::SimulatorOptions;
using sim::testing::SimulatorProcess;

class TimerUpdateAgainstSimulator : public ::testing::Test {
   protected:
    void Start(std::vector<std::string> extraArgs = {})
    {
        // Tests call Start themselves, because the fault arguments differ. engine_ already exists
        // by then, so the tests depend on it seeing address and credentials written to settings_
        // afterwards.
        SimulatorOptions options;
        options.mediaDir = "/nonexistent/mirado-sim-media";
        options.extraArgs = std::move(extraArgs);
        sim_ = std::make_unique<SimulatorProcess>(options);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
        SetText(settings_.Address, sim_->Address());
        settings_.WebPort = sim_->WebPort();
        SetText(settings_.Username, "root");
        SetText(settings_.Password, "quenlaft");
        // The process ID keeps test programs running at the same time apart. Tests within one
        // process share the name, so TearDown has to empty the place for the next one.
        folder_ = fs::temp_directory_path() / ("vistrel-timer-sim-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        // folder_ is still empty when Start ended early at its assertion, and then there is
        // nothing to remove.
        if (!folder_.empty()) fs::remove_all(folder_);
    }
    std::string ReceiverFile()
    {
        // The file is read with a separate request, independent of what AddTimer reports. A failed
        // read marks the test as failed and gives an empty string.
        auto reply = engine_.SendReceiverRequest(RequestKind::GetFile, kTimerFilePath);
        EXPECT_TRUE(reply);
        if (!reply) return {};
        auto body = CompleteBodyOf(reply->Text());
        EXPECT_TRUE(body) << reply->Text();
        return std::string(body.value_or(""));
    }

    // Members are initialized in declaration order: settings_ and upload_ must stay above engine_,
    // and engine_ above receiver_, since each is built from the earlier ones.
    ViewerSettings settings_ = DefaultViewerSettings();
    UploadBuffer upload_;
    ReceiverRequestEngine engine_{settings_, upload_};
    EngineTimerListReceiver receiver_{engine_, upload_};
    std::unique_ptr<SimulatorProcess> sim_;
    fs::path folder_;
};

// A timer far from the simulator's own (which starts a day after it started).
NewTimer Timer()
{
    return {"1:0:1:30:441:1:c00000:0:0:0:", "Unser Dorf", "1a2c", 44, 1'000'000'000, 1800};
}

TEST_F(TimerUpdateAgainstSimulator, AddsExactlyTheSixLinesAndReloads)
{
    Start();
    const std::string before = ReceiverFile();
    auto result = AddTimer(receiver_, folder_, Timer());
    EXPECT_EQ(result.message, 807);
    // This exact sum holds as long as the simulator's file ends in a line break, because AddTimer
    // would otherwise put one before the entry.
    EXPECT_EQ(ReceiverFile(), before + *FormatTimerEntry(Timer()));
    EXPECT_TRUE(sim_->WaitForLine("web GET /cgi-bin/reloadTimerList"));
    EXPECT_FALSE(fs::exists(folder_ / "timer.epl"));
    EXPECT_EQ(AddTimer(receiver_, folder_, Timer()).message, 805);
}

TEST_F(TimerUpdateAgainstSimulator, RefusedUploadLeavesTheFile)
{
    Start({"--fault", "put-fail=500"});
    const std::string before = ReceiverFile();
    auto result = AddTimer(receiver_, folder_, Timer());
    EXPECT_EQ(result.message, 808);
    // uploaded means that the PUT was sent, not that the receiver accepted it.
    EXPECT_TRUE(result.uploaded);
    EXPECT_EQ(ReceiverFile(), before);
    EXPECT_FALSE(sim_->WaitForLine("reloadTimerList", std::chrono::milliseconds(200)));
    EXPECT_FALSE(fs::exists(folder_ / "timer.epl"));
}

TEST_F(TimerUpdateAgainstSimulator, WrongCredentialsOrCutRepliesAreNeverUploaded)
{
    Start();
    const std::string before = ReceiverFile();
    // Each fault string starts with "clear", so the previous fault is gone and the four are tried
    // one by one.
    for (const char* fault : {"clear&reject-auth=1", "clear&truncate=40&only=/config/",
                              "clear&close=1&only=/config/", "clear&chunked=1&only=/config/"}) {
        ASSERT_TRUE(sim_->SetFault(fault));
        EXPECT_EQ(AddTimer(receiver_, folder_, Timer()).message, 806) << fault;
    }
    // The fault must be lifted first, or the comparing download would fail as well.
    ASSERT_TRUE(sim_->SetFault("clear"));
    EXPECT_EQ(ReceiverFile(), before);
    EXPECT_FALSE(sim_->WaitForLine("web PUT", std::chrono::milliseconds(100)));
}

// A receiver that takes its time writing the file still gets its answer waited for.
TEST_F(TimerUpdateAgainstSimulator, SlowUploadAnswerIsWaitedFor)
{
    Start({"--fault", "put-delay=1500"});
    const std::string before = ReceiverFile();
    auto result = AddTimer(receiver_, folder_, Timer());
    EXPECT_EQ(result.message, 807);
    EXPECT_EQ(ReceiverFile(), before + *FormatTimerEntry(Timer()));
    EXPECT_TRUE(sim_->WaitForLine("web GET /cgi-bin/reloadTimerList"));
}

}  // namespace
}  // namespace satlyx::viewer
