/*
 * Builds the text of one control API request from a request kind, a host and an optional argument.
 * BuildControlRequest checks the host, lets ControlRequestLine put the first line together from a
 * fixed table, and appends a header block that varies only in the host. The two parts are each
 * held under 1024 bytes, and a request that breaks a limit is dropped whole, not shortened. No
 * state is kept between calls.
 */
#include "capture/receiver/control_requests.h"

#include <array>

namespace satlyx::capture {
namespace {

constexpr size_t kLineBuffer = 1024;

struct RequestTemplate {
    ControlRequest kind;
    std::string_view start;  // the line up to its argument, or up to the version when it has none
};

// Starts with a space because the table entries stop right where the argument or the version
// follows.
constexpr std::string_view kVersion = " HTTP/1.0\r\n";

// Searched by kind, so the order of entries does not matter. A kind without an entry would produce
// a line holding just its argument, if any, and the version.
constexpr std::array<RequestTemplate, 15> kRequests{{
    {ControlRequest::Zap, "GET /control/zapto?"},
    {ControlRequest::CurrentChannel, "GET /control/zapto"},
    {ControlRequest::Pids, "GET /control/zapto?getpids"},
    {ControlRequest::StartPlayback, "GET /control/zapto?startplayback"},
    {ControlRequest::StopSectionsDaemon, "GET /control/zapto?stopsectionsd"},
    {ControlRequest::StopPlayback, "GET /control/zapto?stopplayback"},
    {ControlRequest::StreamInfo, "GET /control/info?streaminfo"},
    {ControlRequest::ChannelList, "GET /control/channellist"},
    {ControlRequest::CurrentEvent, "GET /control/epg?"},
    {ControlRequest::EventDetails, "GET /control/epg?eventid="},
    {ControlRequest::ModeTv, "GET /control/setmode?tv"},
    {ControlRequest::ControlPanelTv, "GET /cgi-bin/controlpanel.cgi?tvmode"},
    {ControlRequest::ModeRadio, "GET /control/setmode?radio"},
    {ControlRequest::ControlPanelRadio, "GET /cgi-bin/controlpanel.cgi?radiomode"},
    {ControlRequest::ModeStatus, "GET /control/setmode?status"},
}};

bool IsUnsafeByte(unsigned char c)
{
    return c <= 0x20 || c == 0x7F;
}

// Escapes the high half of the byte first, so a space (0x20) becomes "%20". A '%' passes
// unchanged, so text that is already escaped is not escaped twice.
std::string PercentEncodeUnsafe(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // Where char is signed, a byte from 0x80 up would otherwise be negative and index kHex out
        // of range.
        auto c = static_cast<unsigned char>(ch);
        if (IsUnsafeByte(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> ControlRequestLine(ControlRequest kind, int64_t number,
                                              std::string_view text)
{
    std::string line;
    for (const auto& request : kRequests) {
        if (request.kind == kind) {
            line = std::string(request.start);
        }
    }
    switch (kind) {
        case ControlRequest::Zap:
            line += std::to_string(static_cast<int32_t>(number));
            break;
        case ControlRequest::CurrentEvent:
            // Reads the low 32 bits as unsigned, where Zap reads them as signed: -1 goes out as
            // 4294967295 here and as -1 there.
            line += std::to_string(static_cast<uint32_t>(number));
            break;
        case ControlRequest::EventDetails:
            line += PercentEncodeUnsafe(text);
            break;
        default:
            break;
    }
    line += kVersion;
    if (line.size() >= kLineBuffer) {
        return std::nullopt;
    }
    return line;
}

std::optional<std::string> BuildControlRequest(ControlRequest kind, std::string_view host,
                                               int64_t number, std::string_view text)
{
    if (host.empty()) {
        return std::nullopt;
    }
    for (char c : host) {
        if (IsUnsafeByte(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    auto line = ControlRequestLine(kind, number, text);
    if (!line) {
        return std::nullopt;
    }
    std::string headers = "User-Agent: JZ\r\nHost: ";
    headers += host;
    headers +=
        "\r\nPragma: no-cache\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
        "*/*\r\n\r\n";
    // Counted apart from the request line, so a whole request can reach 2 * 1023 = 2046 bytes.
    if (headers.size() >= kLineBuffer) {
        return std::nullopt;
    }
    return *line + headers;
}

ControlRequest PlaybackRequest(PlaybackAction action)
{
    switch (action) {
        case PlaybackAction::StartPlayback:
            return ControlRequest::StartPlayback;
        case PlaybackAction::StopSectionsDaemon:
            return ControlRequest::StopSectionsDaemon;
        case PlaybackAction::StopPlayback:
            return ControlRequest::StopPlayback;
    }
    // Reached only with a value outside the enumeration, for example a parameter code cast without
    // a check.
    return ControlRequest::StartPlayback;
}

}  // namespace satlyx::capture
