#pragma once
// The simulated receiver's configuration: its services, bouquets, programme guide, timers,
// credentials and ports. Loaded from one JSON document; the built-in default has the same form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace satlyx::sim {

struct AudioTrack {
    uint16_t pid = 0;
    std::string name;   // as the audio page lists it
    std::string media;  // media name, e.g. "audio-mp2"
    bool ac3 = false;
    bool tableCode = false;  // the page puts the character-table byte 05 before the name
};

// A programme of a channel's schedule. Without an explicit start the programmes follow each
// other, repeated, around the simulator's start time.
struct ProgrammeTemplate {
    std::string title;
    std::string shortText;
    std::string description;
    uint32_t minutes = 30;
    std::optional<int64_t> start;  // Unix time in seconds
};

struct SubService {
    std::string name;
    uint16_t sid = 0;
    uint16_t videoPid = 0;
    uint16_t audioPid = 0;
    std::string videoMedia;
    std::string audioMedia;
    std::string format = "16:9";
};

struct Channel {
    std::string name;
    std::string provider;
    uint16_t sid = 0;
    uint16_t tsid = 0;
    uint16_t onid = 0;
    uint32_t ns = 0;  // namespace
    bool radio = false;
    // false: the receiver has not stored this service's PIDs yet, so its transponder line
    // carries none (as for a service never tuned to).
    bool cachedPids = true;
    uint16_t videoPid = 0;  // 0 for radio services
    uint16_t pcrPid = 0;
    std::string videoMedia;
    std::string format = "16:9";  // picture aspect, "4:3" or "16:9"
    std::vector<AudioTrack> audio;
    std::vector<SubService> subServices;
    std::vector<ProgrammeTemplate> programmes;
};

struct Bouquet {
    std::string name;
    std::string file;                   // file name under /config/mirado/
    // Test fixture: the name is listed and served as it stands, even when it is no plain file
    // name ("../services", "sub/x.tv", "CON"), to show what a client makes of it.
    bool rawFile = false;
    std::vector<std::string> channels;  // channel names; "---" inserts a marker entry
};

struct TimerEntry {
    std::string channel;
    std::string title;
    uint16_t eventId = 0;
    uint32_t type = 0x2C;
    int64_t beginInMinutes = 0;  // relative to the simulator's start
    uint32_t minutes = 60;
};

struct Credentials {
    std::string user;
    std::string password;
};

struct SimConfig {
    std::string address = "127.0.0.1";
    uint16_t webPort = 80;
    uint16_t streamPort = 31338;
    uint16_t telnetPort = 23;
    Credentials web{"root", "quenlaft"};
    Credentials telnet{"root", "plim7"};
    std::string mediaDir;      // empty: look for the generated media
    bool standby = false;      // power state at start
    std::string startChannel;  // name; empty: the first TV channel
    std::vector<Channel> channels;
    std::vector<Bouquet> bouquets;
    bool servicesEnd = true;  // false: the services file stops after its last entry, no "end"
    std::vector<TimerEntry> timers;
};

// Parses a configuration document. On failure returns nothing and sets a one-line error.
std::optional<SimConfig> ParseConfig(const std::string& jsonText, std::string& error);
std::optional<SimConfig> LoadConfigFile(const std::string& path, std::string& error);

// The built-in channel list, programme guide and settings.
const std::string& DefaultConfigJson();
SimConfig DefaultConfig();

}  // namespace satlyx::sim
