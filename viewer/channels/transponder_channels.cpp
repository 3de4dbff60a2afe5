/*
 * Turns the receiver's list of services on the current transponder into a name-sorted list, and
 * turns a pick from it into a switch plan. The raw reply is classified first, and a good body
 * passes through a short-lived cache file. Its lines are then matched by key prefix with the
 * services lists, which supply the name and the full key. Names are sorted while keys and PIDs
 * keep their order of arrival, so an entry's number is what ties a name to its key and PIDs. A
 * plan follows that number and is complete only when both PIDs and the reference are usable.
 */
#include "viewer/channels/transponder_channels.h"

#include <array>
#include <cstdio>

#include "viewer/channels/channel_sorting.h"
#include "viewer/channels/service_key_prefix.h"
#include "viewer/channels/text_lines.h"
#include "viewer/receiver/hex_number.h"

namespace satlyx::viewer {

namespace {

constexpr std::string_view kUnauthorized = "HTTP/1.1 401 Unauthorized";
constexpr std::string_view kNoService = "no DVB service is running";
// Counted from one: field 11 is element 10 of the split line.
constexpr size_t kCachedPidsField = 11;

// The PID after the first `code` in the field, or 0.
uint32_t PidAfter(std::string_view field, std::string_view code)
{
    size_t at = field.find(code);
    if (at == std::string_view::npos) return 0;
    // Reading starts right behind the code, so in ";0000a5" the code ";00" leaves "00a5" to be
    // read as 0xA5.
    auto pid = ReadHexNumber(field.substr(at + code.size()), 4);
    return pid && IsStreamablePid(*pid) ? *pid : 0;
}

// The key's four identifier fields (sid, namespace, tsid, onid), when all are hexadecimal.
std::optional<std::array<uint32_t, 4>> KeyIdentifiers(std::string_view key)
{
    // Widths in the order of the key's fields; the result keeps that order, and
    // ReferenceFromServiceKey picks from it by index.
    constexpr size_t kDigits[] = {4, 8, 4, 4};
    std::array<uint32_t, 4> values{};
    size_t start = 0;
    for (size_t i = 0; i < 4; ++i) {
        size_t end = key.find(':', start);
        // The fourth field needs a colon behind it too, so a key that ends right after its onid is
        // refused.
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view field = key.substr(start, end - start);
        // The check comes first because the next line dereferences the number without testing it.
        if (!IsHexText(field, kDigits[i])) return std::nullopt;
        values[i] = *ReadHexNumber(field);
        start = end + 1;
    }
    return values;
}

// Anything past 319 characters is cut off, which can happen to a long channel name. The arguments
// go through C varargs, so each must fit its conversion and a std::string has to be passed as
// c_str().
std::string Format(const char* format, auto... args)
{
    char text[320];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// A file that exists only for as long as this object does.
class TemporaryCacheFile {
   public:
    TemporaryCacheFile(CacheFolder& cache, std::string_view name) : cache_(cache), name_(name) {}
    ~TemporaryCacheFile() { cache_.Remove(name_); }
    // A copy would remove the file a second time, possibly while the other object still counts on
    // it.
    TemporaryCacheFile(const TemporaryCacheFile&) = delete;
    TemporaryCacheFile& operator=(const TemporaryCacheFile&) = delete;

   private:
    CacheFolder& cache_;
    // A view, not a copy: the name, like the cache folder, must outlive this object.
    std::string_view name_;
};

}  // namespace

// The two known refusals are searched for in the whole reply, headers and body, before the body is
// asked for. Tested later, they could end up as Unusable and lose their own message.
TransponderReply ClassifyTransponderReply(const std::optional<std::string>& reply)
{
    if (!reply) return {TransponderDownload::NoReply, {}};
    if (reply->find(kUnauthorized) != std::string::npos) return {TransponderDownload::Unauthorized, {}};
    if (reply->find(kNoService) != std::string::npos) return {TransponderDownload::NoService, {}};
    auto body = CompleteReplyBody(*reply);
    if (!body) return {TransponderDownload::Unusable, {}};
    return {TransponderDownload::Ok, std::string(*body)};
}

CachedPids ReadCachedPids(std::string_view field)
{
    CachedPids pids;
    pids.video = PidAfter(field, ";00");
    pids.audio = PidAfter(field, ";01");
    // The fallback also applies when ";01" is there but its PID is out of range, since PidAfter
    // gives 0 for both.
    if (pids.audio == 0) pids.audio = PidAfter(field, ";04");
    return pids;
}

// Pads to four upper-case digits: 0xA5 becomes "00A5".
std::string PidText(uint32_t pid)
{
    return Format("%.4X", pid);
}

TransponderLists BuildTransponderLists(std::string_view transponderBody, const ChannelLists& services,
                                       std::string_view streamReference)
{
    TransponderLists lists;
    std::vector<ListEntry> names;
    for (std::string_view line : SplitLines(transponderBody)) {
        auto prefix = BuildServiceKeyPrefix(line, PrefixForm::Short);
        if (!prefix) continue;
        auto found = FindServiceKey(services.serviceKeys, *prefix);
        if (!found) continue;
        const std::string& key = services.serviceKeys[*found];
        // Keys whose identifiers can't be read are dropped here, so every key in the lists can
        // later be turned into a reference.
        if (!IsTvServiceKey(key) || !KeyIdentifiers(key)) continue;
        const ListEntry* channel = nullptr;
        // Entries are compared with the low 16 bits of the key's position: position 70000 looks
        // for item 4464. The loop doesn't stop at a hit, so the last matching entry gives the
        // name.
        for (const ListEntry& entry : services.channels)
            if (ListItem(entry.number) == *found % 65536) channel = &entry;
        if (!channel) continue;
        std::vector<std::string_view> fields = ReferenceFields(line);
        // A line with fewer than 11 fields still gets its entry, with both PIDs 0;
        // PlanTransponderSwitch then answers PidsUnknown for it.
        CachedPids pids = fields.size() >= kCachedPidsField
                              ? ReadCachedPids(fields[kCachedPidsField - 1])
                              : CachedPids{};
        // Taken before the pushes, so it is the index this service gets in all three hidden lists.
        // A push to one of them alone would shift the PIDs of every later service.
        auto position = static_cast<uint32_t>(lists.keys.size());
        lists.keys.push_back(key);
        lists.videoPids.push_back(pids.video);
        lists.audioPids.push_back(pids.audio);
        names.push_back({channel->text, position});
    }
    // Sorting moves the names alone; their numbers still lead to the right key and PIDs.
    lists.names = SortedByName(std::move(names));
    // With no entries, `selected` stays -1.
    if (lists.names.empty()) return lists;
    lists.selected = 0;
    auto current = BuildServiceKeyPrefix(streamReference, PrefixForm::Long);
    auto at = current ? FindServiceKey(lists.keys, *current) : std::nullopt;
    if (!at) return lists;
    // `at` is a position among the keys, but the selection counts sorted names. If key 2 sorted to
    // the top, `selected` becomes 0.
    for (size_t i = 0; i < lists.names.size(); ++i)
        if (lists.names[i].number == *at) lists.selected = static_cast<int>(i);
    return lists;
}

TransponderLoad LoadTransponderLists(const FetchReceiverFile& fetchFile,
                                     const std::function<std::optional<std::string>()>& fetchTransponder,
                                     CacheFolder& cache, std::string_view streamReference)
{
    TransponderLoad load;
    ChannelListsLoad services = LoadServiceLists(fetchFile, cache);
    // Copied before the test, so the caller gets the messages of a failed load as well.
    load.messages = services.messages;
    if (!services.usable) return load;

    TransponderReply reply = ClassifyTransponderReply(fetchTransponder());
    if (reply.result == TransponderDownload::Unauthorized)
        load.messages.push_back({kMessageWrongCredentials, MessageIcon::Warning});
    if (reply.result == TransponderDownload::NoService)
        load.messages.push_back({kMessageNoTransponderChannels, MessageIcon::Warning});
    // NoReply and Unusable end here without a message of their own; the caller just sees `usable`
    // false.
    if (reply.result != TransponderDownload::Ok) return load;

    // Created before the write, so that its destructor also clears up after a write that fails
    // halfway.
    TemporaryCacheFile temporary(cache, kTransponderCacheName);
    if (!cache.Write(kTransponderCacheName, reply.body)) return load;
    std::optional<std::string> body = cache.Read(kTransponderCacheName);
    if (!body) return load;
    load.lists = BuildTransponderLists(*body, services.lists, streamReference);
    // Set even when no service matched: empty lists count as a successful load.
    load.usable = true;
    return load;
}

std::optional<std::string> ReferenceFromServiceKey(std::string_view key)
{
    auto ids = KeyIdentifiers(key);
    if (!ids) return std::nullopt;
    // The key has the namespace second, the reference has it last, hence the index order 0, 2, 3,
    // 1. Leading zeros go: "0001:00c00000:0437:0001:" gives "1:0:1:1:437:1:c00000:0:0:0:".
    return Format("1:0:1:%x:%x:%x:%x:0:0:0:", (*ids)[0], (*ids)[2], (*ids)[3], (*ids)[1]);
}

TransponderSwitchPlan PlanTransponderSwitch(const TransponderLists& lists, int position,
                                            const ChannelHistory& history)
{
    TransponderSwitchPlan plan;
    // A position outside the names leaves the plan at its defaults: NoSelection and position -1.
    if (position < 0 || static_cast<size_t>(position) >= lists.names.size()) return plan;
    plan.position = position;
    // Decided before the PIDs are looked at, so an active entry without PIDs is still reported as
    // already active.
    if (position == history.Current(ChannelMode::WholeList)) {
        plan.check = TransponderSwitchCheck::AlreadyActive;
        return plan;
    }
    const ListEntry& entry = lists.names[static_cast<size_t>(position)];
    const size_t k = entry.number;
    // Testing the keys alone is enough because the PID lists have the same length.
    if (k >= lists.keys.size()) return plan;
    plan.videoPid = lists.videoPids[k];
    plan.audioPid = lists.audioPids[k];
    auto reference = ReferenceFromServiceKey(lists.keys[k]);
    // One missing PID is enough to refuse. The plan then carries the PIDs found, but no reference,
    // name or status texts.
    if (!IsStreamablePid(plan.videoPid) || !IsStreamablePid(plan.audioPid) || !reference) {
        plan.check = TransponderSwitchCheck::PidsUnknown;
        return plan;
    }
    plan.check = TransponderSwitchCheck::Ok;
    plan.reference = *reference;
    plan.name = entry.text;
    plan.serviceText = Format(" %s @ ???x??? (?:?)", entry.text.c_str());
    plan.videoText = Format(" VideoPid: 0x%.4X", plan.videoPid);
    plan.audioText = Format(" AudioPid: 0x%.4X", plan.audioPid);
    return plan;
}

}  // namespace satlyx::viewer
