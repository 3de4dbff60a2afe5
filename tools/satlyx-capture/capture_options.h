#pragma once
// What satlyx-capture was asked to do, as read from its command line.

#include <cstdint>
#include <optional>
#include <string>

namespace satlyx::capture {

enum class Elementary { None, Video, Audio };
enum class Query { None, ListChannels, Zap, CurrentEvent };

struct CaptureOptions {
    std::string host = "192.168.1.20";
    int webPort = 80;
    int streamPort = 31338;
    int telnetPort = 23;
    bool udp = false;
    int udpPort = 30000;  // the video's local port; the audio's is the next one
    std::optional<std::pair<uint32_t, uint32_t>> pids;  // video, audio
    bool stopPlayback = false;
    bool skipPreparation = false;
    std::string login = "root";
    std::string password = "plim7";
    std::string output = "-";
    Elementary elementary = Elementary::None;
    double durationSeconds = 0;  // 0: until interrupted
    bool quiet = false;
    bool verbose = false;
    Query query = Query::None;
    int32_t zapChannel = 0;
};

}  // namespace satlyx::capture
