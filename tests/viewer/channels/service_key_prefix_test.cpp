/*
 * Checks how a service reference becomes the beginning of a services-file key and how that prefix
 * is looked up. BuildServiceKeyPrefix picks and pads the fields, FindServiceKey compares the
 * result with the start of the key lines, and IsTvServiceKey reads the type that follows the
 * prefix in a key. The prefix must match the key's layout, zeros and colons included, or the
 * lookup finds nothing.
 */
#include "viewer/channels/service_key_prefix.h"

#include <gtest/gtest.h>

namespace satlyx::viewer {
namespace {

TEST(ServiceKeyPrefixTest, FieldsAreCopiedRightAlignedIntoTheirSlots)
{
    struct Case {
        const char* reference;
        const char* longPrefix;   // nullptr: no prefix
        const char* shortPrefix;
    };
    // Fields four, seven, five and six go into slots of 4, 8, 4 and 4 characters, filled with
    // zeros on the left: 2b becomes 002b. The characters are not checked, so a question mark is
    // padded like a digit. The short form stops after the third slot, without a colon.
    const Case cases[] = {
        {"1:0:1:6dca:437:1:c00000:0:0:0:", "6dca:00c00000:0437:0001:", "6dca:00c00000:0437"},
        {"1:0:1:2b:441:1:c00000:0:0:0:", "002b:00c00000:0441:0001:", "002b:00c00000:0441"},
        {"?:?:?:?:?:?:?:?:?:?:", "000?:0000000?:000?:000?:", "000?:0000000?:000?"},
        // Empty fields are skipped, not counted.
        {"1::0:1:6dca:437:1:c00000:0:0:0:", "6dca:00c00000:0437:0001:", "6dca:00c00000:0437"},
        {"1:0:1:6DCA:437:1:C00000", "6DCA:00C00000:0437:0001:", "6DCA:00C00000:0437"},
        // Too few fields, or a field longer than its slot: matches nothing.
        {"1:0:1:6dca:437:1:", nullptr, nullptr},
        {"1:0:1:16dca:437:1:c00000:0:0:0:", nullptr, nullptr},
        {"1:0:1:6dca:437:1:1c0000000:0:0:0:", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        auto longPrefix = BuildServiceKeyPrefix(c.reference, PrefixForm::Long);
        auto shortPrefix = BuildServiceKeyPrefix(c.reference, PrefixForm::Short);
        // Both forms fail together, even when the short one would not need the missing field.
        if (!c.longPrefix) {
            EXPECT_FALSE(longPrefix.has_value());
            EXPECT_FALSE(shortPrefix.has_value());
            continue;
        }
        ASSERT_TRUE(longPrefix && shortPrefix);
        EXPECT_EQ(*longPrefix, c.longPrefix);
        EXPECT_EQ(*shortPrefix, c.shortPrefix);
    }
}

TEST(ServiceKeyPrefixTest, LookupIgnoresCaseAndSearchesFromTheThirdLine)
{
    const std::vector<std::string> keys = {
        "6dca:00c00000:0437:0001:1:0",  // 0
        "002b:00c00000:0441:0002:1:0",  // 1
        "6DCB:00C00000:0437:0001:1:0",  // 2
        "002b:00c00000:0441:0001:1:0",  // 3
        "6dca:00c00000:0437:0001:1:0",  // 4, same key as 0: found first
    };
    struct Case {
        const char* prefix;
        std::optional<size_t> expected;
    };
    // Keys 1 and 3 both start with 002b:00c00000:0441, and a search from index 2 meets 3 first.
    // After the last key it goes on at 0, which is how the prefix ending in 0002 still finds 1.
    const Case cases[] = {
        {"6dca:00c00000:0437:0001:", 4},
        {"6dcb:00c00000:0437:0001:", 2},
        {"002b:00c00000:0441", 3},
        {"002b:00c00000:0441:0002:", 1},
        {"000?:0000000?:000?:000?:", std::nullopt},
        {"ffff:00c00000:0437", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(FindServiceKey(keys, c.prefix), c.expected);
    }
    // With fewer than three keys there is no third line to start from, yet the single key must be
    // found.
    EXPECT_EQ(FindServiceKey({"6dca:00c00000:0437:0001:1:0"}, "6dca"), 0u);
    EXPECT_EQ(FindServiceKey({}, "6dca"), std::nullopt);
}

TEST(ServiceKeyPrefixTest, OnlyTypeOneIsATvService)
{
    EXPECT_TRUE(IsTvServiceKey("6dca:00c00000:0437:0001:1:0"));
    EXPECT_TRUE(IsTvServiceKey("6dca:00c00000:0437:0001:1:"));
    EXPECT_FALSE(IsTvServiceKey("6dd0:00c00000:0437:0001:2:0"));
    // The type has to be closed by a colon, so a bare 1 at the end fails just like 10.
    EXPECT_FALSE(IsTvServiceKey("6dca:00c00000:0437:0001:1"));
    EXPECT_FALSE(IsTvServiceKey("6dca:00c00000:0437:0001:10"));
}

}  // namespace
}  // namespace satlyx::viewer
