// The programme guide's replies and the receiver's timer file are outside input: the overview and
// details parsers, the reply checks of the timer update and the overlap reader must take any bytes
// without crashing or reading out of bounds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/guide/epg_overview.h"
#include "viewer/guide/event_details.h"
#include "viewer/guide/now_next.h"
#include "viewer/guide/timer_file.h"
#include "viewer/guide/timer_update.h"
#include "viewer/receiver/receiver_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace satlyx::viewer;
    std::string_view input(reinterpret_cast<const char*>(data), size);

    auto overview = ParseEpgOverview(input);
    for (const auto& entry : overview.entries) {
        if (entry.title.size() > kGuideTitleRoom || entry.eventId.size() != 4) __builtin_trap();
    }
    (void)TitleColumnWidthFor(overview.entries.size());

    SelectedEvent selected;
    auto shown = ShowEventDetails(DecodeReceiverText(input), SystemLocalTime(), selected);
    if (shown.title.size() > kEventTextRoom || shown.description.size() > kDescriptionRoom) {
        __builtin_trap();
    }

    NowNext nowNext = ParseNowNext(DecodeReceiverText(input), SystemLocalTime());
    if (nowNext.now.title.size() > kNowNextTitleRoom || nowNext.next.title.size() > kNowNextTitleRoom) {
        __builtin_trap();
    }

    (void)ReplyStatus(input);
    (void)CompleteBodyOf(input);
    int64_t begin = size > 8 ? static_cast<int64_t>(data[0]) << (data[1] % 56) : 0;
    (void)TimerOverlapsFile(input, begin, begin + 3600);
    return 0;
}
