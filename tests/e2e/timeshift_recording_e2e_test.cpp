// A recording out of the timeshift store, judged by ffprobe and ffmpeg: the test media's program
// stream goes into the store as the stream thread hands it over; the recording starts five
// seconds behind live and ends twenty seconds later, and must open as an MPEG-2 program stream
// with video and audio, last those twenty seconds and decode without an error. A recording on
// a disk that fills up must end with that reason and still play cleanly up to there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "capture/timeshift/store_recording.h"
#include "capture/timeshift/timeshift_store.h"
#include "common/time/clock.h"
#include "tests/e2e/support/media_judge.h"
#include "tools/pes2ps/stream_replay.h"

namespace satlyx {
namespace {

namespace fs = std::filesystem;
using namespace capture;

constexpr int64_t kSecond = kTicksPerSecond;

// The platform's disk, on which every file made fills up after fullAt bytes.
class FillingDisk final : public StoreDisk {
   public:
    explicit FillingDisk(uint64_t fullAt) : fullAt_(fullAt) {}
    std::string TemporaryFolder() override { return disk_.TemporaryFolder(); }
    uint64_t FreeBytes(const std::string& folder) override { return disk_.FreeBytes(folder); }
    void RemoveLeftStoreFiles(const std::string& folder) override
    {
        disk_.RemoveLeftStoreFiles(folder);
    }
    std::string StoreFileName() override { return disk_.StoreFileName(); }
    std::unique_ptr<StoreFile> Create(const std::string& path, bool temporary,
                                      DiskError* error) override
    {
        auto file = disk_.Create(path, temporary, error);
        return file ? std::make_unique<FillingFile>(std::move(file), fullAt_) : nullptr;
    }

   private:
    class FillingFile final : public StoreFile {
       public:
        FillingFile(std::unique_ptr<StoreFile> file, uint64_t fullAt)
            : file_(std::move(file)), fullAt_(fullAt)
        {
        }
        DiskError WriteAt(uint64_t offset, const uint8_t* data, size_t n) override
        {
            if (offset + n <= fullAt_) return file_->WriteAt(offset, data, n);
            if (offset < fullAt_) file_->WriteAt(offset, data, static_cast<size_t>(fullAt_ - offset));
            return DiskError::Full;
        }
        bool ReadAt(uint64_t offset, uint8_t* data, size_t n) override
        {
            return file_->ReadAt(offset, data, n);
        }
        bool Truncate(uint64_t size) override { return file_->Truncate(size); }

       private:
        std::unique_ptr<StoreFile> file_;
        uint64_t fullAt_;
    };

    StoreDisk& disk_ = PlatformStoreDisk();
    uint64_t fullAt_;
};

TEST(TimeshiftRecording, BehindLiveRecordingOpensAndDecodesInCommonPlayers)
{
    if (!e2e::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    const fs::path media = e2e::MediaDir(SATLYX_MEDIA_DIR);
    std::string error;
    auto video = tools::FileSource::Open((media / "video-4x3.pes").string(), &error);
    auto audio = tools::FileSource::Open((media / "audio-mp2.pes").string(), &error);
    if (!video || !audio) GTEST_SKIP() << error << " (scripts/make-media build/media)";
    const fs::path scratch = e2e::MakeScratchFolder("satlyx-timeshift");
    const fs::path out = scratch / "recording.mpg";

    ManualClock clock;
    TimeshiftStore store(PlatformStoreDisk(), clock);
    StoreLimits limits;
    limits.minutes = 1;
    limits.reserveBytes = 0;
    ASSERT_NE(store.Start(limits), StoreState::Off);
    StoreRecording recording(store, PlatformStoreDisk());
    // A second recording at the same time, on a disk that fills up after about 3 s of stream.
    FillingDisk fillingDisk(1500000);
    StoreRecording filled(store, fillingDisk);
    const fs::path filledOut = scratch / "filled.mpg";
    bool started = false;
    tools::ReplaySettings settings;
    tools::ReplayStreams(video.get(), audio.get(), settings, [&](std::span<const uint8_t> block) {
        store.Write(block.data(), block.size());
        store.Flush();
        const int64_t live = store.LiveTicks();
        if (!started && live >= 10 * kSecond) {
            started = true;
            EXPECT_EQ(recording.Start(out.string(), store.PositionAt(live - 5 * kSecond)),
                      DiskError::None);
            EXPECT_EQ(filled.Start(filledOut.string(), store.PositionAt(live)), DiskError::None);
        }
        recording.Pump();
        filled.Pump();
        if (recording.Active() && recording.RecordedTicks() >= 20 * kSecond) recording.Stop();
        return true;
    });
    recording.Stop();
    store.Stop();
    ASSERT_TRUE(started);
    EXPECT_EQ(recording.Error(), DiskError::None);

    EXPECT_EQ(e2e::DecodeErrors(out), "");
    const nlohmann::json probe = e2e::Probe(out);
    ASSERT_FALSE(probe.is_discarded());
    EXPECT_EQ(probe["format"]["format_name"], "mpeg");
    ASSERT_EQ(probe["streams"].size(), 2u) << probe.dump(2);
    EXPECT_EQ(probe["streams"][0]["codec_type"].get<std::string>() +
                  probe["streams"][1]["codec_type"].get<std::string>(),
              probe["streams"][0]["codec_type"] == "video" ? "videoaudio" : "audiovideo");
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 20.0, 1.0);

    // The disk filled up: the recording ended with that reason and plays to its end cleanly.
    EXPECT_FALSE(filled.Active());
    EXPECT_EQ(filled.Error(), DiskError::Full);
    EXPECT_LE(fs::file_size(filledOut), 1500000u);
    EXPECT_EQ(e2e::DecodeErrors(filledOut), "");
    const nlohmann::json filledProbe = e2e::Probe(filledOut);
    ASSERT_FALSE(filledProbe.is_discarded());
    EXPECT_EQ(filledProbe["streams"].size(), 2u);
    EXPECT_GT(e2e::DecodedPictures(filledOut), 25);
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace satlyx
