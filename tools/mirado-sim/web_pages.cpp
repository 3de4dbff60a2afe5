/*
 * Builds the replies of the simulated receiver's two HTTP interfaces from its state and
 * configuration. Two dispatchers compare the request path with fixed strings and either change the
 * state or hand over to a page builder that returns text. The web dispatcher answers unknown
 * things mostly with an error status, while the control dispatcher reports a bad query under a
 * known control path as plain text with status 200. The time is passed in by the caller, so guide
 * pages depend only on the state and that value. Clients find values by byte offsets and line
 * order, so the literal markup is part of the contract.
 */
#include "tools/mirado-sim/web_pages.h"

#include <cstdio>
#include <ctime>
#include <map>

namespace satlyx::sim {
namespace {

constexpr const char* kConfigDir = "/config/mirado/";

// Formats into a fixed buffer, so anything beyond 511 characters is cut off. Names, titles and
// descriptions are therefore joined to the result as strings instead of being passed through here.
std::string Format(const char* format, auto... args)
{
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::tm LocalTime(int64_t unixTime)
{
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm tm{};
    // The reentrant variant fills the caller's own struct, so no static buffer is shared. The
    // result follows the time zone of the process.
    localtime_r(&t, &tm);
    return tm;
}

HttpReply Text(std::string body, int status = 200)
{
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = "text/plain; charset=utf-8";
    return reply;
}

HttpReply Html(const std::string& inner, int status = 200)
{
    HttpReply reply;
    reply.status = status;
    reply.body =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=utf-8\"></head><body>" +
        inner + "</body></html>\n";
    return reply;
}

// Splits at '&' and '=' first and decodes afterwards, so an encoded %26 or %3D stays inside its
// value. An item without '=' gets an empty value, empty items are skipped, and for a repeated key
// the last value wins.
std::map<std::string, std::string> QueryParameters(const std::string& query)
{
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(start, end - start);
        const auto eq = item.find('=');
        if (!item.empty()) {
            if (eq == std::string::npos)
                values[PercentDecode(item)] = "";
            else
                values[PercentDecode(item.substr(0, eq))] = PercentDecode(item.substr(eq + 1));
        }
        // When no '&' is left, end equals the size, so this step moves start past it and ends the
        // loop. An empty query takes one pass and adds nothing.
        start = end + 1;
    }
    return values;
}

// Accepts one to four hex digits with an optional lower-case "0x", so "0x1ff" and "01FF" both give
// 511. Anything else, including a bare "0x", gives nothing.
std::optional<uint16_t> HexId(std::string text)
{
    if (text.rfind("0x", 0) == 0) text = text.substr(2);
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    // The checks above leave only one to four hex digits, so stoul cannot throw and the value fits
    // 16 bits.
    return static_cast<uint16_t>(std::stoul(text, nullptr, 16));
}

// The channel whose guide a reference asks for; a sub-service reference gives its channel.
std::optional<size_t> GuideChannel(const ReceiverState& state, const std::string& reference)
{
    // An empty reference means the channel tuned now, which lets callers pass on a missing query
    // parameter as it is.
    if (reference.empty()) return state.CurrentChannelIndex();
    if (auto index = state.FindChannelByReference(reference)) return index;
    const auto& channels = state.Config().channels;
    for (size_t i = 0; i < channels.size(); ++i)
        for (const auto& sub : channels[i].subServices)
            if (SubServiceReference(channels[i], sub.sid) == reference) return i;
    return std::nullopt;
}

// The channel index is used unchecked, so it must be valid. HandleWebRequest gets it from
// GuideChannel and answers by itself when there is no guide.
std::string EpgOverviewPage(const ReceiverState& state, size_t channel, int64_t now)
{
    std::string rows;
    for (const auto& e : state.Schedule().FromNow(channel, now, 24)) {
        const auto tm = LocalTime(e.start);
        rows += Format("<tr><td class=\"id\">ID: %04x</td><td><span class=\"epg\">", e.id);
        // tm_mon counts from 0, hence the + 1: 5 March at 20:15 prints as "05.03 - 20:15 ".
        rows += Format("%02d.%02d - %02d:%02d ", tm.tm_mday, tm.tm_mon + 1, tm.tm_hour, tm.tm_min);
        rows += e.programme->title + "</span></td></tr>\n";
    }
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
           "<title>EPG</title></head><body>\n<h2>" +
           state.Config().channels[channel].name + "</h2>\n<table>\n" + rows +
           "</table>\n</body></html>\n";
}

// Splits at UTF-8 character boundaries into pieces of at most `size` bytes.
std::vector<std::string> Pieces(const std::string& text, size_t size)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.size(), start + size);
        // Steps back while the byte after the cut is a UTF-8 continuation byte. With size 100 and
        // a two-byte character at bytes 99 and 100, the cut moves to 99 and the character opens
        // the next piece. The lower bound keeps at least one byte per piece, so the outer loop
        // advances even on malformed text.
        while (end < text.size() && end > start + 1 &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
}

// One field per line, led by a letter: start as Unix time, duration, title, then the short text if
// there is one. The description is spread over as many "E:" lines as its pieces of at most 100
// bytes need, and an empty one gives no such line.
std::string EventDetailsText(const EpgEvent& e)
{
    std::string text = Format("event %04x\n", e.id);
    text += Format("B: %lld\n", static_cast<long long>(e.start));
    text += Format("D: %u\n", e.duration);
    text += "N: " + e.programme->title + "\n";
    if (!e.programme->shortText.empty()) text += "T: " + e.programme->shortText + "\n";
    for (const auto& piece : Pieces(e.programme->description, 100)) text += "E: " + piece + "\n";
    return text;
}

std::string TransponderPage(const ReceiverState& state)
{
    const Channel& tuned = state.CurrentChannel();
    std::string text;
    for (const auto& c : state.Config().channels) {
        // Only channels that agree with the tuned one in all three values are listed; the tuned
        // channel itself is among them.
        if (c.tsid != tuned.tsid || c.onid != tuned.onid || c.ns != tuned.ns) continue;
        // Field 11 carries the PIDs the receiver has cached: ;00 video, ;01 MPEG audio,
        // ;03 PCR, ;04 AC-3 audio.
        std::string cache = "c";
        // A channel without cached PIDs is still listed, with a bare "c" in that field, so a
        // client has to cope with PIDs being absent.
        if (!c.cachedPids) {
            text += ServiceReference(c) + cache + ":" + c.name + "\n";
            continue;
        }
        // Each entry is a two-digit kind and a four-digit hex PID: a shifted video PID of 0x00a1
        // adds ";0000a1". The PIDs go through Shifted here as on the other pages, so that they
        // agree when a shift is set.
        if (!c.radio) cache += Format(";00%04x", state.Shifted(c.videoPid));
        for (const auto& a : c.audio)
            if (!a.ac3) cache += Format(";01%04x", state.Shifted(a.pid));
        if (c.pcrPid) cache += Format(";03%04x", state.Shifted(c.pcrPid));
        // A second pass over the same tracks keeps the AC-3 entries behind the PCR entry, whatever
        // the order of tracks in the configuration.
        for (const auto& a : c.audio)
            if (a.ac3) cache += Format(";04%04x", state.Shifted(a.pid));
        text += ServiceReference(c) + cache + ":" + c.name + "\n";
    }
    return text;
}

// Lists the tracks that can be chosen, marking the one whose shifted PID equals the tuned audio
// PID. The values have the "0x" form that HexId accepts, so a client can send one back to setAudio
// unchanged.
std::string AudioPage(const ReceiverState& state)
{
    const auto tuned = state.Current();
    std::string options;
    auto option = [&](uint16_t pid, const std::string& name, bool selected, bool tableCode) {
        // The PID starts ten bytes after " value=" and the name at byte 16 (17 after a
        // character-table code), so "selected" stands before the value.
        options += selected ? "<option selected value=\"" : "<option value=\"";
        options += Format("0x%04x\">", pid);
        if (tableCode) options += '\x05';
        options += name + "</option>\n";
    };
    // A sub-service has just its one audio PID, so it gets a single option, already selected.
    if (tuned.sub) {
        option(tuned.audioPid, "Deutsch", true, false);
    } else {
        for (const auto& a : tuned.channel->audio) {
            const uint16_t pid = state.Shifted(a.pid);
            option(pid, a.name, pid == tuned.audioPid, a.tableCode);
        }
    }
    return "<html><head><title>Audio</title></head><body>\n"
           "<form action=\"/cgi-bin/setAudio\" method=\"get\">\n<select name=\"audio\">\n" +
           options + "</select>\n</form>\n</body></html>\n";
}

HttpReply PowerCommand(ReceiverState& state, const std::string& command)
{
    std::string answer;
    if (command == "wakeup") {
        // The answer depends on the power state before the command, so it has to be chosen before
        // SetPower.
        answer = state.Power() == PowerState::On ? "mirado doesn't sleep" : "mirado is waking up";
        state.SetPower(PowerState::On);
    } else if (command == "standby") {
        answer = "mirado is sleeping now";
        state.SetPower(PowerState::Standby);
    } else if (command == "shutdown") {
        answer = "Shutdown initiated";
        state.SetPower(PowerState::Off);
    } else if (command == "reboot") {
        answer = "Reboot initiated";
        // A reboot goes straight to On, with no spell of Off that a client could observe.
        state.SetPower(PowerState::On);
    } else {
        return Html("unknown command", 400);
    }
    return Html(answer);
}

// Serves the files under kConfigDir. The caller has already matched that prefix, which the substr
// below relies on. Except for the timer file and the services list, names come from the
// configuration's bouquets and the bouquet index.
HttpReply ConfigFile(ReceiverState& state, const HttpRequest& request)
{
    const std::string name = request.Path().substr(std::string(kConfigDir).size());
    const SimConfig& config = state.Config();
    if (name == "timer.epl") {
        // PUT replaces the stored timer file with the whole body, and a later GET returns it.
        // Other methods on this name just read it.
        if (request.method == "PUT") {
            state.SetTimerFile(request.body);
            return Text("ok\n");
        }
        return Text(state.TimerFile());
    }
    if (request.method != "GET") return Text("only the timer file can be written\n", 405);
    if (name == "services") return Text(ServicesFile(state));
    if (name == "userbouquets.tv.epl") return Text(BouquetIndexFile(config));
    // Only names listed in the configuration match, so the request path is not used to open a file
    // on disk.
    for (const auto& b : config.bouquets)
        if (b.file == name) return Text(BouquetFile(config, b));
    return Text("file not found\n", 404);
}

// Always four lines, so a client can read them by position. Without a video PID they are zeros and
// a dash; a format other than "4:3" is reported as 16:9.
std::string ControlStreamInfo(const TunedService& t)
{
    if (!t.videoPid) return "0\n0\n0\n-\n";
    return t.format == "4:3" ? "720\n576\n5000000\n4:3\n" : "720\n576\n5000000\n16:9\n";
}

}  // namespace

// ServeWeb uses this both to skip the credential check and to pick the dispatcher, so a path added
// here must also be handled in HandleControlRequest. The prefix match covers everything below
// /control/, while the panel script must match exactly.
bool IsControlPath(const std::string& path)
{
    return path.rfind("/control/", 0) == 0 || path == "/cgi-bin/controlpanel.cgi";
}

std::string StreamInfoPage(const ReceiverState& state)
{
    const auto t = state.Current();
    const Channel& c = *t.channel;
    // Each value starts 14 bytes after its marker ("name:", "vpid:", "apid:", "vidformat:").
    std::string page = "<!-- " + t.reference + "-->\n";
    page +=
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
        "<title>Stream Info</title></head><body>\n<table border=\"0\">\n";
    page += "<tr><td>name:</td><td>" + t.name + "</td></tr>\n";
    page += "<tr><td>provider:</td><td>" + c.provider + "</td></tr>\n";
    page += Format("<tr><td>vpid:</td><td>%04xh (%ud)</td></tr>\n", t.videoPid, t.videoPid);
    page += Format("<tr><td>apid:</td><td>%04xh (%ud)</td></tr>\n", t.audioPid, t.audioPid);
    page += Format("<tr><td>pcrpid:</td><td>%04xh (%ud)</td></tr>\n", t.videoPid, t.videoPid);
    page += Format("<tr><td>tsid:</td><td>%04xh</td></tr>\n", c.tsid);
    page += Format("<tr><td>onid:</td><td>%04xh</td></tr>\n", c.onid);
    // A sub-service has its own service id but shares the channel's transport stream and network
    // ids shown above.
    page += Format("<tr><td>sid:</td><td>%04xh</td></tr>\n", t.sub ? t.sub->sid : c.sid);
    // "vidformat:" has 10 characters and "<br>" has 4, which gives the same offset of 14 as
    // "vpid:" (5) with "</td><td>" (9). Changing the tags between marker and value would shift
    // what a client reads.
    page += "<tr><td colspan=\"2\">vidformat:<br>" +
            (t.videoPid ? "720x576 " + t.format : std::string("-")) + "</td></tr>\n";
    page += "</table>\n</body></html>\n";
    return page;
}

// Writes three lines per channel: key, name, then cached PIDs and provider. A TV channel with
// video PID 0x00a1 and one MPEG track 0x00a2, both after shifting, gives "c:0000a1,c:0100a2,p:"
// and the provider.
std::string ServicesFile(const ReceiverState& state)
{
    const SimConfig& config = state.Config();
    std::string text = "mirado services format version 4\nservices\n";
    for (const auto& c : config.channels) {
        text += ServiceKey(c) + "\n" + c.name + "\n";
        // The provider stands last: readers take everything after "p:" to the line end.
        if (!c.radio) text += Format("c:00%04x,", state.Shifted(c.videoPid));
        for (const auto& a : c.audio)
            text += Format(a.ac3 ? "c:04%04x," : "c:01%04x,", state.Shifted(a.pid));
        text += "p:" + c.provider + "\n";
    }
    // The closing "end" line is left out when servicesEnd is off, so a reader can meet a list that
    // just stops.
    return config.servicesEnd ? text + "end\n" : text;
}

std::string BouquetIndexFile(const SimConfig& config)
{
    std::string text = "#NAME User - bouquets (TV)\r\n";
    // Each entry holds the full path under kConfigDir, so a client can request it as it stands and
    // ConfigFile finds the bouquet by its file name.
    for (const auto& b : config.bouquets)
        text += "#SERVICE: 1:7:1:0:0:0:0:0:0:0:" + std::string(kConfigDir) + b.file + "\r\n";
    return text;
}

std::string BouquetFile(const SimConfig& config, const Bouquet& bouquet)
{
    std::string text = "#NAME " + bouquet.name + "\r\n";
    for (const auto& name : bouquet.channels) {
        // The name "---" stands for a separator entry and is not looked up among the channels.
        if (name == "---") {
            text += "#SERVICE: 1:64:1:0:0:0:0:0:0:0:\r\n#DESCRIPTION: ---\r\n";
            continue;
        }
        // Channels are matched by name: an unknown name adds no line, and a name shared by several
        // channels adds one line for each.
        for (const auto& c : config.channels)
            if (c.name == name) text += "#SERVICE: " + ServiceReference(c) + "\r\n";
    }
    return text;
}

// Turns UTF-8 into Latin-1 bytes and prints them as spaced hex pairs, so "Tür" becomes "54 fc 72".
// A character beyond Latin-1 becomes a single "3f", the code of '?'.
std::string LinkageNameHex(const std::string& utf8Name)
{
    std::string hex;
    for (size_t i = 0; i < utf8Name.size(); ++i) {
        auto byte = static_cast<unsigned char>(utf8Name[i]);
        // Lead bytes C2 and C3 cover U+0080 to U+00FF. For "ü", C3 BC, the low two bits of C3 give
        // C0 and the low six of BC give 3C, together FC. The ++i consumes the second byte.
        if (byte >= 0xC2 && byte <= 0xC3 && i + 1 < utf8Name.size()) {
            // Two-byte UTF-8 of a Latin-1 character.
            byte = static_cast<unsigned char>(((byte & 0x03) << 6) |
                                              (static_cast<unsigned char>(utf8Name[++i]) & 0x3F));
        } else if (byte >= 0x80) {
            // Skips the continuation bytes, so the three bytes of a euro sign yield one '?' and
            // not three.
            while (i + 1 < utf8Name.size() &&
                   (static_cast<unsigned char>(utf8Name[i + 1]) & 0xC0) == 0x80)
                ++i;
            byte = '?';
        }
        if (!hex.empty()) hex += ' ';
        hex += Format("%02x", byte);
    }
    return hex;
}

std::string EitPage(const ReceiverState& state, int64_t now)
{
    const size_t channel = state.CurrentChannelIndex();
    const Channel& c = state.CurrentChannel();
    std::string page = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EIT service=\"" +
                       state.Current().reference + "\">\n";
    // The first events from now on, two being asked for. Start and duration are written in hex
    // without a prefix, so 3600 seconds appears as e10.
    for (const auto& e : state.Schedule().FromNow(channel, now, 2)) {
        page += Format("<event start_time=%llx duration=%x>\n",
                       static_cast<unsigned long long>(e.start), e.duration);
        page += Format("<event_id>%04x</event_id>\n", e.id);
        page += "<event_name>" + e.programme->title + "</event_name>\n";
        page += "<short_description>" + e.programme->shortText + "</short_description>\n";
        page += "</event>\n";
    }
    // One block per sub-service of the tuned channel, listed even while one of them is the current
    // service. They carry the channel's stream and network ids with the sub-service's own id.
    for (const auto& sub : c.subServices) {
        page += "<LinkageDescriptor>\n";
        page += Format("<transport_stream_id>%x</transport_stream_id>\n", c.tsid);
        page += Format("<original_network_id>%x</original_network_id>\n", c.onid);
        page += Format("<service_id>%x</service_id>\n", sub.sid);
        page += "<linkage_type>b0</linkage_type>\n";
        page += "<private>" + LinkageNameHex(sub.name) + "</private>\n";
        page += "</LinkageDescriptor>\n";
    }
    return page + "</EIT>\n";
}

// Expects credentials to have been checked already, as ServeWeb does before calling it.
HttpReply HandleWebRequest(ReceiverState& state, const HttpRequest& request, int64_t now)
{
    const std::string path = request.Path();
    const std::string query = request.Query();
    // Has to come before the GET check, because the timer file is uploaded with PUT.
    if (path.rfind(kConfigDir, 0) == 0) return ConfigFile(state, request);
    if (request.method != "GET") return Text("method not allowed\n", 405);

    if (path == "/cgi-bin/streaminfo") return {200, StreamInfoPage(state)};
    if (path == "/cgi-bin/currentService") return Text(state.Current().reference);
    if (path == "/cgi-bin/getcurrentepg") {
        const auto channel = GuideChannel(state, request.DecodedQuery());
        // An unknown reference and a channel without a guide get the same page, with status 200,
        // so a client must look at the text.
        if (!channel || !state.Schedule().HasGuide(*channel)) return Html("epg not ready yet");
        return {200, EpgOverviewPage(state, *channel, now)};
    }
    if (path == "/erc/epg") {
        // The map is not const because operator[] adds missing keys as empty strings. A missing
        // event_id then fails in HexId, while a missing service falls back to the tuned channel.
        auto params = QueryParameters(query);
        const auto id = HexId(params["event_id"]);
        const auto channel = GuideChannel(state, params["service"]);
        if (id && channel)
            if (auto e = state.Schedule().Find(*channel, *id, now))
                return Text(EventDetailsText(*e));
        return Text("event not found\n", 404);
    }
    if (path == "/cgi-bin/getEIT") {
        HttpReply reply{200, EitPage(state, now)};
        reply.contentType = "text/xml; charset=utf-8";
        return reply;
    }
    if (path == "/cgi-bin/currentTransponderServices") {
        // In standby or off there is no list; the client gets one sentence with status 200.
        if (state.Power() != PowerState::On) return Text("no DVB service is running\n");
        return Text(TransponderPage(state));
    }
    if (path == "/cgi-bin/selectAudio") return {200, AudioPage(state)};
    if (path == "/cgi-bin/setAudio") {
        const auto pid = HexId(QueryParameters(query)["audio"]);
        // The PID must parse and also be accepted by the state; either failure gives 404.
        if (pid && state.SelectAudio(*pid)) return Html("ok");
        return Html("audio track not available", 404);
    }
    if (path == "/cgi-bin/zapTo") {
        const auto params = QueryParameters(query);
        const auto it = params.find("path");
        // Uses find, so a request without "path" fails here and no empty reference reaches the
        // state.
        if (it != params.end() && state.ZapToReference(it->second)) return Html("ok");
        return Html("service not found", 404);
    }
    if (path == "/cgi-bin/switchService") {
        // The whole decoded query is the service key; there is no parameter name.
        if (state.ZapToServiceKey(request.DecodedQuery())) return Html("ok");
        return Html("service not found", 404);
    }
    if (path == "/cgi-bin/reloadTimerList") {
        state.CountTimerReload();
        return Html("Timer list reloaded");
    }
    if (path == "/cgi-bin/admin") return PowerCommand(state, QueryParameters(query)["command"]);
    return Html("not found", 404);
}

// Handles the control paths without looking at the request method. Replies are short plain text
// lines.
HttpReply HandleControlRequest(ReceiverState& state, const HttpRequest& request, int64_t now)
{
    const std::string path = request.Path();
    const std::string query = request.Query();
    // Taken before any command runs, so it describes the service tuned when the request came in.
    const auto tuned = state.Current();
    if (path == "/control/zapto") {
        if (query.empty()) return Text(std::to_string(state.CurrentNumber()) + "\n");
        if (query == "getpids")
            return Text(std::to_string(tuned.videoPid) + "\n" + std::to_string(tuned.audioPid) +
                        "\n");
        if (query == "startplayback") {
            state.SetPlayback(true);
            return Text("ok\n");
        }
        if (query == "stopplayback") {
            state.SetPlayback(false);
            return Text("ok\n");
        }
        if (query == "stopsectionsd") {
            state.SetSectionsd(false);
            return Text("ok\n");
        }
        // At most nine digits, so stoll cannot overflow. The empty query was answered above, so
        // there is at least one digit.
        if (query.find_first_not_of("0123456789") == std::string::npos && query.size() < 10)
            return Text(state.ZapToNumber(std::stoll(query)) ? "ok\n" : "error\n");
        return Text("error\n");
    }
    if (path == "/control/info") {
        if (query == "streaminfo") return Text(ControlStreamInfo(tuned));
        return Text("error\n");
    }
    if (path == "/control/channellist") {
        std::string body;
        // Numbers count from 1 over the channels of the current mode, and /control/epg below
        // resolves a number against the same list.
        int64_t number = 1;
        for (size_t index : state.ModeChannels())
            body += std::to_string(number++) + " " + state.Config().channels[index].name + "\n";
        return Text(body);
    }
    if (path == "/control/epg") {
        if (query.rfind("eventid=", 0) == 0) {
            // "eventid=" is 8 characters long, so the id starts there.
            const auto id = HexId(query.substr(8));
            if (id) {
                // An event id comes without a channel, so all channels are searched and the first
                // hit wins. A bad or unknown id gives an empty body with status 200.
                for (size_t c = 0; c < state.Config().channels.size(); ++c) {
                    if (auto e = state.Schedule().Find(c, *id, now)) {
                        std::string body = e->programme->title + "\n";
                        if (!e->programme->shortText.empty())
                            body += e->programme->shortText + "\n";
                        if (!e->programme->description.empty())
                            body += e->programme->description + "\n";
                        return Text(body);
                    }
                }
            }
            return Text("");
        }
        size_t channel = state.CurrentChannelIndex();
        if (!query.empty()) {
            const auto list = state.ModeChannels();
            // Text that is not a number of up to nine digits becomes 0, which the range check
            // below rejects together with numbers past the end of the list. With 20 channels, 1 to
            // 20 are valid and map to entries 0 to 19.
            const auto n =
                query.find_first_not_of("0123456789") == std::string::npos && query.size() < 10
                    ? std::stoll(query)
                    : 0;
            if (n < 1 || n > static_cast<int64_t>(list.size())) return Text("");
            channel = list[static_cast<size_t>(n - 1)];
        }
        std::string body;
        // The window runs from two hours before now to eight hours after, so events that began
        // earlier can still be listed.
        for (const auto& e : state.Schedule().Between(channel, now - 2 * 3600, now + 8 * 3600))
            body += Format("%04x %lld %u ", e.id, static_cast<long long>(e.start), e.duration) +
                    e.programme->title + "\n";
        return Text(body);
    }
    if (path == "/control/setmode") {
        if (query == "tv" || query == "radio") {
            state.SetRadioMode(query == "radio");
            return Text("ok\n");
        }
        if (query == "status") return Text(state.RadioMode() ? "radio\n" : "tv\n");
        return Text("error\n");
    }
    if (path == "/cgi-bin/controlpanel.cgi") {
        // Changes the same mode flag as /control/setmode, but answers in HTML and gives 400 for an
        // unknown command.
        if (query == "tvmode" || query == "radiomode") {
            state.SetRadioMode(query == "radiomode");
            return Html("ok");
        }
        return Html("unknown command", 400);
    }
    return Text("not found\n", 404);
}

}  // namespace satlyx::sim
