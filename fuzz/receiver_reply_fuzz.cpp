// Receiver replies and telnet bytes are outside input: every parser of the capture filter's
// receiver access must take any bytes without crashing or reading out of bounds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "capture/receiver/reply_parsers.h"
#include "capture/receiver/reply_text.h"
#include "capture/receiver/telnet_negotiation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace satlyx::capture;
    std::string_view reply = ReplyText(std::string_view(reinterpret_cast<const char*>(data), size));
    auto body = ReplyBody(reply);
    ParsePids(body);
    ParseStreamInfo(body);
    ParseCurrentChannel(body);
    ChooseCurrentEvent(body, size > 0 ? data[0] * 100000u : 0);
    ParseEventDetails(body);
    ParseModeStatus(body);
    ChannelTable table;
    ParseChannelList(body, table);
    for (int64_t i = 0; i <= table.LastIndex(); ++i) {
        (void)table.Name(static_cast<size_t>(i)).size();
    }

    TelnetNegotiation negotiation;
    size_t answered = 0;
    negotiation.Feed(std::span<const uint8_t>(data, size),
                     [&](std::span<const uint8_t> answer) { answered += answer.size(); });
    return 0;
}
