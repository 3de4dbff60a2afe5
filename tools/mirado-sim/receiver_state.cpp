/*
 * Models what the simulated receiver is tuned to and answers questions about it from the
 * configured channel list. The various zap calls resolve a number, key or reference to a channel
 * index and end in Tune, which is where channel, sub-service, audio track and mode change
 * together. Current and StateJson describe the result, and SourceForPid maps a PID to the media to
 * send. PIDs going out or coming in are compared after the PID shift, and generation_ goes up
 * whenever the tuning, the audio track or the shift changes.
 */
#include "tools/mirado-sim/receiver_state.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace satlyx::sim {
namespace {

// Empty fields are dropped, so later ones move forward: "1::5" gives two fields, not three.
// Callers index by position and check the count first.
std::vector<std::string> SplitFields(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    std::string field;
    for (char ch : text) {
        if (ch == separator) {
            if (!field.empty()) fields.push_back(field);
            field.clear();
        } else {
            field += ch;
        }
    }
    if (!field.empty()) fields.push_back(field);
    return fields;
}

// The check on digits and length comes first so that stoul can neither throw nor exceed 32 bits.
// It also turns away signs, spaces and a "0x" prefix.
std::optional<uint32_t> Hex(const std::string& text)
{
    if (text.empty() || text.size() > 8 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

bool SameTransponder(const Channel& a, const Channel& b)
{
    return a.tsid == b.tsid && a.onid == b.onid && a.ns == b.ns;
}

std::string TimerFileFor(const SimConfig& config, int64_t now)
{
    std::string text;
    for (const auto& t : config.timers) {
        std::string reference;
        // There is no break, so the last channel of that name wins; an unknown name leaves the
        // reference empty.
        for (const auto& c : config.channels)
            if (c.name == t.channel) reference = ServiceReference(c);
        text += "#SERVICE: " + reference + "\n";
        text += "#DESCRIPTION: /" + t.title + "\n";
        text += "#EVENT_ID " + std::to_string(t.eventId) + "\n";
        text += "#TYPE " + std::to_string(t.type) + "\n";
        // Start times fall on whole minutes: with now at 1000 and a start in 5 minutes, (16 + 5) *
        // 60 gives 1260.
        text += "#TIME_BEGIN " + std::to_string((now / 60 + t.beginInMinutes) * 60) + "\n";
        text += "#DURATION " + std::to_string(t.minutes * 60) + "\n";
    }
    return text;
}

}  // namespace

// The third field is the service type, 1 for television and 2 for radio. The ids that follow are
// hexadecimal without padding, in the order FindChannelByReference reads them back.
std::string ServiceReference(const Channel& c)
{
    char text[80];
    std::snprintf(text, sizeof text, "1:0:%d:%x:%x:%x:%x:0:0:0:", c.radio ? 2 : 1, c.sid, c.tsid,
                  c.onid, c.ns);
    return text;
}

// Type 7 marks a sub-service, which ZapToReference tests for. Only the sid is its own; the other
// ids come from the parent channel.
std::string SubServiceReference(const Channel& parent, uint16_t sid)
{
    char text[80];
    std::snprintf(text, sizeof text, "1:0:7:%x:%x:%x:%x:0:0:0:", sid, parent.tsid, parent.onid,
                  parent.ns);
    return text;
}

// The namespace comes second here, unlike in a service reference, and ZapToServiceKey depends on
// this order.
std::string ServiceKey(const Channel& c)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04x:%08x:%04x:%04x:%d:0", c.sid, c.ns, c.tsid, c.onid,
                  c.radio ? 2 : 1);
    return text;
}

const char* PowerStateName(PowerState state)
{
    switch (state) {
        case PowerState::On:
            return "on";
        case PowerState::Standby:
            return "standby";
        case PowerState::Off:
            return "off";
    }
    return "?";
}

ReceiverState::ReceiverState(const SimConfig& config, int64_t now)
    : config_(config), schedule_(config.channels, EpgSchedule::AnchorFor(now))
{
    for (size_t i = 0; i < config.channels.size(); ++i) {
        const auto& c = config.channels[i];
        // Without a configured start channel the first television channel is taken. If nothing
        // matches, channel_ keeps its initial value.
        if (config.startChannel.empty() ? !c.radio : c.name == config.startChannel) {
            channel_ = i;
            break;
        }
    }
    radio_ = CurrentChannel().radio;
    (radio_ ? lastRadio_ : lastTv_) = channel_;
    power_ = config.standby ? PowerState::Standby : PowerState::On;
    timerFile_ = TimerFileFor(config, now);
}

TunedService ReceiverState::Current() const
{
    const Channel& c = CurrentChannel();
    TunedService t;
    t.channel = &c;
    // A sub-service brings its own PIDs and format and has no choice of tracks, so `audio` is not
    // set on this path.
    if (sub_) {
        const SubService& s = c.subServices[*sub_];
        t.sub = &s;
        t.reference = SubServiceReference(c, s.sid);
        t.name = c.name + " - " + s.name;
        t.videoPid = Shifted(s.videoPid);
        t.audioPid = Shifted(s.audioPid);
        t.format = s.format;
        return t;
    }
    // Each channel needs at least one audio track, because Tune resets the index to 0.
    t.audio = &c.audio[audioIndex_];
    t.reference = ServiceReference(c);
    t.name = c.name;
    t.videoPid = Shifted(c.videoPid);
    t.audioPid = Shifted(t.audio->pid);
    t.format = c.format;
    return t;
}

// Expects a valid index; callers check it or take it from the list. The audio choice goes back to
// the first track because an index from the old channel means nothing on the new one. Tuning to
// the current channel again still counts as a new generation.
void ReceiverState::Tune(size_t channel, std::optional<size_t> sub)
{
    channel_ = channel;
    sub_ = sub;
    audioIndex_ = 0;
    const bool radio = config_.channels[channel].radio;
    radio_ = radio;
    (radio ? lastRadio_ : lastTv_) = channel;
    ++generation_;
}

bool ReceiverState::ZapToChannel(size_t index)
{
    if (index >= config_.channels.size()) return false;
    Tune(index, std::nullopt);
    return true;
}

bool ReceiverState::ZapToServiceKey(const std::string& key)
{
    const auto f = SplitFields(key, ':');
    // Four fields are enough; the type and anything after it are ignored.
    if (f.size() < 4) return false;
    const auto sid = Hex(f[0]), ns = Hex(f[1]), tsid = Hex(f[2]), onid = Hex(f[3]);
    if (!sid || !ns || !tsid || !onid) return false;
    for (size_t i = 0; i < config_.channels.size(); ++i) {
        const auto& c = config_.channels[i];
        if (c.sid == *sid && c.ns == *ns && c.tsid == *tsid && c.onid == *onid)
            return ZapToChannel(i);
    }
    return false;
}

// The first three fields, including the service type, are not compared; the four ids alone decide.
std::optional<size_t> ReceiverState::FindChannelByReference(const std::string& reference) const
{
    const auto f = SplitFields(reference, ':');
    if (f.size() < 7) return std::nullopt;
    const auto sid = Hex(f[3]), tsid = Hex(f[4]), onid = Hex(f[5]), ns = Hex(f[6]);
    if (!sid || !tsid || !onid || !ns) return std::nullopt;
    for (size_t i = 0; i < config_.channels.size(); ++i) {
        const auto& c = config_.channels[i];
        if (c.sid == *sid && c.tsid == *tsid && c.onid == *onid && c.ns == *ns) return i;
    }
    return std::nullopt;
}

bool ReceiverState::ZapToReference(const std::string& reference)
{
    const auto f = SplitFields(reference, ':');
    if (f.size() < 7) return false;
    // Sub-services are searched across all channels with the same tsid and onid, not just the
    // tuned one. The namespace is not compared here.
    if (f[2] == "7") {
        const auto sid = Hex(f[3]), tsid = Hex(f[4]), onid = Hex(f[5]);
        if (!sid || !tsid || !onid) return false;
        for (size_t i = 0; i < config_.channels.size(); ++i) {
            const auto& c = config_.channels[i];
            if (c.tsid != *tsid || c.onid != *onid) continue;
            for (size_t s = 0; s < c.subServices.size(); ++s) {
                if (c.subServices[s].sid != *sid) continue;
                // The main feed listed among the sub-services is the channel itself.
                Tune(i, c.subServices[s].sid == c.sid ? std::nullopt : std::optional<size_t>(s));
                return true;
            }
        }
        return false;
    }
    const auto index = FindChannelByReference(reference);
    return index && ZapToChannel(*index);
}

// Channel numbers are positions in this list, starting at 1, so television and radio are numbered
// separately. With TV, radio, TV configured, number 2 in television mode is channel index 2.
std::vector<size_t> ReceiverState::ModeChannels() const
{
    std::vector<size_t> list;
    for (size_t i = 0; i < config_.channels.size(); ++i)
        if (config_.channels[i].radio == radio_) list.push_back(i);
    return list;
}

int64_t ReceiverState::CurrentNumber() const
{
    const auto list = ModeChannels();
    for (size_t n = 0; n < list.size(); ++n)
        if (list[n] == channel_) return static_cast<int64_t>(n) + 1;
    return 0;
}

bool ReceiverState::ZapToNumber(int64_t number)
{
    const auto list = ModeChannels();
    if (number < 1 || number > static_cast<int64_t>(list.size())) return false;
    return ZapToChannel(list[static_cast<size_t>(number - 1)]);
}

// Expects the PID as shifted, the way Current reports it. Choosing the track already playing
// succeeds without a new generation, and a tuned sub-service refuses any choice.
bool ReceiverState::SelectAudio(uint16_t pid)
{
    if (sub_) return false;
    const auto& tracks = CurrentChannel().audio;
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (Shifted(tracks[i].pid) != pid) continue;
        if (audioIndex_ != i) {
            audioIndex_ = i;
            ++generation_;
        }
        return true;
    }
    return false;
}

void ReceiverState::SetPidShift(uint16_t shift)
{
    if (shift == pidShift_) return;
    pidShift_ = shift;
    ++generation_;
}

void ReceiverState::SetRadioMode(bool radio)
{
    if (radio == radio_) return;
    // Goes back to the last channel used in that mode, or to the first one configured if there was
    // none. Tune then sets radio_, so the mode and the channel cannot disagree.
    std::optional<size_t> target = radio ? lastRadio_ : lastTv_;
    if (!target) {
        for (size_t i = 0; i < config_.channels.size() && !target; ++i)
            if (config_.channels[i].radio == radio) target = i;
    }
    // A receiver without radio services stays where it is.
    if (target) Tune(*target, std::nullopt);
}

std::optional<StreamSource> ReceiverState::SourceForPid(uint16_t pid) const
{
    const Channel& tuned = CurrentChannel();
    for (const auto& c : config_.channels) {
        // Any service on the tuned transponder can be streamed, not just the tuned one, but PIDs
        // on other transponders are not found. If services share a PID, the first in configuration
        // order wins.
        if (!SameTransponder(c, tuned)) continue;
        // A radio channel's video PID is skipped, so it cannot hide another service using that
        // number.
        if (!c.radio && Shifted(c.videoPid) == pid) return StreamSource{c.videoMedia, true};
        for (const auto& a : c.audio)
            if (Shifted(a.pid) == pid) return StreamSource{a.media, false};
        for (const auto& s : c.subServices) {
            if (Shifted(s.videoPid) == pid) return StreamSource{s.videoMedia, true};
            if (Shifted(s.audioPid) == pid) return StreamSource{s.audioMedia, false};
        }
    }
    return std::nullopt;
}

std::string ReceiverState::StateJson() const
{
    const auto t = Current();
    nlohmann::json j;
    j["power"] = PowerStateName(power_);
    j["mode"] = radio_ ? "radio" : "tv";
    j["playback"] = playback_ ? "running" : "stopped";
    j["sectionsd"] = sectionsd_ ? "running" : "stopped";
    j["service"] = t.name;
    j["reference"] = t.reference;
    j["video_pid"] = t.videoPid;
    j["audio_pid"] = t.audioPid;
    j["channel_number"] = CurrentNumber();
    j["timer_file_bytes"] = timerFile_.size();
    j["timer_reloads"] = timerReloads_;
    j["shell_commands"] = shellCommands_;
    return j.dump() + "\n";
}

}  // namespace satlyx::sim
