// The channel lists fetched through the real request engine from the receiver simulator into a
// cache folder on disk.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tools/mirado-sim/testing/simulator_process.h"
#include "viewer/channels/channel_list_loading.h"
#include "viewer/receiver/request_engine.h"

namespace satlyx::viewer {
namespace {

namespace fs = std::filesystem;
using sim::testing::SimulatorOptions;
using sim::testing::SimulatorProcess;

// Runs the test in a scratch working folder, because the cache copies go to the working folder.
class ScratchWorkingFolder {
   public:
    // Taken before the body changes the working folder, which belongs to the whole process; the
    // destructor needs it to get back.
    ScratchWorkingFolder() : before_(fs::current_path())
    {
        // The process id keeps test programs running side by side apart. Ids are reused, so a
        // folder left by an earlier run is cleared first.
        folder_ = fs::temp_directory_path() / ("channels-test-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
    }
    ~ScratchWorkingFolder()
    {
        // Leaves the folder before deleting it, so the process does not end up in a working folder
        // that is gone.
        fs::current_path(before_);
        fs::remove_all(folder_);
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        // Goes into subfolders as well, so a file written further down cannot go unnoticed.
        for (const auto& entry : fs::recursive_directory_iterator(folder_))
            names.push_back(fs::relative(entry.path(), folder_).string());
        // Directory iteration has no fixed order; the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

   private:
    fs::path before_;
    fs::path folder_;
};

class ChannelListsSimTest : public ::testing::Test {
   protected:
    // Has to run before the first fetch, since settings_ holds only defaults until then. It
    // returns void because ASSERT_TRUE leaves a failing function with a plain return.
    void Start(std::vector<std::string> args)
    {
        SimulatorOptions options;
        options.extraArgs = std::move(args);
        // Gives ports 20000 to 39999, so parallel test processes rarely meet: process 45123 takes
        // 25123.
        options.webPort = static_cast<uint16_t>(20000 + ::getpid() % 20000);
        sim_ = std::make_unique<SimulatorProcess>(options);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
        // engine_ was already constructed from settings_, so the address goes into that same
        // object and not into a new one.
        settings_ = DefaultViewerSettings();
        SetText(settings_.Address, sim_->Address());
        settings_.WebPort = sim_->WebPort();
    }
    FetchReceiverFile Fetch()
    {
        return [this](std::string_view path) -> std::optional<std::string> {
            // An empty result means no reply at all. An HTTP error still comes back as text, so
            // the loader can tell a 401 from silence.
            auto reply = engine_.SendReceiverRequest(RequestKind::GetFile, path);
            if (!reply) return std::nullopt;
            // Copied into a string of its own, because the reply object ends with this call.
            return std::string(reply->Text());
        };
    }
    std::vector<int> Ids(const ChannelListsLoad& load)
    {
        std::vector<int> ids;
        for (const ListMessage& m : load.messages) ids.push_back(m.id);
        return ids;
    }

    // The order of the members matters. folder_ is built first and destroyed last, so the
    // simulator and the cache live entirely inside the scratch folder; settings_ and upload_ must
    // exist before engine_, which is built from them.
    ScratchWorkingFolder folder_;
    std::unique_ptr<SimulatorProcess> sim_;
    ViewerSettings settings_ = DefaultViewerSettings();
    UploadBuffer upload_;
    ReceiverRequestEngine engine_{settings_, upload_};
    WorkingFolderCache cache_;
};

TEST_F(ChannelListsSimTest, EdgeCasesOfTheReceiversLists)
{
    Start({"--config", SATLYX_SOURCE_DIR "/tools/mirado-sim/edge-case-config.json"});
    ChannelListsLoad load = LoadChannelDialogLists(Fetch(), cache_);
    EXPECT_TRUE(load.usable);
    EXPECT_EQ(Ids(load), std::vector<int>{201});  // no "end"
    ASSERT_EQ(load.lists.providers.size(), 1u);   // three spellings, one provider
    EXPECT_EQ(load.lists.providers[0].text, "Nordlicht Medien");
    std::vector<std::string> channels;
    for (const ListEntry& e : load.lists.channels) channels.push_back(e.text);
    EXPECT_EQ(channels, (std::vector<std::string>{"Nordlicht Eins", "Nordlicht Zwei", "Nur Dolby"}));
    EXPECT_EQ(load.lists.bouquetCount, 1);
    EXPECT_EQ(load.lists.bouquets, std::vector<std::string>{"Gut"});
    ASSERT_EQ(load.lists.bouquetChannels.size(), 2u);
    EXPECT_EQ(load.lists.bouquetChannels[0].text, "Nur Dolby");
    EXPECT_EQ(load.lists.bouquetChannels[1].text, "Nordlicht Eins");
    // Bouquet 0 in the upper 16 bits, position 1 in the lower.
    EXPECT_EQ(load.lists.bouquetChannels[1].number, 1u);

    // The hostile names were neither asked for nor written anywhere.
    EXPECT_EQ(folder_.Files(),
              (std::vector<std::string>{"services", "userbouquet.gut.tv", "userbouquets.tv.epl"}));
    for (const std::string& line : sim_->Lines()) {
        if (!line.starts_with("web GET /config/mirado/")) continue;
        EXPECT_TRUE(line == "web GET /config/mirado/services" ||
                    line == "web GET /config/mirado/userbouquets.tv.epl" ||
                    line == "web GET /config/mirado/userbouquet.gut.tv")
            << line;
    }
}

TEST_F(ChannelListsSimTest, WrongCredentialsThenASecondOpeningFromTheCache)
{
    Start({"--fault", "reject-auth=1"});
    ChannelListsLoad refused = LoadChannelDialogLists(Fetch(), cache_);
    EXPECT_FALSE(refused.usable);
    // The 401 gives message 11. Its page must not be stored, or the next opening would find it in
    // place of the services file.
    EXPECT_EQ(Ids(refused), std::vector<int>{11});
    EXPECT_TRUE(folder_.Files().empty());

    ASSERT_TRUE(sim_->SetFault("clear"));
    // The refused attempt left the cache empty, so this opening has to download.
    ChannelListsLoad first = LoadChannelDialogLists(Fetch(), cache_);
    EXPECT_TRUE(first.usable);
    EXPECT_TRUE(first.messages.empty());
    EXPECT_EQ(first.lists.channels.size(), 7u);
    EXPECT_EQ(first.lists.bouquetCount, 2);

    // The simulator's log reaches us through a reader thread: wait until it shows every download.
    for (const std::string& file : folder_.Files())
        ASSERT_TRUE(sim_->WaitForLine("web GET /config/mirado/" + file)) << file;
    // Counted only now, since a late line from the first opening would look like a download by the
    // second.
    size_t lines = sim_->LineCount();
    ChannelListsLoad second = LoadChannelDialogLists(Fetch(), cache_);
    EXPECT_EQ(second.lists.channels.size(), 7u);
    EXPECT_EQ(second.lists.bouquetChannels.size(), first.lists.bouquetChannels.size());
    EXPECT_EQ(sim_->LineCount(), lines);  // nothing downloaded
}

}  // namespace
}  // namespace satlyx::viewer
