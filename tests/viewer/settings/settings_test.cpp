/*
 * Checks how viewer settings travel between a ViewerSettings record and a store of named, typed
 * byte values. Two tests pin the schema table and the defaults; the others share a fixture whose
 * persistence object works on an in-memory store and a test protector that the tests also inspect
 * directly. Typically a test plants raw bytes or writes a record, calls Load, which starts again
 * from the defaults, and then looks at the record, the stored bytes or the write log. Load gives
 * false when no stored key could be read, and true once a value is there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/settings/memory_settings_store.h"
#include "viewer/settings/settings_persistence.h"
#include "viewer/settings/settings_schema.h"

namespace satlyx::viewer {
namespace {

std::vector<uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}
// Pads the text with zero bytes to a fixed field size, so "No" with size 4 gives N, o, 0, 0. The
// size must be at least the text length, because the copy does not check for room.
std::vector<uint8_t> Bytes(std::string_view text, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

class SettingsTest : public ::testing::Test {
   protected:
    // Starts a run against the store as it is now.
    bool Load()
    {
        settings = DefaultViewerSettings();
        return persistence.LoadOrCreate(settings);
    }

    // The store and the protector must be declared before persistence, which is constructed from
    // them. Tests replace the store's contents by assignment, so persistence keeps working on the
    // same object.
    MemorySettingsStore store;
    TestPasswordProtector protector;
    SettingsPersistence persistence{store, protector};
    ViewerSettings settings = DefaultViewerSettings();
};

// The name is an owning string because the favorite names are put together at run time. The
// default text is only a view, so it must refer to literals or constants that outlive the row.
struct SchemaRow {
    std::string name;
    SettingKind kind;
    uint32_t size;
    std::string_view defaultText;
    uint32_t defaultNumber;
};

TEST(SettingsSchemaTest, MatchesTheStoredValueTableInOrder)
{
    std::vector<SchemaRow> expected = {
        {"Address", SettingKind::Text, 16, kDefaultReceiverAddress, 0},
        {"Username", SettingKind::Text, 64, "root", 0},
        {"Password", SettingKind::Password, 64, "quenlaft", 0},
        {"AlwaysOnTop", SettingKind::Flag, 4, "Yes", 0},
        {"SnapDesktop", SettingKind::Flag, 4, "Yes", 0},
        {"QuickEPG", SettingKind::Flag, 4, "Yes", 0},
        {"DeInterlacer", SettingKind::Flag, 4, "Yes", 0},
        {"StatusBar", SettingKind::Flag, 4, "Yes", 0},
        {"WindowSize", SettingKind::Text, 8, "768x576", 0},
        {"WindowPosition", SettingKind::Number, 4, {}, 0xFFFFFFFFu},
        {"Volume", SettingKind::Number, 4, {}, 0},
        {"CloseAfterZap", SettingKind::Flag, 4, "Yes", 0},
        {"UserBouquets", SettingKind::Flag, 4, "Yes", 0},
        {"Priority", SettingKind::Number, 4, {}, 0},
        {"WebPort", SettingKind::Number, 4, {}, 80},
    };
    // The twelve data names come first and then the twelve name entries, not in pairs. With the 15
    // rows above and the two below, the table has 41 entries.
    for (const char* table : {"FavoriteData", "FavoriteName"}) {
        for (int n = 1; n <= 12; ++n) {
            expected.push_back({table + std::to_string(n), SettingKind::Text, 64, "-", 0});
        }
    }
    expected.push_back({"TimeshiftMinutes", SettingKind::Number, 4, {}, 30});
    expected.push_back({"RecordingFolder", SettingKind::Text, 260, "", 0});
    auto schema = SettingsSchema();
    // A fatal check, because the loop below indexes the schema by the expected row count.
    ASSERT_EQ(schema.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(schema[i].name, expected[i].name);
        EXPECT_EQ(schema[i].kind, expected[i].kind);
        EXPECT_EQ(schema[i].size, expected[i].size);
        EXPECT_EQ(schema[i].defaultText, expected[i].defaultText);
        EXPECT_EQ(schema[i].defaultNumber, expected[i].defaultNumber);
    }
}

TEST(SettingsSchemaTest, DefaultsReachTheRecord)
{
    ViewerSettings s = DefaultViewerSettings();
    EXPECT_EQ(TextOf(s.Address), kDefaultReceiverAddress);
    EXPECT_EQ(TextOf(s.Username), "root");
    EXPECT_EQ(TextOf(s.Password), "quenlaft");
    for (const FlagSetting* flag : {&s.AlwaysOnTop, &s.SnapDesktop, &s.QuickEPG, &s.DeInterlacer,
                                    &s.StatusBar, &s.CloseAfterZap, &s.UserBouquets}) {
        EXPECT_TRUE(flag->on);
    }
    EXPECT_EQ(TextOf(s.WindowSize), "768x576");
    // The index is not a schema entry of its own; it is derived from the window size text, and
    // 768x576 gives 3.
    EXPECT_EQ(s.WindowSizeIndex, 3);
    EXPECT_EQ(s.WindowPosition, 0xFFFFFFFFu);
    EXPECT_EQ(s.WebPort, 80);
    // Positions count from 1, so 5 refers to element 4 of the favorite arrays. The default text
    // "-" means that nothing is assigned.
    EXPECT_FALSE(IsFavoriteAssigned(s, 5));
}

TEST_F(SettingsTest, FirstRunWritesEveryDefaultWithItsTypeAndSize)
{
    EXPECT_FALSE(Load());
    // The log must have the schema's length before it is indexed, and its order must be the
    // schema's order.
    ASSERT_EQ(store.WriteLog().size(), SettingsSchema().size());
    for (size_t i = 0; i < SettingsSchema().size(); ++i) {
        const SettingField& field = SettingsSchema()[i];
        SCOPED_TRACE(field.name);
        EXPECT_EQ(store.WriteLog()[i], field.name);
        const StoredValue& value = store.Values().at(std::string(field.name));
        switch (field.kind) {
            case SettingKind::Text:
            case SettingKind::Flag:
                EXPECT_EQ(value.type, ValueType::String);
                // Strings are stored at their full field size, zero padded: a default flag takes
                // the four bytes Y, e, s, 0.
                EXPECT_EQ(value.bytes, Bytes(field.defaultText, field.size));
                break;
            case SettingKind::Number:
                EXPECT_EQ(value.type, ValueType::Dword);
                // Numbers are stored with the lowest byte first, whatever the machine's own byte
                // order. The web port 80 becomes 50 00 00 00 in hexadecimal, and the unset window
                // position is four FF bytes.
                EXPECT_EQ(value.bytes,
                          (std::vector<uint8_t>{static_cast<uint8_t>(field.defaultNumber),
                                                static_cast<uint8_t>(field.defaultNumber >> 8),
                                                static_cast<uint8_t>(field.defaultNumber >> 16),
                                                static_cast<uint8_t>(field.defaultNumber >> 24)}));
                break;
            case SettingKind::Password:
                EXPECT_EQ(value.type, ValueType::Binary);
                // The plain text must not appear anywhere in the stored bytes. Unprotecting them
                // gives back the bare characters without the padding that other text fields have.
                EXPECT_EQ(std::string(value.bytes.begin(), value.bytes.end()).find("quenlaft"),
                          std::string::npos);
                EXPECT_EQ(protector.Unprotect(value.bytes), Bytes("quenlaft"));
                break;
        }
    }
}

TEST_F(SettingsTest, EveryFieldSurvivesAWriteAndRead)
{
    ASSERT_FALSE(Load());
    ViewerSettings changed = settings;
    SetText(changed.Address, "10.0.0.7");
    SetText(changed.Username, "admin");
    // The hexadecimal escape ends at the r, which is no hexadecimal digit, so this is one byte
    // above 0x7F. It checks that such bytes and the colon and space survive protection.
    SetText(changed.Password, "p:ss w\xF6rd");
    changed.AlwaysOnTop.Set(false);
    changed.QuickEPG.Set(false);
    changed.UserBouquets.Set(false);
    SetText(changed.WindowSize, "384x288");
    // The upper half 0xFC18 is -1000 as a signed 16-bit number and the lower half is 100, so a
    // position left of the primary screen must come back unchanged.
    changed.WindowPosition = 0xFC180064u;
    changed.Volume = -2700;
    changed.Priority = 2;
    changed.WebPort = 8080;
    SetText(changed.FavoriteData[4], "6dca:00c00000:0441:0001:1:0");
    SetText(changed.FavoriteName[4], "Das Erste");
    persistence.WriteAll(changed);

    // Load resets the record to the defaults first, so the changed values below can only have come
    // from the store.
    ASSERT_TRUE(Load());
    EXPECT_EQ(TextOf(settings.Address), "10.0.0.7");
    EXPECT_EQ(TextOf(settings.Username), "admin");
    EXPECT_EQ(TextOf(settings.Password), "p:ss w\xF6rd");
    EXPECT_FALSE(settings.AlwaysOnTop.on);
    // Fields that were not changed are checked among the changed ones, to show that a write does
    // not spill into its neighbours.
    EXPECT_TRUE(settings.SnapDesktop.on);
    EXPECT_FALSE(settings.QuickEPG.on);
    EXPECT_FALSE(settings.UserBouquets.on);
    EXPECT_EQ(settings.WindowSizeIndex, 2);
    EXPECT_EQ(settings.WindowPosition, 0xFC180064u);
    EXPECT_EQ(settings.Volume, -2700);
    EXPECT_EQ(settings.Priority, 2);
    EXPECT_EQ(settings.WebPort, 8080);
    EXPECT_TRUE(IsFavoriteAssigned(settings, 5));
    EXPECT_EQ(TextOf(settings.FavoriteName[4]), "Das Erste");
    EXPECT_FALSE(IsFavoriteAssigned(settings, 6));
}

struct StoredFlagCase {
    const char* label;
    std::optional<std::vector<uint8_t>> stored;  // nullopt: value missing
    bool on;
};

// A flag is read over its default text and then compared with "Yes". That is why a missing value
// is on, and why three bytes without a zero are on as well: the fourth byte is still the zero of
// the default. "Yes!" overwrites that byte and is off.
TEST_F(SettingsTest, FlagIsOnOnlyForExactlyYesWithItsZeroByte)
{
    const StoredFlagCase cases[] = {
        {"Yes", Bytes("Yes", 4), true},
        {"missing", std::nullopt, true},
        {"lower-case yes", Bytes("yes", 4), false},
        {"No", Bytes("No", 4), false},
        {"1", Bytes("1", 2), false},
        {"shorter Ye", Bytes("Ye"), false},
        {"Yes without zero", Bytes("Yes!"), false},
        {"Yes without its zero byte", Bytes("Yes"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        store = MemorySettingsStore();
        // Keeps the store from being empty in the "missing" case, where Load would otherwise count
        // as a first run and return false. The letter P is 0x50, so the port reads as 80.
        store.Plant("WebPort", ValueType::Dword, Bytes("P", 4));
        if (c.stored) store.Plant("AlwaysOnTop", ValueType::String, *c.stored);
        ASSERT_TRUE(Load());
        EXPECT_EQ(settings.AlwaysOnTop.on, c.on);
    }
}

// The text must match a preset exactly, including the lower-case x. Anything else, or no value at
// all, gives the largest preset, 3.
TEST_F(SettingsTest, WindowSizeIndexFollowsTheStoredText)
{
    const std::pair<std::optional<std::string_view>, int> cases[] = {
        {"192x144", 1}, {"384x288", 2}, {"768x576", 3},    {"640x480", 3},
        {"192x14", 3},  {"192X144", 3}, {std::nullopt, 3},
    };
    for (const auto& [text, index] : cases) {
        SCOPED_TRACE(text.value_or("missing"));
        store = MemorySettingsStore();
        if (text) store.Plant("WindowSize", ValueType::String, Bytes(*text, 8));
        // An unrelated zero value that makes the key exist when no window size is planted.
        store.Plant("Volume", ValueType::Dword, Bytes("", 4));
        ASSERT_TRUE(Load());
        EXPECT_EQ(settings.WindowSizeIndex, index);
    }
}

// A value larger than its field is ignored as a whole, while a shorter one replaces just the
// leading bytes and leaves the rest of the default. The two bytes 10 00 over FFFFFFFF therefore
// give 0xFFFF0010. A text that fills its field loses its last character to the zero byte, so 64
// letters become 63.
TEST_F(SettingsTest, UnfitValuesLeaveDefaultsAndReadsStayInsideTheirFields)
{
    store.Plant("Address", ValueType::String, Bytes("192.168.100.100.1", 17));  // too large
    store.Plant("Username", ValueType::String, std::vector<uint8_t>(64, 'u'));  // no zero byte
    store.Plant("Volume", ValueType::Dword, Bytes("12345"));                    // too large
    store.Plant("Priority", ValueType::String, Bytes("\x02"));  // type is not compared
    store.Plant("WindowPosition", ValueType::Binary,
                Bytes(std::string_view("\x10\x00", 2)));  // overwrites 2 bytes
    ASSERT_TRUE(Load());
    EXPECT_EQ(TextOf(settings.Address), kDefaultReceiverAddress);
    EXPECT_EQ(TextOf(settings.Username), std::string(63, 'u'));
    EXPECT_EQ(settings.Volume, 0);
    EXPECT_EQ(settings.Priority, 2);
    EXPECT_EQ(settings.WindowPosition, 0xFFFF0010u);
}

// The stored type tells plain and protected passwords apart: a String is taken as plain text, and
// Load itself writes it back as protected Binary. Planting is not logged, so the single log entry
// is that rewrite, and no other value is touched.
TEST_F(SettingsTest, PlainPasswordOfAnOlderStoreIsReadAndProtectedAtOnce)
{
    store.Plant("Password", ValueType::String, Bytes("geheim", 64));
    ASSERT_TRUE(Load());
    EXPECT_TRUE(persistence.FoundPlainPassword());
    EXPECT_EQ(TextOf(settings.Password), "geheim");
    const StoredValue& stored = store.Values().at("Password");
    EXPECT_EQ(stored.type, ValueType::Binary);
    EXPECT_EQ(protector.Unprotect(stored.bytes), Bytes("geheim"));
    EXPECT_EQ(store.WriteLog(), std::vector<std::string>{"Password"});
}

// When unprotecting fails, Load still succeeds and writes nothing, so the unreadable value stays
// in the store instead of being replaced by the default.
TEST_F(SettingsTest, UnreadableProtectedPasswordKeepsTheDefault)
{
    store.Plant("Password", ValueType::Binary, Bytes("not ours"));
    ASSERT_TRUE(Load());
    EXPECT_EQ(TextOf(settings.Password), "quenlaft");
    EXPECT_TRUE(store.WriteLog().empty());
}

TEST_F(SettingsTest, PartialWritesStoreTheirValuesInOrder)
{
    ASSERT_FALSE(Load());
    // The first run has logged the whole schema, so the log is cleared to show just the writes
    // that follow.
    store.ClearWriteLog();
    persistence.SaveAtExit(settings);
    EXPECT_EQ(store.WriteLog(),
              (std::vector<std::string>{"StatusBar", "WindowSize", "WindowPosition", "Volume"}));

    store.ClearWriteLog();
    persistence.Write(settings, kSettingsDialogValues);
    // The order is that of the dialog's own list, not of the schema: here DeInterlacer comes
    // before QuickEPG.
    EXPECT_EQ(store.WriteLog(), (std::vector<std::string>{
                                    "Address", "Username", "Password", "AlwaysOnTop", "SnapDesktop",
                                    "DeInterlacer", "QuickEPG", "Priority", "WebPort"}));

    store.ClearWriteLog();
    // Favorite positions run from 1 to 12. The calls with 0 and 13 lie just outside and must store
    // nothing.
    persistence.WriteFavorite(settings, 5);
    persistence.WriteFavorite(settings, 0);
    persistence.WriteFavorite(settings, 13);
    EXPECT_EQ(store.WriteLog(), (std::vector<std::string>{"FavoriteData5", "FavoriteName5"}));
}

TEST_F(SettingsTest, ChangedFlagIsStoredWithItsNewText)
{
    ASSERT_FALSE(Load());
    settings.DeInterlacer.Set(false);
    persistence.Write(settings, "DeInterlacer");
    // The shorter text must be padded to all four bytes, so that no letter of the earlier "Yes" is
    // left behind.
    EXPECT_EQ(store.Values().at("DeInterlacer").bytes, Bytes("No", 4));
    settings.DeInterlacer.Set(true);
    persistence.Write(settings, "DeInterlacer");
    EXPECT_EQ(store.Values().at("DeInterlacer").bytes, Bytes("Yes", 4));
}

// The result is false as on a first run, but here no defaults have been stored. A caller cannot
// tell the two cases apart by the result alone.
TEST_F(SettingsTest, KeyThatCannotBeOpenedLeavesDefaultsAndStoresNothing)
{
    store.FailOpening(true);
    EXPECT_FALSE(Load());
    EXPECT_EQ(TextOf(settings.Username), "root");
    persistence.SaveAtExit(settings);
    EXPECT_TRUE(store.Values().empty());
}

TEST_F(SettingsTest, AfterDeletingTheKeyTheNextStartIsAFirstRun)
{
    ASSERT_FALSE(Load());
    ASSERT_TRUE(store.DeleteKey());
    // A second delete finds no key and reports false, which shows that the first one removed it.
    EXPECT_FALSE(store.DeleteKey());
    EXPECT_FALSE(Load());
    EXPECT_EQ(store.Values().size(), SettingsSchema().size());
}

}  // namespace
}  // namespace satlyx::viewer
