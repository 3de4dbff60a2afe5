// The channel lists from receiver files: arbitrary bytes cut at zero bytes into a reply, a
// services file, a stream reference, a bouquet index and bouquet files, then parsed, loaded
// through the cache and walked through the dialog's selection changes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/channels/bouquet_files.h"
#include "viewer/channels/channel_dialog_model.h"
#include "viewer/channels/channel_list_loading.h"
#include "viewer/channels/list_downloads.h"
#include "viewer/channels/services_file.h"
#include "viewer/channels/audio_menu.h"
#include "viewer/channels/sub_services.h"
#include "viewer/channels/transponder_channels.h"

namespace {

using namespace satlyx::viewer;

// Keeps the cached files in memory, so a run touches no disk and starts from an empty cache.
class FuzzCache : public CacheFolder {
   public:
    bool Exists(std::string_view name) const override { return Find(name) != nullptr; }
    std::optional<std::string> Read(std::string_view name) const override
    {
        const auto* file = Find(name);
        if (!file) return std::nullopt;
        return file->second;
    }
    bool Write(std::string_view name, std::string_view bytes) override
    {
        // Find returns the first match, so an older entry left in place would hide the new bytes.
        Remove(name);
        files.emplace_back(std::string(name), std::string(bytes));
        return true;
    }
    void Remove(std::string_view name) override
    {
        std::erase_if(files, [&](const auto& file) { return file.first == name; });
    }

    std::vector<std::pair<std::string, std::string>> files;

   private:
    // The pointer is good only until files changes; Read therefore hands out a copy.
    const std::pair<std::string, std::string>* Find(std::string_view name) const
    {
        for (const auto& file : files)
            if (file.first == name) return &file;
        return nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The <= lets a zero byte at the end, or an empty input, still yield an empty part. Twelve
    // parts are enough because the highest index used below is 4 + 7 = 11; anything after them is
    // ignored here.
    while (start <= input.size() && parts.size() < 12) {
        size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        parts.push_back(input.substr(start, end - start));
        // When no zero byte is left, end is the input size, so start moves past it and the loop
        // ends.
        start = end + 1;
    }
    // Short inputs have fewer parts; the missing ones read as empty.
    auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string_view(); };

    (void)CompleteReplyBody(input);
    (void)SwitchAccepted(std::string(part(0)));

    // Parts 1.. as the receiver's files: services, index, then the bouquet files it names.
    FetchReceiverFile fetch = [&](std::string_view path) -> std::optional<std::string> {
        std::string body;
        if (path == kServicesPath) body = part(1);
        else if (path == kBouquetIndexPath) body = part(3);
        else body = part(4 + path.size() % 8);
        // The fixed header lets the bytes arrive as the body of a successful reply, instead of
        // most inputs failing at the status line.
        return "HTTP/1.1 200 OK\r\n\r\n" + body;
    };
    FuzzCache cache;
    ChannelListsLoad load = LoadChannelDialogLists(fetch, cache);
    // The second load runs against whatever the first one left in the cache, and its result is the
    // one used from here on.
    load = LoadChannelDialogLists(fetch, cache);
    for (const std::string& name : BouquetFileNames(part(3))) {
        // A trap makes the fuzzer report the input as a crash; here it does so for a name that the
        // parser returns but the name check refuses.
        if (!IsPlainBouquetFileName(name)) __builtin_trap();
    }

    // The audio page, the EIT's linkage descriptors and the transponder list.
    for (const AudioTrack& track : ParseAudioTracks(input)) {
        // Names must fit the room set aside for them, and pids must lie between 1 and 0x1FFF, the
        // largest 13-bit value.
        if (track.name.size() > kAudioNameRoom || track.pid < 1 || track.pid > 0x1FFF) __builtin_trap();
    }
    AudioMenu audio;
    audio.ShowTracks(ParseAudioTracks(input), part(2));
    auto subServices = ParseSubServices(input, part(2));
    if (subServices.size() > static_cast<size_t>(kMaxSubServices)) __builtin_trap();
    SubServiceMenu subMenu;
    subMenu.ShowEntries(subServices, std::string(part(5)));
    TransponderReply transponder = ClassifyTransponderReply(std::string(input));
    // If the input is not accepted as a reply, part 5 stands in for the body, so the list building
    // is exercised either way.
    TransponderLists transponderLists = BuildTransponderLists(
        transponder.result == TransponderDownload::Ok ? std::string_view(transponder.body) : part(5),
        load.lists, part(2));
    // These lists run in parallel, with one position standing for the same entry in each, so their
    // sizes must agree.
    if (transponderLists.keys.size() != transponderLists.videoPids.size() ||
        transponderLists.keys.size() != transponderLists.audioPids.size() ||
        transponderLists.keys.size() != transponderLists.names.size()) {
        __builtin_trap();
    }
    ChannelHistory transponderHistory;
    // Starts at -1 and ends at the size, so one position outside the list is tried at either end.
    for (int position = -1; position <= static_cast<int>(transponderLists.names.size()); ++position)
        (void)PlanTransponderSwitch(transponderLists, position, transponderHistory);

    ChannelDialogModel model(load.lists);
    ChannelHistory history;
    model.SelectCurrentService(part(2), history);
    std::string_view steps = part(0);
    // Each step takes two bytes, the action and then the position; an odd byte at the end is
    // ignored.
    for (size_t i = 0; i + 1 < steps.size(); i += 2) {
        // Gives -1 to 6, so 0x08 means -1 and 0x0F means 6. The cast keeps bytes from 0x80 up from
        // giving a negative remainder where char is signed.
        int position = static_cast<unsigned char>(steps[i + 1]) % 8 - 1;
        // The action byte carries the mode as well: 0x06 and 0x10 both select case 6, the first
        // with the whole list, the second with the bouquets.
        ChannelMode mode = (steps[i] & 0x10) ? ChannelMode::Bouquets : ChannelMode::WholeList;
        switch (static_cast<unsigned char>(steps[i]) % 10) {
            case 0: model.SelectProvider(position); break;
            case 1: model.SelectProviderChannel(position); break;
            case 2: model.SelectChannel(position); break;
            case 3: model.SelectBouquet(position); break;
            case 4: model.SelectBouquetOrder(position); break;
            case 5: model.SelectBouquetChannel(position); break;
            case 6: {
                SwitchPlan plan = model.PlanSwitch(mode, history);
                // Only plans that pass the check enter the history, which later SelectPrevious and
                // PlanSwitch steps work with.
                if (plan.check == SwitchCheck::Ok) history.RecordSwitch(mode, plan.position);
                break;
            }
            case 7: model.SelectPrevious(mode, history); break;
            // Shifts the range to 1 to 8 for this call.
            case 8: (void)model.PlanFavourite(mode, position + 2); break;
            default: model.SelectInMode(mode, position); break;
        }
    }
    return 0;
}
