/*
 * Checks the model behind the channel dialog: what it selects, which service key it plans to send
 * and when it declines. The tests build the same small ChannelLists from file texts, hand it to a
 * ChannelDialogModel, call its Select methods and read the outcome from its lists and selection.
 * PlanSwitch and PlanFavourite only describe an action; the caller sends the key and reports
 * accepted switches to a ChannelHistory. That history is a separate object with a current and a
 * previous position per mode, and SelectCurrentService fills in the current ones on opening.
 */
#include "viewer/channels/channel_dialog_model.h"
#include "viewer/receiver/reply_status.h"

#include <gtest/gtest.h>

#include "viewer/channels/bouquet_files.h"
#include "viewer/channels/services_file.h"

namespace satlyx::viewer {
namespace {

// Services-file order: Zeta (A), alpha (B), Beta (A), Ähre (B); radio left out.
ChannelLists Lists()
{
    ChannelLists lists;
    // Key indexes count TV entries only. The radio entry, with type 2 in its key, gets none, so
    // Zeta is 0, alpha 1, Beta 2 and Ähre 3. Beta's provider differs from Zeta's only in case and
    // must not become a third one.
    const std::string services =
        "services\n"
        "0001:00c00000:0001:0001:1:0\nZeta\np:Anbieter A\n"
        "0002:00c00000:0001:0001:1:0\nalpha\np:Anbieter B\n"
        "0003:00c00000:0001:0001:2:0\nRadio\np:Anbieter A\n"
        "0004:00c00000:0001:0001:1:0\nBeta\np:anbieter a\n"
        "0005:00c00000:0001:0001:1:0\n\xc3\x84hre\np:Anbieter B\n"
        "end\n";
    EXPECT_EQ(ParseServicesFile(services, lists), ServicesFileResult::Complete);
    // The bouquet lines hold only references, so the names shown for them have to come from the
    // services parsed above. Fields four, seven, five and six form the key: 1:0:1:5:1:1:c00000
    // stands for 0005:00c00000:0001:0001, which is Ähre.
    EXPECT_TRUE(ParseBouquetFile(
        "#NAME Eins\r\n#SERVICE: 1:0:1:5:1:1:c00000:0:0:0:\r\n#SERVICE: 1:0:1:1:1:1:c00000:0:0:0:\r\n",
        lists));
    // Zeta is in both bouquets and so gets two entries: 0x00001 for position 1 of Eins and 0x10002
    // for position 2 of Zwei. The upper 16 bits hold the bouquet, the lower 16 the position in it.
    EXPECT_TRUE(ParseBouquetFile(
        "#NAME Zwei\r\n#SERVICE: 1:0:1:4:1:1:c00000:0:0:0:\r\n#SERVICE: 1:0:1:2:1:1:c00000:0:0:0:\r\n"
        "#SERVICE: 1:0:1:1:1:1:c00000:0:0:0:\r\n",
        lists));
    return lists;
}

// Drops the numbers but keeps the order, so a comparison with the result checks the sorting too.
std::vector<std::string> Texts(const std::vector<ListEntry>& entries)
{
    std::vector<std::string> texts;
    for (const ListEntry& e : entries) texts.push_back(e.text);
    return texts;
}

TEST(ChannelDialogModelTest, ListsAreSortedByNameWithUmlautsBesideTheirLetter)
{
    ChannelDialogModel model(Lists());
    const ChannelDialogLists& lists = model.Lists();
    EXPECT_EQ(Texts(lists.providers), (std::vector<std::string>{"Anbieter A", "Anbieter B"}));
    // Names are converted from UTF-8 to one byte per letter, so c3 84 has become c4. Comparing
    // plain bytes would put Zeta before alpha and Ähre last; the expected order needs case and
    // umlauts folded.
    EXPECT_EQ(Texts(lists.channels), (std::vector<std::string>{"\xc4hre", "alpha", "Beta", "Zeta"}));
    EXPECT_EQ(Texts(lists.bouquetChannels),
              (std::vector<std::string>{"\xc4hre", "alpha", "Beta", "Zeta", "Zeta"}));
    EXPECT_EQ(lists.bouquets, (std::vector<std::string>{"Eins", "Zwei"}));
}

TEST(ChannelDialogModelTest, SelectionChangesKeepEachModeConsistent)
{
    ChannelDialogModel model(Lists());
    // Both references stay bound to the model's own data, so they show the state after the later
    // Select calls without being fetched again.
    const auto& lists = model.Lists();
    const auto& selected = model.Selection();

    model.SelectChannel(2);  // Beta: provider A, service 2
    EXPECT_EQ(selected.serviceKey, 2);
    EXPECT_EQ(lists.serviceKeys[2], "0004:00c00000:0001:0001:1:0");
    // The channel's number carries both values: Beta has 0x00002, provider 0 in the upper 16 bits
    // and key index 2 in the lower. That is enough to set the provider mode along with the whole
    // list.
    EXPECT_EQ(selected.provider, 0);
    EXPECT_EQ(Texts(lists.providerChannels), (std::vector<std::string>{"Beta", "Zeta"}));
    EXPECT_EQ(selected.providerChannel, 0);

    model.SelectProvider(1);  // B: alpha first
    // A provider's channels are sorted by name, so Ähre leads although alpha comes first in the
    // services file. Choosing a provider selects position 0 of its list and carries that over to
    // the whole list and the key.
    EXPECT_EQ(Texts(lists.providerChannels), (std::vector<std::string>{"\xc4hre", "alpha"}));
    EXPECT_EQ(selected.providerChannel, 0);
    EXPECT_EQ(lists.channels[selected.channel].text, "\xc4hre");
    EXPECT_EQ(lists.serviceKeys[selected.serviceKey], "0005:00c00000:0001:0001:1:0");

    model.SelectProviderChannel(1);
    EXPECT_EQ(lists.channels[selected.channel].text, "alpha");
    EXPECT_EQ(lists.serviceKeys[selected.serviceKey], "0002:00c00000:0001:0001:1:0");

    model.SelectBouquet(1);  // Zwei in bouquet order: Beta, alpha, Zeta
    // Unlike the sorted lists, bouquetOrder keeps the order of the file, so its positions match
    // the lower half of the entry numbers.
    EXPECT_EQ(Texts(lists.bouquetOrder), (std::vector<std::string>{"Beta", "alpha", "Zeta"}));
    EXPECT_EQ(selected.bouquetOrder, 0);
    EXPECT_EQ(lists.bouquetChannels[selected.bouquetChannel].text, "Beta");
    EXPECT_EQ(lists.bouquetKeys[selected.bouquetKey].text, "0004:00c00000:0001:0001:1:0");

    model.SelectBouquetOrder(2);
    // The text would prove nothing here, since both Zeta entries read alike. Only 0x10002 shows
    // that the one at position 2 of bouquet 1 was chosen.
    EXPECT_EQ(lists.bouquetChannels[selected.bouquetChannel].number, 0x10002u);
    EXPECT_EQ(lists.bouquetKeys[selected.bouquetKey].text, "0001:00c00000:0001:0001:1:0");

    model.SelectBouquetChannel(0);  // Ähre of bouquet Eins, position 0
    // The chosen entry's number 0x00000 leads back to bouquet 0, so bouquetOrder is refilled from
    // Eins in place of Zwei.
    EXPECT_EQ(selected.bouquet, 0);
    EXPECT_EQ(Texts(lists.bouquetOrder), (std::vector<std::string>{"\xc4hre", "Zeta"}));
    EXPECT_EQ(selected.bouquetOrder, 0);
    EXPECT_EQ(lists.bouquetKeys[selected.bouquetKey].text, "0005:00c00000:0001:0001:1:0");

    // Out-of-range positions change nothing.
    ChannelDialogSelection before = selected;
    // There are four channels and two providers, so 9, -1 and 5 all miss. The saved selection has
    // to be a copy, because the reference would follow any change.
    model.SelectChannel(9);
    model.SelectBouquetChannel(-1);
    model.SelectProvider(5);
    EXPECT_EQ(selected.channel, before.channel);
    EXPECT_EQ(selected.bouquetChannel, before.bouquetChannel);
    EXPECT_EQ(selected.provider, before.provider);
}

TEST(ChannelDialogModelTest, OpeningSelectsTheCurrentServiceOrTheFirst)
{
    struct Case {
        const char* reference;
        const char* channel;
        const char* bouquetChannel;
        uint32_t bouquetNumber;
    };
    // The bouquet keys run Ähre, Zeta, Beta, alpha, Zeta. A search from index 2 meets Zeta at
    // index 4, number 0x10002, before it could wrap round to index 1. Letter case in the reference
    // does not matter, and a reference without a match selects position 0 of the sorted lists.
    const Case cases[] = {
        {"1:0:1:4:1:1:c00000:0:0:0:", "Beta", "Beta", 0x10000},
        {"1:0:1:1:1:1:c00000:0:0:0:", "Zeta", "Zeta", 0x10002},  // search starts at the third key
        {"1:0:1:5:1:1:C00000:0:0:0:", "\xc4hre", "\xc4hre", 0x00000},
        {"?:?:?:?:?:?:?:?:?:?:", "\xc4hre", "\xc4hre", 0x00000},
        {"1:0:1:1:1:2:c00000:0:0:0:", "\xc4hre", "\xc4hre", 0x00000},  // other onid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        ChannelDialogModel model(Lists());
        ChannelHistory history;
        model.SelectCurrentService(c.reference, history);
        const auto& lists = model.Lists();
        const auto& selected = model.Selection();
        EXPECT_EQ(lists.channels[selected.channel].text, c.channel);
        EXPECT_EQ(lists.bouquetChannels[selected.bouquetChannel].text, c.bouquetChannel);
        EXPECT_EQ(lists.bouquetChannels[selected.bouquetChannel].number, c.bouquetNumber);
        // Opening records the position it selected as the current one in both modes, which is what
        // a later PlanSwitch compares with.
        EXPECT_EQ(history.Current(ChannelMode::WholeList), selected.channel);
        EXPECT_EQ(history.Current(ChannelMode::Bouquets), selected.bouquetChannel);
    }
}

// What the dialog does around a switch: plan, send, record only what the receiver accepted.
SwitchCheck Switch(ChannelDialogModel& model, ChannelHistory& history, ChannelMode mode,
                   bool accepted, std::vector<std::string>& sent)
{
    // The check that comes back is the plan's verdict, not the receiver's: a refused switch still
    // returns Ok, and only the history shows that it did not count.
    SwitchPlan plan = model.PlanSwitch(mode, history);
    if (plan.check != SwitchCheck::Ok) return plan.check;
    sent.push_back(plan.key);
    if (accepted) history.RecordSwitch(mode, plan.position);
    return plan.check;
}

TEST(ChannelDialogModelTest, PreviousChannelTogglesPerModeAndIgnoresRefusedSwitches)
{
    ChannelDialogModel model(Lists());
    ChannelHistory history;
    std::vector<std::string> sent;
    model.SelectCurrentService("1:0:1:1:1:1:c00000:0:0:0:", history);  // A = Zeta (3)

    // Opening made Zeta both selected and current, so no key goes out and sent stays empty.
    EXPECT_EQ(Switch(model, history, ChannelMode::WholeList, true, sent),
              SwitchCheck::AlreadyActive);
    EXPECT_EQ(model.SelectPrevious(ChannelMode::WholeList, history), PreviousCheck::NoSwitchYet);

    model.SelectChannel(2);  // B = Beta
    EXPECT_EQ(Switch(model, history, ChannelMode::WholeList, true, sent), SwitchCheck::Ok);
    // SelectPrevious only moves the selection to 3. The history turns round when the next Switch
    // records it, with 2 as the new previous position.
    EXPECT_EQ(model.SelectPrevious(ChannelMode::WholeList, history), PreviousCheck::Ok);
    EXPECT_EQ(model.Selection().channel, 3);
    EXPECT_EQ(Switch(model, history, ChannelMode::WholeList, true, sent), SwitchCheck::Ok);
    EXPECT_EQ(model.SelectPrevious(ChannelMode::WholeList, history), PreviousCheck::Ok);
    EXPECT_EQ(model.Selection().channel, 2);
    EXPECT_EQ(Switch(model, history, ChannelMode::WholeList, true, sent), SwitchCheck::Ok);
    EXPECT_EQ(sent, (std::vector<std::string>{"0004:00c00000:0001:0001:1:0",
                                              "0001:00c00000:0001:0001:1:0",
                                              "0004:00c00000:0001:0001:1:0"}));

    // The bouquet mode has had no switch yet.
    EXPECT_EQ(model.SelectPrevious(ChannelMode::Bouquets, history), PreviousCheck::NoSwitchYet);

    // A refused switch to alpha leaves Beta current and Zeta previous.
    model.SelectChannel(1);
    EXPECT_EQ(Switch(model, history, ChannelMode::WholeList, false, sent), SwitchCheck::Ok);
    EXPECT_EQ(history.Current(ChannelMode::WholeList), 2);
    EXPECT_EQ(model.SelectPrevious(ChannelMode::WholeList, history), PreviousCheck::Ok);
    EXPECT_EQ(model.Selection().channel, 3);

    // A history whose positions are equal, or beyond this opening's lists.
    ChannelHistory same;
    // RecordSwitch turns the old current position into the previous one. Both are 1 afterwards, so
    // going back would change nothing.
    same.RecordCurrent(ChannelMode::Bouquets, 1);
    same.RecordSwitch(ChannelMode::Bouquets, 1);
    EXPECT_EQ(model.SelectPrevious(ChannelMode::Bouquets, same), PreviousCheck::AlreadyActive);
    ChannelHistory stale;
    // Here 40 becomes the previous position. The bouquet list has five entries, so it cannot be
    // selected and is treated as if there had been no switch.
    stale.RecordCurrent(ChannelMode::Bouquets, 40);
    stale.RecordSwitch(ChannelMode::Bouquets, 1);
    EXPECT_EQ(model.SelectPrevious(ChannelMode::Bouquets, stale), PreviousCheck::NoSwitchYet);
}

// A switch and the timer upload count as accepted by one rule: any 2xx status.
TEST(ChannelDialogModelTest, Any2xxReplyCountsAsAccepted)
{
    // The rows sit on the borders: 200 and 299 pass, 199 and 300 do not. 2000 must not pass by its
    // first three digits, the reason phrase may be missing, and a status line of another protocol
    // version than HTTP/1.x is turned down.
    struct Case {
        std::optional<std::string> reply;
        bool accepted;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\nok", true},
        {"HTTP/1.0 200\r\n\r\n", true},
        {"HTTP/1.1 204 No Content\r\n\r\n", true},
        {"HTTP/1.1 202 Accepted\r\n\r\n", true},
        {"HTTP/1.1 299 x\r\n\r\n", true},
        {"HTTP/1.1 199 x\r\n\r\n", false},
        {"HTTP/1.1 300 Multiple Choices\r\n\r\n", false},
        {"HTTP/1.1 404 Not Found\r\n\r\nservice not found", false},
        {"HTTP/1.1 401 Unauthorized\r\n\r\n", false},
        {"HTTP/1.1 2000 x\r\n\r\n", false},
        {"HTTP/2 200 OK\r\n\r\n", false},
        {"200 OK", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The row without a reply has no string to show, so the failure message needs a
        // substitute.
        const std::string shown = c.reply.value_or("(no reply)");
        // Both functions get the same reply, so changing the rule in one of them alone makes a row
        // fail.
        EXPECT_EQ(SwitchAccepted(c.reply), c.accepted) << shown;
        EXPECT_EQ(IsSuccessReply(c.reply), c.accepted) << shown;
    }
}

TEST(ChannelDialogModelTest, FavouritesTakeTheSelectedKeyAndGroupName)
{
    ChannelDialogModel model(Lists());
    ChannelHistory history;
    model.SelectCurrentService("1:0:1:4:1:1:c00000:0:0:0:", history);

    auto whole = model.PlanFavourite(ChannelMode::WholeList, 5);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->key, "0004:00c00000:0001:0001:1:0");
    EXPECT_EQ(whole->name, "Beta");
    // The slot is padded to two digits in the menu text but not in the label. Menu ids are 4015
    // plus the slot: 4020 for 5, 4027 for 12.
    EXPECT_EQ(whole->menuText, "F05: Beta");
    EXPECT_EQ(whole->menuId, 4020);
    EXPECT_EQ(whole->label, "F5");

    // SelectCurrentService has left bouquet Zwei open at Beta, so position 1 of its order is
    // alpha.
    model.SelectBouquetOrder(1);
    auto bouquet = model.PlanFavourite(ChannelMode::Bouquets, 12);
    ASSERT_TRUE(bouquet.has_value());
    EXPECT_EQ(bouquet->key, "0002:00c00000:0001:0001:1:0");
    EXPECT_EQ(bouquet->name, "alpha");
    EXPECT_EQ(bouquet->menuText, "F12: alpha");
    EXPECT_EQ(bouquet->menuId, 4027);

    // Nothing selected (empty lists), or a key line longer than its field: nothing stored.
    ChannelDialogModel empty(ChannelLists{});
    // Without entries even the fallback to the first position has no target, so both plans must
    // decline instead of reading a key.
    empty.SelectCurrentService("1:0:1:4:1:1:c00000:0:0:0:", history);
    EXPECT_FALSE(empty.PlanFavourite(ChannelMode::WholeList, 1).has_value());
    EXPECT_EQ(empty.PlanSwitch(ChannelMode::WholeList, history).check, SwitchCheck::NoSelection);

    ChannelLists longKey;
    // 28 characters and 40 zeros make 68, against 27 in the other keys. The type field is still 1,
    // so the parser keeps the entry and the length only matters once a plan is made.
    std::string key = "0001:00c00000:0001:0001:1:0:" + std::string(40, '0');
    ASSERT_EQ(ParseServicesFile("services\n" + key + "\nLang\np:P\nend\n", longKey),
              ServicesFileResult::Complete);
    ChannelDialogModel tooLong(longKey);
    // A new history has no current position, so AlreadyActive cannot hide the length check.
    ChannelHistory fresh;
    tooLong.SelectChannel(0);
    EXPECT_FALSE(tooLong.PlanFavourite(ChannelMode::WholeList, 1).has_value());
    EXPECT_EQ(tooLong.PlanSwitch(ChannelMode::WholeList, fresh).check, SwitchCheck::KeyTooLong);
}

}  // namespace
}  // namespace satlyx::viewer
