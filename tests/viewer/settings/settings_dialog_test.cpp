// The settings dialog's rules against recording effects: the port check while typing, and the
// confirm sequence with its filter parameters, restart, immediate effects and registry writes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/settings/memory_settings_store.h"
#include "viewer/settings/settings_dialog_model.h"
#include "viewer/settings/settings_persistence.h"

namespace satlyx::viewer {
namespace {

TEST(SettingsDialogTest, PortWhileTyping)
{
    const std::pair<std::string_view, PortEntry> cases[] = {
        {"", PortEntry::Empty},           {"1", PortEntry::Accepted},
        {"80", PortEntry::Accepted},      {"65535", PortEntry::Accepted},
        {"0", PortEntry::OutOfRange},     {"00000", PortEntry::OutOfRange},
        {"65536", PortEntry::OutOfRange}, {"70000", PortEntry::OutOfRange},
        {"99999999999999999999", PortEntry::OutOfRange},
        {"8a", PortEntry::OutOfRange},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CheckPortEntry(text), expected) << text;
}

// Records the effects in order; the registry writes go to a store in memory.
class RecordingEffects : public SettingsDialogEffects {
   public:
    explicit RecordingEffects(const ViewerSettings& settings) : settings_(settings) {}

    void SetCaptureWebPort(int32_t port) override { Record("parameter 25 " + std::to_string(port)); }
    void SetCaptureAddress(const std::string& address) override
    {
        Record("parameter 1 " + address);
    }
    // The restart reads the stream information with the credentials it finds in the settings.
    void RestartStreaming() override
    {
        Record("restart as " + std::string(TextOf(settings_.Username)) + ":" +
               std::string(TextOf(settings_.Password)));
    }
    void ApplyAlwaysOnTop(bool on) override { Record(on ? "topmost" : "not topmost"); }
    void ApplyDeinterlacer(bool on) override { Record(on ? "deinterlacer 1" : "deinterlacer 0"); }
    void ApplyPriority(ProcessPriority priority) override
    {
        Record("priority " + std::to_string(static_cast<int>(priority)));
    }
    void WriteSettings(std::span<const std::string_view> names) override
    {
        Record("write");
        persistence.Write(settings_, names);
    }

    std::vector<std::string> calls;
    MemorySettingsStore store;
    TestPasswordProtector protector;
    SettingsPersistence persistence{store, protector};

   private:
    void Record(const std::string& line) { calls.push_back(line); }
    const ViewerSettings& settings_;
};

class SettingsConfirmTest : public ::testing::Test {
   protected:
    void SetUp() override
    {
        SetText(settings.Address, "192.168.1.20");
        settings.WebPort = 80;
        effects.store.OpenOrCreate();
        values.portText = "80";
        values.addressText = "192.168.1.20";
        values.username = "root";
        values.password = "quenlaft";
        values.alwaysOnTop = true;
        values.snapDesktop = true;
        values.deInterlacer = true;
        values.quickEpg = true;
    }
    void Confirm() { ConfirmSettings(settings, values, "192.168.1.20", effects); }

    ViewerSettings settings = DefaultViewerSettings();
    SettingsDialogValues values;
    RecordingEffects effects{settings};
};

TEST_F(SettingsConfirmTest, NewConnectionGoesToTheFilterRestartsThenAppliesAndWritesInOrder)
{
    values.portText = "8080";
    values.addressText = "10.0.0.7";
    values.alwaysOnTop = false;
    values.deInterlacer = false;
    values.quickEpg = false;
    values.snapDesktop = false;
    values.priority = 1;
    values.username = "viewer";
    values.password = "geheim";
    Confirm();
    EXPECT_EQ(effects.calls,
              (std::vector<std::string>{"parameter 25 8080", "parameter 1 10.0.0.7",
                                        "restart as viewer:geheim",
                                        "not topmost", "deinterlacer 0", "priority 1", "write"}));
    EXPECT_EQ(settings.WebPort, 8080);
    EXPECT_EQ(TextOf(settings.Address), "10.0.0.7");
    EXPECT_EQ(TextOf(settings.Username), "viewer");
    EXPECT_EQ(TextOf(settings.Password), "geheim");
    EXPECT_EQ(TextOf(settings.AlwaysOnTop.text), "No");
    EXPECT_FALSE(settings.SnapDesktop.on);
    EXPECT_EQ(TextOf(settings.QuickEPG.text), "No");
    EXPECT_FALSE(settings.DeInterlacer.on);
    EXPECT_EQ(settings.Priority, 1);

    // The registry: the dialog's nine values in order, with their types and full sizes.
    EXPECT_EQ(effects.store.WriteLog(),
              (std::vector<std::string>{"Address", "Username", "Password", "AlwaysOnTop",
                                        "SnapDesktop", "DeInterlacer", "QuickEPG", "Priority",
                                        "WebPort"}));
    const auto& stored = effects.store.Values();
    EXPECT_EQ(stored.at("Address").type, ValueType::String);
    EXPECT_EQ(stored.at("Address").bytes.size(), 16u);
    EXPECT_EQ(stored.at("Username").bytes.size(), 64u);
    EXPECT_EQ(stored.at("Password").type, ValueType::Binary);
    EXPECT_EQ(stored.at("AlwaysOnTop").bytes, (std::vector<uint8_t>{'N', 'o', 0, 0}));
    EXPECT_EQ(stored.at("Priority").type, ValueType::Dword);
    EXPECT_EQ(stored.at("WebPort").bytes, (std::vector<uint8_t>{0x90, 0x1F, 0, 0}));
}

TEST_F(SettingsConfirmTest, OnlyCredentialsChangedWritesEverythingWithoutRestart)
{
    values.username = "admin";
    Confirm();
    EXPECT_EQ(effects.calls, (std::vector<std::string>{"topmost", "deinterlacer 1", "priority 0",
                                                       "write"}));
    EXPECT_EQ(TextOf(settings.Username), "admin");
    // The unchanged address is still written.
    EXPECT_EQ(effects.store.WriteLog().front(), "Address");
}

TEST_F(SettingsConfirmTest, EmptyPortBlankAddressDisabledPortOrBadNumberChangeNothing)
{
    struct Case {
        const char* what;
        bool portEnabled;
        std::string portText;
        std::string addressText;
        bool addressBlank;
    };
    const Case cases[] = {
        {"empty port box", true, "", "192.168.1.20", false},
        {"port 0", true, "0", "192.168.1.20", false},
        {"port 70000", true, "70000", "192.168.1.20", false},
        {"port box disabled", false, "8080", "192.168.1.20", false},
        {"blank address control", true, "80", "0.0.0.0", true},
        {"empty address text", true, "80", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.WebPort = 80;
        SetText(settings.Address, "192.168.1.20");
        effects.calls.clear();
        values.portEnabled = c.portEnabled;
        values.portText = c.portText;
        values.addressText = c.addressText;
        values.addressBlank = c.addressBlank;
        Confirm();
        EXPECT_EQ(effects.calls.front(), "topmost");
        EXPECT_EQ(settings.WebPort, 80);
        EXPECT_EQ(TextOf(settings.Address), "192.168.1.20");
    }
}

TEST_F(SettingsConfirmTest, PortAloneRestartsAndPriorityNormalIsSetExplicitly)
{
    settings.Priority = 2;
    values.portText = "8001";
    values.priority = 0;
    Confirm();
    EXPECT_EQ(effects.calls,
              (std::vector<std::string>{"parameter 25 8001", "restart as root:quenlaft", "topmost",
                                        "deinterlacer 1", "priority 0", "write"}));
    EXPECT_EQ(settings.Priority, 0);
}

}  // namespace
}  // namespace satlyx::viewer
