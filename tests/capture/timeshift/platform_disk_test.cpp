// The platform's files under the store (POSIX natively, Windows under Wine): the store file in
// the temporary folder goes with the store, one left behind goes at the next start, and a
// recording never replaces a file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/timeshift/store_disk.h"
#include "capture/timeshift/timeshift_store.h"
#include "common/time/clock.h"
#include "tests/capture/timeshift/made_up_stream.h"

namespace satlyx::capture {
namespace {

namespace fs = std::filesystem;
using namespace test;

TEST(PlatformStoreDisk, StoreFileGoesWithTheStoreAndOneLeftBehindAtTheNextStart)
{
    StoreDisk& disk = PlatformStoreDisk();
    const std::string folder = disk.TemporaryFolder();
    EXPECT_GT(disk.FreeBytes(folder), 0u);
    // The stream is a temporary that closes at the end of its statement, so nothing holds this
    // file open when the store starts.
    const fs::path left = folder + kStoreFilePrefix + "999999.tmp";
    std::ofstream(left) << "left by a crash";
    ASSERT_TRUE(fs::exists(left));

    ManualClock clock;
    TimeshiftStore store(disk, clock, 8 * kPackSize);
    StoreLimits limits;
    limits.minutes = 1;
    limits.reserveBytes = 0;
    ASSERT_NE(store.Start(limits), StoreState::Off);
    EXPECT_FALSE(fs::exists(left));
    WriteUnits(0, 3, [&](const uint8_t* pack, size_t n) { store.Write(pack, n); });
    // Flushed before reading, as the count expected below takes in all 72 packs written.
    store.Flush();
    // Starts at pack 25, one past the start of the second unit, so the read begins at a pack
    // without a system header.
    StoreCursor cursor{PackPosition(kPacksPerUnit + 1), false};
    std::vector<uint8_t> packs(PackPosition(2 * kPacksPerUnit));
    // The buffer has room for 48 packs, but only 72 - 25 = 47 remain, so the read comes back
    // short. The last of them, at index 46, carries serial 71.
    ASSERT_EQ(store.Read(cursor, packs.data(), packs.size()), PackPosition(2 * kPacksPerUnit - 1));
    EXPECT_EQ(SerialOf(packs.data()), kPacksPerUnit + 1);
    EXPECT_EQ(SerialOf(packs.data() + PackPosition(2 * kPacksPerUnit - 2)), 3 * kPacksPerUnit - 1);
    store.Stop();
    EXPECT_FALSE(fs::exists(folder + disk.StoreFileName()));
}

TEST(PlatformStoreDisk, RecordingFileIsNewOrNothing)
{
    StoreDisk& disk = PlatformStoreDisk();
    const fs::path scratch = fs::path(disk.TemporaryFolder()) / "satlyx-timeshift-disk-test";
    // Clears what an aborted run may have left; an old a.mpg would make the first Create fail with
    // Exists.
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const std::string path = (scratch / "a.mpg").string();
    // Preset to another value, so that None below shows Create has set it on success.
    DiskError error = DiskError::Write;
    auto file = disk.Create(path, false, &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(error, DiskError::None);
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(file->WriteAt(0, bytes, sizeof bytes), DiskError::None);
    EXPECT_TRUE(file->Truncate(3));
    // Closes the file before its size is checked and its path is tried again.
    file.reset();
    EXPECT_EQ(fs::file_size(path), 3u);
    EXPECT_FALSE(disk.Create(path, false, &error));
    EXPECT_EQ(error, DiskError::Exists);
    // The refused Create must also leave the contents alone: still the 3 bytes left by Truncate.
    EXPECT_EQ(fs::file_size(path), 3u);
    // The parent folder does not exist. Create must not make it, and must report this differently
    // from a path already taken.
    EXPECT_FALSE(disk.Create((scratch / "missing" / "b.mpg").string(), false, &error));
    EXPECT_EQ(error, DiskError::CannotCreate);
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace satlyx::capture
