/*
 * Picks five fields out of the stream information page by searching for fixed markers, without
 * parsing the HTML. Every field starts as a placeholder and is replaced only when its marker and
 * end text are found, so a partly readable page still gives a usable StreamInfo. ReadStreamInfo
 * fetches and parses; IsWideFormat and StatusTextsFor work on the stored texts alone.
 */
#include "viewer/receiver/stream_info.h"

#include <optional>

#include "viewer/receiver/receiver_text.h"

namespace satlyx::viewer {

namespace {

// The text from `offset` bytes after the first `marker` up to the next `end`, or nullopt when
// either is missing.
std::optional<std::string_view> TextAfter(std::string_view reply, std::string_view marker,
                                          size_t offset, std::string_view end)
{
    // The offset counts from the start of the marker and so includes its length. In "<!--
    // 1:0:1-->" with offset 5, start is 5 and stop is 10, which gives "1:0:1".
    size_t at = reply.find(marker);
    if (at == std::string_view::npos || at + offset > reply.size()) return std::nullopt;
    size_t start = at + offset;
    size_t stop = reply.find(end, start);
    if (stop == std::string_view::npos) return std::nullopt;
    return reply.substr(start, stop - start);
}

std::string Cut(std::string_view text, size_t room)
{
    return std::string(text.substr(0, room));
}

std::string UpperHex(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

void ResetStreamInfo(StreamInfo& info)
{
    info.Reference = kReferencePlaceholder;
    info.Name = kNamePlaceholder;
    info.AudioPid = kPidPlaceholder;
    info.VideoPid = kPidPlaceholder;
    info.VideoFormat = kVideoFormatPlaceholder;
}

StreamInfo ParseStreamInfo(std::string_view reply)
{
    // The page holds no zero bytes; a stray one ends it as it would end a C-string search.
    reply = reply.substr(0, reply.find('\0'));
    StreamInfo info;
    ResetStreamInfo(info);
    if (auto reference = TextAfter(reply, "<!--", 5, "-->")) {
        info.Reference = Cut(*reference, kReferenceRoom);
    }
    // An empty name keeps its placeholder, while the other fields accept an empty value.
    if (auto name = TextAfter(reply, "name:", 14, "</td>"); name && !name->empty()) {
        // Cutting after the conversion makes the limit count converted characters and cannot split
        // a UTF-8 sequence.
        info.Name = Cut(DecodeReceiverText(*name), kNameRoom);
    }
    // The digits end at "h ", so "01ffh " is stored as "01FF".
    if (auto audio = TextAfter(reply, "apid:", 14, "h ")) {
        info.AudioPid = Cut(UpperHex(*audio), kPidRoom);
    }
    if (auto video = TextAfter(reply, "vpid:", 14, "h ")) {
        info.VideoPid = Cut(UpperHex(*video), kPidRoom);
    }
    if (auto format = TextAfter(reply, "vidformat:", 14, "</td>")) {
        info.VideoFormat = Cut(*format, kVideoFormatRoom);
    }
    return info;
}

bool ReadStreamInfo(ReceiverRequestEngine& engine, StreamInfo& info)
{
    // Resetting before the request keeps values of the previous service from surviving a failure.
    ResetStreamInfo(info);
    auto reply = engine.SendReceiverRequest(RequestKind::StreamInfoPage);
    if (!reply) return false;
    // Any reply counts as read, even one without markers, which leaves the placeholders in place.
    info = ParseStreamInfo(reply->Text());
    return true;
}

bool IsWideFormat(const StreamInfo& info)
{
    return info.VideoFormat.find("16:9") != std::string::npos;
}

ServiceStatusTexts StatusTextsFor(const StreamInfo& info)
{
    return {" " + info.Name + " @ " + info.VideoFormat, " VideoPid: 0x" + info.VideoPid,
            " AudioPid: 0x" + info.AudioPid};
}

}  // namespace satlyx::viewer
