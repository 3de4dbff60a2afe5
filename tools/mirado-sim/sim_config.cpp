/*
 * Turns a JSON document into a checked SimConfig, or into one line of error text. LoadConfigFile()
 * and DefaultConfig() both go through ParseConfig(), so a file and the built-in document meet the
 * same checks. The readers throw at the first bad value, and ParseConfig() is the one place that
 * catches. Channels are read before bouquets, timers and the start channel, because those name
 * channels and are checked against the finished list.
 */
#include "tools/mirado-sim/sim_config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace satlyx::sim {
namespace {

using nlohmann::json;

// Identifiers may be written as JSON numbers or as hexadecimal texts ("6dca", "0x6dca").
uint64_t ReadId(const json& value, const char* what, uint64_t max)
{
    // A text is read as hexadecimal with or without 0x, but a JSON number keeps its value: "10"
    // gives 16, while 10 gives 10. Negative numbers and fractions are refused.
    uint64_t result = 0;
    if (value.is_number_unsigned()) {
        result = value.get<uint64_t>();
    } else if (value.is_string()) {
        std::string text = value.get<std::string>();
        if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text = text.substr(2);
        // std::stoull would stop at the first bad character and take "6dxx" as 0x6d, so the whole
        // text is checked first. Too many digits still make it throw, which ends in ParseConfig()
        // as well.
        if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw std::runtime_error(std::string(what) + " is not a hexadecimal number");
        result = std::stoull(text, nullptr, 16);
    } else {
        throw std::runtime_error(std::string(what) + " must be a number or a hex text");
    }
    if (result > max) throw std::runtime_error(std::string(what) + " is out of range");
    return result;
}

// max must fit into T, since the cast would silently cut off higher bits. The fallback is returned
// without a range check.
template <typename T>
T IdField(const json& object, const char* key, T fallback, uint64_t max)
{
    if (!object.contains(key)) return fallback;
    return static_cast<T>(ReadId(object.at(key), key, max));
}

// Only a missing key gives the fallback; a key holding null or a number makes get() throw.
std::string Text(const json& object, const char* key, const std::string& fallback = {})
{
    if (!object.contains(key)) return fallback;
    return object.at(key).get<std::string>();
}

std::string RequiredText(const json& object, const char* key, const char* owner)
{
    if (!object.contains(key))
        throw std::runtime_error(std::string(owner) + " needs \"" + key + "\"");
    return object.at(key).get<std::string>();
}

// Read as 64 bits so that the range is tested before narrowing: 65537 would otherwise become port
// 1.
uint16_t Port(const json& object, const char* key, uint16_t fallback)
{
    if (!object.contains(key)) return fallback;
    auto value = object.at(key).get<int64_t>();
    if (value < 1 || value > 65535)
        throw std::runtime_error(std::string("port ") + key + " out of range");
    return static_cast<uint16_t>(value);
}

std::vector<ProgrammeTemplate> ReadProgrammes(const json& list)
{
    std::vector<ProgrammeTemplate> programmes;
    for (const auto& item : list) {
        ProgrammeTemplate p;
        p.title = RequiredText(item, "title", "programme");
        p.shortText = Text(item, "short");
        p.description = Text(item, "description");
        p.minutes = item.value("minutes", 30u);
        // Programmes without a start follow one another, so each needs a length to move the next
        // one on.
        if (p.minutes == 0)
            throw std::runtime_error("programme \"" + p.title + "\" lasts 0 minutes");
        if (item.contains("start")) p.start = item.at("start").get<int64_t>();
        programmes.push_back(std::move(p));
    }
    return programmes;
}

// The order of reading matters: radio and video_pid come before the fields whose defaults depend
// on them. A missing pcr_pid takes the video PID, and a radio service gets no video media by
// default.
Channel ReadChannel(const json& item)
{
    Channel c;
    c.name = RequiredText(item, "name", "channel");
    c.provider = Text(item, "provider", "unbekannt");
    c.sid = IdField<uint16_t>(item, "sid", 0, 0xFFFF);
    c.tsid = IdField<uint16_t>(item, "tsid", 0, 0xFFFF);
    c.onid = IdField<uint16_t>(item, "onid", 0, 0xFFFF);
    c.ns = IdField<uint32_t>(item, "namespace", 0, 0xFFFFFFFF);
    // A missing sid also reads as 0, so this one test covers both cases.
    if (c.sid == 0) throw std::runtime_error("channel \"" + c.name + "\" needs a non-zero sid");
    c.radio = item.value("radio", false);
    c.cachedPids = item.value("cached_pids", true);
    c.videoPid = IdField<uint16_t>(item, "video_pid", 0, 0x1FFF);
    c.pcrPid = IdField<uint16_t>(item, "pcr_pid", c.videoPid, 0x1FFF);
    c.videoMedia = Text(item, "video", c.radio ? "" : "video-16x9");
    c.format = Text(item, "format", "16:9");
    if (!c.radio && c.videoPid == 0)
        throw std::runtime_error("TV channel \"" + c.name + "\" needs a video_pid");
    for (const auto& a : item.value("audio", json::array())) {
        AudioTrack track;
        track.pid = IdField<uint16_t>(a, "pid", 0, 0x1FFF);
        track.name = Text(a, "name", "Ton");
        track.ac3 = a.value("ac3", false);
        track.tableCode = a.value("table_code", false);
        track.media = Text(a, "media", track.ac3 ? "audio-ac3" : "audio-mp2");
        if (track.pid == 0)
            throw std::runtime_error("audio track of \"" + c.name + "\" needs a pid");
        c.audio.push_back(std::move(track));
    }
    // Every channel that gets through has an entry at audio[0].
    if (c.audio.empty()) throw std::runtime_error("channel \"" + c.name + "\" has no audio track");
    for (const auto& s : item.value("subservices", json::array())) {
        SubService sub;
        sub.name = RequiredText(s, "name", "sub-service");
        sub.sid = IdField<uint16_t>(s, "sid", 0, 0xFFFF);
        sub.videoPid = IdField<uint16_t>(s, "video_pid", 0, 0x1FFF);
        sub.audioPid = IdField<uint16_t>(s, "audio_pid", 0, 0x1FFF);
        sub.videoMedia = Text(s, "video", "video-16x9");
        sub.audioMedia = Text(s, "audio", "audio-mp2");
        sub.format = Text(s, "format", "16:9");
        if (sub.sid == 0) throw std::runtime_error("sub-service \"" + sub.name + "\" needs a sid");
        c.subServices.push_back(std::move(sub));
    }
    c.programmes = ReadProgrammes(item.value("epg", json::array()));
    return c;
}

// For the address, ports and credentials the fallback is what SimConfig already holds, so a
// document may give a password alone and keep the default user.
SimConfig ReadConfig(const json& doc)
{
    SimConfig config;
    config.address = Text(doc, "address", config.address);
    if (doc.contains("ports")) {
        const auto& ports = doc.at("ports");
        config.webPort = Port(ports, "web", config.webPort);
        config.streamPort = Port(ports, "stream", config.streamPort);
        config.telnetPort = Port(ports, "telnet", config.telnetPort);
    }
    if (doc.contains("web_credentials")) {
        config.web.user = Text(doc.at("web_credentials"), "user", config.web.user);
        config.web.password = Text(doc.at("web_credentials"), "password", config.web.password);
    }
    if (doc.contains("telnet_credentials")) {
        config.telnet.user = Text(doc.at("telnet_credentials"), "user", config.telnet.user);
        config.telnet.password =
            Text(doc.at("telnet_credentials"), "password", config.telnet.password);
    }
    config.mediaDir = Text(doc, "media", "");
    const std::string power = Text(doc, "power", "on");
    if (power != "on" && power != "standby")
        throw std::runtime_error("power must be \"on\" or \"standby\"");
    config.standby = power == "standby";
    config.startChannel = Text(doc, "start_channel", "");

    for (const auto& item : doc.value("channels", json::array()))
        config.channels.push_back(ReadChannel(item));
    // An empty channel list fails this test just as a list of radio services alone does.
    bool anyTv = false;
    for (const auto& c : config.channels) anyTv = anyTv || !c.radio;
    if (!anyTv) throw std::runtime_error("the configuration needs at least one TV channel");

    // Searches config.channels itself, so it gives right answers only after the loop above has
    // filled the list.
    auto known = [&](const std::string& name) {
        for (const auto& c : config.channels)
            if (c.name == name) return true;
        return false;
    };
    for (const auto& item : doc.value("bouquets", json::array())) {
        Bouquet b;
        b.name = RequiredText(item, "name", "bouquet");
        b.file = RequiredText(item, "file", "bouquet");
        b.rawFile = item.value("raw_file", false);
        if (b.rawFile) {
            // The explicit length 3 keeps the NUL in the set; as a plain C string the literal
            // would end before it. Slashes and colons are let through for raw names.
            if (b.file.empty() || b.file.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
                throw std::runtime_error("raw bouquet file name must be one non-empty line");
        } else if (b.file.empty() || b.file.find_first_of("/\\:") != std::string::npos) {
            throw std::runtime_error("bouquet file \"" + b.file + "\" must be a plain file name");
        }
        for (const auto& name : item.value("channels", json::array())) {
            auto text = name.get<std::string>();
            if (text != "---" && !known(text))
                throw std::runtime_error("bouquet \"" + b.name + "\" names unknown channel \"" +
                                         text + "\"");
            b.channels.push_back(std::move(text));
        }
        config.bouquets.push_back(std::move(b));
    }
    config.servicesEnd = doc.value("services_end", true);
    for (const auto& item : doc.value("timers", json::array())) {
        TimerEntry t;
        t.channel = RequiredText(item, "channel", "timer");
        if (!known(t.channel))
            throw std::runtime_error("timer names unknown channel \"" + t.channel + "\"");
        t.title = Text(item, "title", "");
        t.eventId = IdField<uint16_t>(item, "event_id", 0, 0xFFFF);
        t.type = item.value("type", 0x2Cu);
        // value() returns the type of its default, so int64_t{0} keeps the field's full width. A
        // negative offset stays negative and puts the beginning before the simulator's start.
        t.beginInMinutes = item.value("begin_in_minutes", int64_t{0});
        t.minutes = item.value("minutes", 60u);
        config.timers.push_back(std::move(t));
    }
    if (!config.startChannel.empty() && !known(config.startChannel))
        throw std::runtime_error("start_channel \"" + config.startChannel + "\" is not a channel");
    return config;
}

}  // namespace

// Syntax errors, wrong JSON types and failed checks all arrive here as std::exception. error is
// left untouched on success.
std::optional<SimConfig> ParseConfig(const std::string& jsonText, std::string& error)
{
    try {
        return ReadConfig(json::parse(jsonText));
    } catch (const std::exception& e) {
        error = e.what();
        // Messages quote names from the document, which may hold line breaks: a channel "A\nB"
        // without a sid is reported as "A B".
        for (auto& ch : error)
            if (ch == '\n') ch = ' ';
        return std::nullopt;
    }
}

std::optional<SimConfig> LoadConfigFile(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file gives an empty text, which the parser rejects like other bad JSON.
    auto config = ParseConfig(text.str(), error);
    if (!config) error = path + ": " + error;
    return config;
}

SimConfig DefaultConfig()
{
    std::string error;
    auto config = ParseConfig(DefaultConfigJson(), error);
    // A bad built-in document is a defect of the program rather than of the user's input, so it
    // throws instead of returning an error.
    if (!config) throw std::logic_error("built-in configuration: " + error);
    return *config;
}

}  // namespace satlyx::sim
