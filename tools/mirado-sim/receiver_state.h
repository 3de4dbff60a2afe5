#pragma once
// What the simulated receiver is doing: the service it shows, its audio track, power state,
// TV/radio mode, its own playback and section daemon, and its timer file. Every service of the
// simulator reads and changes this one object on the simulator's network thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/mirado-sim/epg_schedule.h"
#include "tools/mirado-sim/sim_config.h"

namespace satlyx::sim {

enum class PowerState { On, Standby, Off };

// The service being shown: a channel, or one of its sub-services.
struct TunedService {
    const Channel* channel = nullptr;
    const SubService* sub = nullptr;  // set when a sub-service other than the main one is shown
    const AudioTrack* audio = nullptr;
    std::string reference;  // "1:0:1:..." or "1:0:7:..." for a sub-service
    std::string name;
    uint16_t videoPid = 0;
    uint16_t audioPid = 0;
    std::string format;
};

// A PID that the streaming server can send: which media and whose channel.
struct StreamSource {
    std::string media;
    bool video = false;
};

std::string ServiceReference(const Channel& c);
std::string SubServiceReference(const Channel& parent, uint16_t sid);
// Fixed-width key line of the services file, e.g. "6dca:00c00000:0437:0001:1:0".
std::string ServiceKey(const Channel& c);
const char* PowerStateName(PowerState state);

class ReceiverState {
   public:
    ReceiverState(const SimConfig& config, int64_t now);

    const SimConfig& Config() const { return config_; }
    const EpgSchedule& Schedule() const { return schedule_; }

    TunedService Current() const;
    size_t CurrentChannelIndex() const { return channel_; }
    const Channel& CurrentChannel() const { return config_.channels[channel_]; }
    bool OnSubService() const { return sub_.has_value(); }

    // Switches; each returns false (and changes nothing) when the target is unknown.
    bool ZapToChannel(size_t index);
    bool ZapToServiceKey(const std::string& key);
    bool ZapToReference(const std::string& reference);  // any service or sub-service reference
    bool ZapToNumber(int64_t number);                   // 1-based, in the current mode's list
    bool SelectAudio(uint16_t pid);
    void SetRadioMode(bool radio);
    bool RadioMode() const { return radio_; }

    // Channel list of the current mode, in configuration order.
    std::vector<size_t> ModeChannels() const;
    int64_t CurrentNumber() const;
    std::optional<size_t> FindChannelByReference(const std::string& reference) const;

    // The PIDs the streaming server sends: those of every service on the current transponder.
    std::optional<StreamSource> SourceForPid(uint16_t pid) const;
    // Moves every PID the receiver names and streams by shift (0: the configured ones), as a
    // firmware update may; the streams of the old PIDs end.
    void SetPidShift(uint16_t shift);
    uint16_t Shifted(uint16_t pid) const
    {
        return pid == 0 ? 0 : static_cast<uint16_t>(pid + pidShift_);
    }
    // Changes whenever what is tuned changes; stream connections watch it.
    uint64_t Generation() const { return generation_; }

    PowerState Power() const { return power_; }
    void SetPower(PowerState state) { power_ = state; }
    bool PlaybackRunning() const { return playback_; }
    void SetPlayback(bool running) { playback_ = running; }
    bool SectionsdRunning() const { return sectionsd_; }
    void SetSectionsd(bool running) { sectionsd_ = running; }

    const std::string& TimerFile() const { return timerFile_; }
    void SetTimerFile(std::string text) { timerFile_ = std::move(text); }
    int TimerReloads() const { return timerReloads_; }
    void CountTimerReload() { ++timerReloads_; }

    void RecordShellCommand(const std::string& line) { shellCommands_.push_back(line); }
    const std::vector<std::string>& ShellCommands() const { return shellCommands_; }

    // Machine-readable summary for tests (JSON).
    std::string StateJson() const;

   private:
    void Tune(size_t channel, std::optional<size_t> sub);

    const SimConfig& config_;
    EpgSchedule schedule_;
    size_t channel_ = 0;
    std::optional<size_t> sub_;
    size_t audioIndex_ = 0;
    bool radio_ = false;
    std::optional<size_t> lastTv_;
    std::optional<size_t> lastRadio_;
    uint64_t generation_ = 0;
    uint16_t pidShift_ = 0;
    PowerState power_ = PowerState::On;
    bool playback_ = true;
    bool sectionsd_ = true;
    std::string timerFile_;
    int timerReloads_ = 0;
    std::vector<std::string> shellCommands_;
};

}  // namespace satlyx::sim
