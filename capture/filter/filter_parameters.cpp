/*
 * Carries out the parameter interface through one table, whose rows pair a code with a function
 * for reading and one for writing. Find returns the row, and its function then works on the filter
 * with the caller's raw outputs or value. Some rows only touch the filter's own fields; others
 * pass the work to the receiver, the streaming service or the timeshift session. Texts are
 * replaced under the settings lock while the numeric settings are atomics, and receiver requests
 * work on copies of the texts, so that lock is not held while the receiver answers. The helpers at
 * the top do the copying between caller memory and the filter.
 */
#include "capture/filter/filter_parameters.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "capture/filter/capture_filter.h"
#include "capture/timeshift/timeshift_session.h"

namespace satlyx::capture {
namespace {

// What parameter 26 tells a host about the store of the running stream.
enum class Keeping : int64_t { Nothing = 0, Measuring = 1, All = 2, Less = 3, NoRoom = 4, Failed = 5 };

// Only the Off state leaves the switch and goes on to StartRefused, so an earlier refusal cannot
// hide the state of a store that is in use. Off after a refused start gives NoRoom, plain Off
// gives Nothing.
Keeping KeepingOf(const TimeshiftSession& timeshift)
{
    switch (timeshift.State()) {
        case StoreState::Measuring:
            return Keeping::Measuring;
        case StoreState::Full:
            return Keeping::All;
        case StoreState::Reduced:
            return Keeping::Less;
        case StoreState::Failed:
            return Keeping::Failed;
        case StoreState::Off:
            break;
    }
    return timeshift.StartRefused() ? Keeping::NoRoom : Keeping::Nothing;
}

// The caller's 64-bit integers and text buffers are plain memory of unknown alignment.
void WriteInt64(void* out, int64_t value)
{
    std::memcpy(out, &value, sizeof value);
}

int64_t ReadInt64(const void* in)
{
    int64_t value = 0;
    std::memcpy(&value, in, sizeof value);
    return value;
}

// Cuts the text to fit and puts the zero right behind it: of 300 characters for a 264-byte buffer,
// 263 are copied and the zero lands at index 263. Bytes after the zero keep their old content.
// size must be at least 1, since size - 1 would wrap around for 0.
void WriteText(void* out, size_t size, std::string_view text)
{
    size_t length = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), length);
    static_cast<char*>(out)[length] = '\0';
}

// A caller's zero-terminated text, read no further than limit characters.
std::string ReadText(const void* in, size_t limit)
{
    const auto* text = static_cast<const char*>(in);
    size_t length = 0;
    // The limit is tested before the character is read, so the byte at index limit is not touched
    // even when no zero was found.
    while (length < limit && text[length] != '\0') {
        ++length;
    }
    return std::string(text, length);
}

// A store longer than a day is a mistake, not a wish.
constexpr int64_t kMaxTimeshiftMinutes = 24 * 60;

// Drops the upper 32 bits and keeps the sign of the lower ones: 0x100000005 becomes 5, and
// 0xFFFFFFFF becomes -1. Setters that use it therefore ignore whatever a caller leaves in the
// upper half.
int32_t LowHalf(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint64_t>(value));
}

}  // namespace

// Shared by the three text rows, which name their target through the member pointer. A null
// pointer is refused and the old text stays; an empty text is accepted and stored.
CallResult FilterParameters::SetText(CaptureFilter& filter, int64_t value,
                                     std::string CaptureFilter::*field)
{
    if (value == 0) {
        return CallResult::NullPointer;
    }
    const auto* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
    // Copied before the lock is taken, so the caller's memory is not read while other threads wait
    // for the settings. At most 263 characters are kept, which WriteText can hand back whole in a
    // 264-byte buffer.
    std::string text = ReadText(pointer, CaptureFilter::kTextField - 1);
    std::lock_guard guard(filter.settingsLock_);
    filter.*field = std::move(text);
    return CallResult::Ok;
}

// Searches the table row by row. The table is built once, on the first call, and lives until the
// program ends, so callers may keep the returned pointer.
const FilterParameters::Row* FilterParameters::Find(int64_t code)
{
    using P = FilterParameter;
    using F = CaptureFilter;
    // The lambdas capture nothing, which lets them convert to the plain function pointers of Row;
    // what they need has to come in through the filter argument. A nullptr in the third place
    // means the code cannot be read, in the fourth that it cannot be set.
    static const Row rows[] = {
        {P::IPAddress, false,
         [](F& f, void* out1, void*) {
             WriteText(out1, CaptureFilter::kTextField, f.Host());
             return CallResult::Ok;
         },
         [](F& f, int64_t value) { return SetText(f, value, &F::host_); }},
        {P::Login, false,
         [](F& f, void* out1, void*) {
             WriteText(out1, CaptureFilter::kTextField, f.Login());
             return CallResult::Ok;
         },
         [](F& f, int64_t value) { return SetText(f, value, &F::login_); }},
        {P::Password, false,
         [](F& f, void* out1, void*) {
             WriteText(out1, CaptureFilter::kTextField, f.Password());
             return CallResult::Ok;
         },
         [](F& f, int64_t value) { return SetText(f, value, &F::password_); }},
        {P::StopPlayback, false,
         [](F& f, void* out1, void*) {
             WriteInt64(out1, f.stopPlayback_);
             return CallResult::Ok;
         },
         [](F& f, int64_t value) {
             f.stopPlayback_ = LowHalf(value);
             return CallResult::Ok;
         }},
        {P::TelnetReachable, false,
         [](F& f, void* out1, void*) {
             // A probe result of 0 means that the port answered. The output is written in both
             // cases, so a caller finds 0 there along with HelperFailed.
             int probe = f.receiver_.ProbePort(f.Host(), f.TelnetPort());
             WriteInt64(out1, probe == 0 ? 1 : 0);
             return probe == 0 ? CallResult::Ok : CallResult::HelperFailed;
         },
         nullptr},
        {P::ChannelListEntry, true,
         [](F& f, void* out1, void* out2) {
             // Emptied first, so that a list request or an unknown index leaves a valid empty name
             // behind.
             WriteText(out1, CaptureFilter::kTextField, "");
             int64_t index = ReadInt64(out2);
             // out2 carries the request in and the answer out. A negative index loads the list and
             // returns the last valid index; an index from 0 up returns that entry's name and, in
             // place of the index, its number.
             if (index < 0) {
                 CallResult loaded = f.receiver_.RequestChannelList(f.Host(), f.WebPort());
                 // After Busy the index stays negative, so the caller can repeat the same call.
                 // Any other result, failures included, reports the last index the receiver access
                 // holds.
                 if (loaded != CallResult::Busy) {
                     WriteInt64(out2, f.receiver_.LastChannelIndex());
                 }
                 return loaded;
             }
             std::string name;
             uint64_t number = 0;
             if (!f.receiver_.ChannelEntry(index, name, number)) {
                 WriteInt64(out2, -1);
                 return CallResult::Failed;
             }
             WriteText(out1, CaptureFilter::kTextField, name);
             WriteInt64(out2, static_cast<int64_t>(number));
             return CallResult::Ok;
         },
         nullptr},
        {P::ZapTo, false, nullptr,
         [](F& f, int64_t value) {
             // One copy serves both the zap and the picture query, so a host changed on another
             // thread in between cannot split them over two receivers.
             const std::string host = f.Host();
             CallResult zapped = f.receiver_.RequestZap(host, f.WebPort(), LowHalf(value));
             // Busy means the request was refused, so the picture data still belongs to the
             // current channel and is kept.
             if (zapped == CallResult::Busy) {
                 return zapped;
             }
             // Cleared even when the zap failed, because the old size and aspect may no longer fit
             // what the receiver shows.
             f.SetPicture(PictureInfo{});
             if (zapped != CallResult::Ok) {
                 return zapped;
             }
             // The picture query decides the result, so a zap that worked can still report a
             // failure here.
             return f.RefreshPictureInfo(host);
         }},
        {P::CurrentChannel, false,
         [](F& f, void* out1, void*) {
             int32_t channel = 0;
             CallResult result = f.receiver_.RequestCurrentChannel(f.Host(), f.WebPort(), channel);
             if (result == CallResult::Busy) {
                 return result;
             }
             // Only the lower half is the answer; the caller's upper half stays as it was.
             auto previous = static_cast<uint64_t>(ReadInt64(out1));
             // The cast to uint32_t stops sign extension: a channel of -1 would otherwise set the
             // upper half as well. With 0x100000007 in the caller's integer and channel 5, the
             // result is 0x100000005.
             WriteInt64(out1, static_cast<int64_t>((previous & 0xFFFFFFFF00000000ull) |
                                                   static_cast<uint32_t>(channel)));
             return result;
         },
         nullptr},
        {P::CurrentEvent, true,
         [](F& f, void* out1, void* out2) {
             // out1 is an input here: the caller puts the channel in its lower half, and the
             // answer goes to out2 as text.
             auto channel = static_cast<uint32_t>(LowHalf(ReadInt64(out1)));
             std::string line;
             CallResult result =
                 f.receiver_.RequestCurrentEvent(f.Host(), f.WebPort(), channel, line);
             if (result == CallResult::Busy) {
                 return result;
             }
             WriteText(out2, CaptureFilter::kTextField, line);
             return result;
         },
         nullptr},
        {P::SyncState, false,
         [](F& f, void* out1, void* out2) {
             // One status copy serves the whole answer, so the sync word and the resync count come
             // from the same moment. Without a status the count is 0 and out2 is not written.
             auto status = f.streaming_.Status();
             if (!status) {
                 WriteInt64(out1, 0);
                 return CallResult::Ok;
             }
             if (out2 != nullptr) {
                 int64_t word = 0;
                 if (status->waitingForSync) {
                     // Bit 0x01 stands for waiting, 0x80 is added while no video was seen and 0x40
                     // while no audio was seen. Waiting with neither gives 0xC1, with video only
                     // 0x41, with both 0x01; a stream in sync gives 0.
                     word = status->videoSeen ? 0x01 : 0x81;
                     if (!status->audioSeen) {
                         word |= 0x40;
                     }
                 }
                 WriteInt64(out2, word);
             }
             // The first sync is not counted as a resync: a count of 3 reports 2. Converting
             // before the subtraction lets a count of 0 become -1, which the next line turns into
             // 0.
             int64_t resyncs = static_cast<int64_t>(status->resyncCount) - 1;
             WriteInt64(out1, f.state_ == FilterState::Running && resyncs > 0 ? resyncs : 0);
             return CallResult::Ok;
         },
         nullptr},
        {P::AspectRatio, false,
         [](F& f, void* out1, void*) {
             CallResult refreshed = f.RefreshPictureInfo(f.Host());
             if (refreshed == CallResult::Busy) {
                 return refreshed;
             }
             // A failed query is told through the value -1 while the call itself returns Ok; only
             // Busy comes back as a result, with the output untouched.
             WriteInt64(out1, refreshed == CallResult::Ok ? f.Aspect4by3() : -1);
             return CallResult::Ok;
         },
         nullptr},
        {P::Bitrates, true,
         [](F& f, void* out1, void* out2) {
             if (f.streaming_.Status() && f.state_ == FilterState::Running) {
                 // When the running stream has no rates to give, both outputs keep what the caller
                 // put there. Zeros are written only when there is no status or the filter is not
                 // running.
                 if (auto rates = f.streaming_.QueryBitrates()) {
                     WriteInt64(out1, rates->audioBitsPerSecond);
                     WriteInt64(out2, rates->videoBitsPerSecond);
                 }
             } else {
                 WriteInt64(out1, 0);
                 WriteInt64(out2, 0);
             }
             return CallResult::Ok;
         },
         nullptr},
        {P::PictureSize, true,
         [](F& f, void* out1, void* out2) {
             CallResult refreshed = f.RefreshPictureInfo(f.Host());
             if (refreshed == CallResult::Busy) {
                 return refreshed;
             }
             // Width and height are taken from one copy, so a change on another thread cannot mix
             // two pictures. A failed query reports 0 by 0 with Ok.
             const PictureInfo picture = f.Picture();
             bool ok = refreshed == CallResult::Ok;
             WriteInt64(out1, ok ? picture.width : 0);
             WriteInt64(out2, ok ? picture.height : 0);
             return CallResult::Ok;
         },
         nullptr},
        {P::AudioSampleRate, false,
         [](F& f, void* out1, void*) {
             auto status = f.streaming_.Status();
             WriteInt64(out1, status && f.state_ == FilterState::Running ? status->audioSampleRate
                                                                         : 0);
             return CallResult::Ok;
         },
         nullptr},
        {P::EventDetails, true,
         [](F& f, void* out1, void* out2) {
             // out1 is read, not written: it holds the event's id as text, and the details go to
             // out2, cut to 1023 characters.
             std::string eventId = ReadText(out1, CaptureFilter::kDetailsField);
             std::string details;
             CallResult result =
                 f.receiver_.RequestEventDetails(f.Host(), f.WebPort(), eventId, details);
             if (result == CallResult::Busy) {
                 return result;
             }
             WriteText(out2, CaptureFilter::kDetailsField, details);
             return result;
         },
         nullptr},
        {P::SkipPreparation, false,
         [](F& f, void* out1, void*) {
             WriteInt64(out1, f.skipPreparation_);
             return CallResult::Ok;
         },
         [](F& f, int64_t value) {
             f.skipPreparation_ = LowHalf(value);
             return CallResult::Ok;
         }},
        {P::ForcedPids, true,
         [](F& f, void* out1, void* out2) {
             // Loaded once, so both outputs come from the same setting. A value of 0x20000000201
             // reads back as 0x201 in out1 (audio) and 0x200 in out2 (video); 0 means that nothing
             // is forced.
             const uint64_t pids = f.forcedPids_;
             WriteInt64(out1, static_cast<int64_t>(pids & 0xFFFFFFFFu));
             WriteInt64(out2, static_cast<int64_t>(pids >> 32));
             return CallResult::Ok;
         },
         [](F& f, int64_t value) {
             f.forcedPids_ = static_cast<uint64_t>(value);
             return CallResult::Ok;
         }},
        {P::RestartDaemons, false, nullptr,
         [](F& f, int64_t) {
             // Host, login and password are copied together, so the session cannot mix old and new
             // settings. The value passed in is ignored.
             const F::ReceiverTexts texts = f.Texts();
             // A port that does not answer ends the call with Failed before a telnet session is
             // tried; after that the session's own result is returned.
             if (f.receiver_.ProbePort(texts.host, f.TelnetPort()) != 0) {
                 return CallResult::Failed;
             }
             return f.receiver_.RunTelnetSession(kRestartDaemonsCommand, texts.login,
                                                 texts.password, texts.host, f.TelnetPort());
         }},
        {P::AudioMarker, false,
         [](F& f, void* out1, void*) {
             WriteInt64(out1, f.streaming_.AudioMarkerSeen());
             return CallResult::Ok;
         },
         [](F& f, int64_t value) {
             f.streaming_.SetAudioMarkerSeen(LowHalf(value));
             return CallResult::Ok;
         }},
        {P::AudioMarkerEvent, false, nullptr,
         [](F& f, int64_t value) {
             f.streaming_.SetAudioMarkerEvent(static_cast<uint32_t>(LowHalf(value)));
             return CallResult::Ok;
         }},
        {P::ReceiverMode, false,
         [](F& f, void* out1, void*) {
             ReceiverMode mode = ReceiverMode::Unknown;
             CallResult result = f.receiver_.RequestModeStatus(f.Host(), f.WebPort(), mode);
             if (result == CallResult::Busy) {
                 return result;
             }
             // Written for failures too, so mode starts as Unknown to give the caller a defined
             // value. Busy leaves the output alone.
             WriteInt64(out1, static_cast<int64_t>(mode));
             return result;
         },
         [](F& f, int64_t value) {
             // Any value with a non-zero lower half asks for the same mode; only the choice
             // between zero and non-zero reaches the receiver.
             return f.receiver_.RequestModeSwitch(f.Host(), f.WebPort(), LowHalf(value) != 0);
         }},
        {P::UDPStreaming, false,
         [](F& f, void* out1, void*) {
             WriteInt64(out1, f.streaming_.UdpMode() ? 1 : 0);
             return CallResult::Ok;
         },
         [](F& f, int64_t value) {
             f.streaming_.SetUdpMode(LowHalf(value) != 0);
             return CallResult::Ok;
         }},
        {P::WebPort, false, nullptr,
         [](F& f, int64_t value) {
             // Zero is refused and the old port stays. Requests read the port when they start, so
             // a new one counts from the next request on.
             if (value == 0) {
                 return CallResult::NullPointer;
             }
             f.webPort_ = LowHalf(value);
             return CallResult::Ok;
         }},
        // Timeshift and recording: they fail without a session to act on.
        {P::TimeshiftMinutes, false,
         [](F& f, void* out1, void* out2) {
             if (!f.timeshift_) return CallResult::Failed;
             WriteInt64(out1, f.timeshift_->Minutes());
             // The second output is optional in this and the other timeshift and recording
             // queries, whose rows do not demand it, hence the test before writing.
             if (out2) WriteInt64(out2, static_cast<int64_t>(KeepingOf(*f.timeshift_)));
             return CallResult::Ok;
         },
         [](F& f, int64_t value) {
             // The range is checked on the full 64 bits, before the cast: 4294967301 would
             // otherwise shrink to 5 minutes. 0 and 1440 are accepted, 1441 and -1 fail and leave
             // the setting as it was.
             if (!f.timeshift_ || value < 0 || value > kMaxTimeshiftMinutes) {
                 return CallResult::Failed;
             }
             f.timeshift_->SetMinutes(static_cast<uint32_t>(value));
             return CallResult::Ok;
         }},
        {P::TimeshiftPosition, false,
         [](F& f, void* out1, void* out2) {
             if (!f.timeshift_) return CallResult::Failed;
             WriteInt64(out1, f.timeshift_->BehindLiveMs());
             if (out2) WriteInt64(out2, f.timeshift_->KeptMs());
             return CallResult::Ok;
         },
         nullptr},
        {P::TimeshiftSeek, false, nullptr,
         [](F& f, int64_t value) {
             // The session is tested first, so SeekByMs is not reached through a null pointer. A
             // missing session and a refused seek look the same to the caller.
             return f.timeshift_ && f.timeshift_->SeekByMs(value) ? CallResult::Ok
                                                                  : CallResult::Failed;
         }},
        {P::TimeshiftLive, false, nullptr,
         [](F& f, int64_t) {
             return f.timeshift_ && f.timeshift_->GoLive() ? CallResult::Ok : CallResult::Failed;
         }},
        {P::RecordStart, false, nullptr,
         [](F& f, int64_t value) {
             if (!f.timeshift_) return CallResult::Failed;
             // The missing session is reported before the null path, so a null path without a
             // session gives Failed, not NullPointer.
             if (value == 0) return CallResult::NullPointer;
             const auto* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
             // A path longer than 1023 characters is cut there, and the recording is started with
             // the shortened path.
             const std::string path = ReadText(pointer, CaptureFilter::kDetailsField - 1);
             // Every disk error becomes Failed; which one it was does not reach the caller through
             // this code.
             return f.timeshift_->StartRecording(path) == DiskError::None ? CallResult::Ok
                                                                          : CallResult::Failed;
         }},
        {P::RecordStop, false, nullptr,
         [](F& f, int64_t) {
             if (!f.timeshift_) return CallResult::Failed;
             f.timeshift_->StopRecording();
             return CallResult::Ok;
         }},
        {P::RecordState, false,
         [](F& f, void* out1, void* out2) {
             if (!f.timeshift_) return CallResult::Failed;
             WriteInt64(out1, static_cast<int64_t>(f.timeshift_->Recording()));
             if (out2) WriteInt64(out2, f.timeshift_->RecordedMs());
             return CallResult::Ok;
         },
         nullptr},
    };
    for (const Row& row : rows) {
        // Compared in 64 bits, so 0x100000001 does not pass for code 1.
        if (static_cast<int64_t>(row.code) == code) return &row;
    }
    return nullptr;
}

}  // namespace satlyx::capture
