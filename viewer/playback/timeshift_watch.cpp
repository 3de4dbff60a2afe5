/*
 * Turns readings of the capture filter into status text, store notes and messages about ended
 * recordings. RecordingStarted and RecordingStopped keep a flag that Tick compares with the
 * filter's record state: when the filter no longer records but the flag is still set, Tick clears
 * it and looks up the reason, so an end is told once. The pause distance and the remaining note
 * time also live between ticks, so one object has to get the readings in time order.
 */
#include "viewer/playback/timeshift_watch.h"

#include <algorithm>
#include <utility>

#include "viewer/settings/viewer_settings.h"
#include "viewer/shell/status/status_bar_model.h"

namespace satlyx::viewer {

namespace {

constexpr int64_t kFilterRecording = 1;  // parameter 32

// Parameter 26's second output: what the running stream's store keeps.
enum Keeping : int64_t { kKeepsLess = 3, kNoRoom = 4, kDiskError = 5 };

int NoteFor(int64_t keeping)
{
    switch (keeping) {
        case kKeepsLess:
            return kTextStoreShort;
        case kNoRoom:
            return kTextStoreNoRoom;
        case kDiskError:
            return kTextStoreFailed;
        default:
            return 0;
    }
}

}  // namespace

int32_t TimeshiftMinutesFor(int32_t setting)
{
    return std::clamp(setting, 0, kMaxTimeshiftMinutes);
}

int RecordingEndMessage(int64_t state)
{
    // Parameter 32: 2 disk full, 3 cannot be made, 4 exists, 5 write error.
    constexpr std::pair<int64_t, int> kEnds[] = {{2, kMessageRecordingDiskFull},
                                                 {3, kMessageRecordingCannotCreate},
                                                 {4, kMessageRecordingExists},
                                                 {5, kMessageRecordingWriteError}};
    for (const auto& [code, message] : kEnds) {
        if (code == state) return message;
    }
    return 0;
}

RecordingKeyAction ActionForRecordingKey(bool timeshiftOn, bool recording)
{
    // A running recording is tested first, so the key can still stop it when timeshift is off.
    if (recording) return RecordingKeyAction::Stop;
    return timeshiftOn ? RecordingKeyAction::Start : RecordingKeyAction::NeedsTimeshift;
}

bool StoreCanRecord(int64_t keeping)
{
    return keeping >= 1 && keeping <= kKeepsLess;
}

void TimeshiftWatch::RecordingStarted(const std::string& path)
{
    recording_ = true;
    path_ = path;
}

void TimeshiftWatch::RecordingStopped()
{
    recording_ = false;
}

TimeshiftTick TimeshiftWatch::Tick(const TimeshiftReading& reading)
{
    TimeshiftTick tick;
    const bool filterRecords = reading.recordState && *reading.recordState == kFilterRecording;
    if (recording_ && !filterRecords) {
        // A filter that no longer answers went with a rebuild or the close, which ended the
        // recording properly; only an end of its own is worth a message.
        recording_ = false;
        if (reading.recordState) {
            tick.endedMessage = RecordingEndMessage(*reading.recordState);
            if (tick.endedMessage) tick.endedPath = path_;
        }
    }

    std::optional<int64_t> behindMs = reading.behindMs;
    if (reading.paused && behindMs) {
        if (!pausedAtMs_) {
            pausedAtMs_ = reading.nowMs;
            behindAtPauseMs_ = *behindMs;
        }
        // Paused at 10000 ms with 5000 ms behind, a tick at 14000 gives 9000; if the store keeps
        // 8000, the result is 8000. It never falls below the filter's own reading. The unsigned
        // difference stays right when the 32-bit clock wraps during the pause.
        const int64_t grown = behindAtPauseMs_ + static_cast<uint32_t>(reading.nowMs - *pausedAtMs_);
        behindMs = std::max(*behindMs, std::min(grown, std::max(reading.keptMs, *behindMs)));
    } else {
        pausedAtMs_.reset();
    }

    if (filterRecords) tick.recordingText = " " + RecordingTimeText(reading.recordedMs);
    if (behindMs) {
        const std::string position = TimeshiftPositionText(*behindMs);
        if (!position.empty()) tick.positionText = " " + position;
    }

    // The value indexes said_, so its range is checked first.
    if (reading.keeping && *reading.keeping >= 0 &&
        static_cast<size_t>(*reading.keeping) < said_.size()) {
        const int note = NoteFor(*reading.keeping);
        bool& said = said_[static_cast<size_t>(*reading.keeping)];
        if (note && !said) {
            said = true;
            noteId_ = note;
            noteTicks_ = kStoreNoteTicks;
        }
    }
    // The tick that sets a note also counts, so it shows for eight ticks in all; a new note
    // replaces the old one and starts the count again.
    if (noteTicks_ > 0) {
        --noteTicks_;
        tick.noteId = noteId_;
    }
    return tick;
}

}  // namespace satlyx::viewer
