#pragma once
// Pausing, going back and recording as the viewer follows them: what the keys ask of the capture
// filter, the status text of the position and the recording, a recording that ended by itself,
// and a store that got less room than asked for, said once.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace satlyx::viewer {

// Page Up and Page Down move by this much.
inline constexpr int64_t kTimeshiftStepMs = 30000;
// How long a note about the store stays in the status bar (timer ticks of a second).
inline constexpr int kStoreNoteTicks = 8;

// String-table ids of the recording's messages (each with the file's path for %s) and the
// store's notes.
inline constexpr int kMessageRecordingNeedsTimeshift = 1400;
inline constexpr int kMessageRecordingCannotCreate = 1401;
inline constexpr int kMessageRecordingExists = 1402;
inline constexpr int kMessageRecordingDiskFull = 1403;
inline constexpr int kMessageRecordingWriteError = 1404;
inline constexpr int kTextStoreShort = 1405;
inline constexpr int kTextStoreNoRoom = 1406;
inline constexpr int kTextStoreFailed = 1407;
inline constexpr int kTextRecordStart = 1408;
inline constexpr int kTextRecordStop = 1409;
inline constexpr int kMessageRecordingNoStore = 1410;

// The minutes the capture filter is asked for: the setting within 0 (off) and the filter's
// largest.
int32_t TimeshiftMinutesFor(int32_t setting);

// The message for a recording state of the capture filter (parameter 32) that says why the
// recording could not start or ended by itself; 0 for idle and recording.
int RecordingEndMessage(int64_t state);

enum class RecordingKeyAction { Start, Stop, NeedsTimeshift };
// 'X' and the menu entry: without timeshift there is nothing to record from.
RecordingKeyAction ActionForRecordingKey(bool timeshiftOn, bool recording);
// Whether the store the filter reports (parameter 26, second output) can be recorded from: one
// measuring the stream or keeping it, not none and not one a disk error ended.
bool StoreCanRecord(int64_t keeping);

// What one tick read of the filter; a code it refused stays empty.
struct TimeshiftReading {
    std::optional<int64_t> behindMs;    // parameter 27
    int64_t keptMs = 0;                 // its second output
    std::optional<int64_t> recordState;  // parameter 32
    int64_t recordedMs = 0;
    std::optional<int64_t> keeping;  // parameter 26, second output
    // The graph is paused; the time of the tick (a millisecond clock).
    bool paused = false;
    uint32_t nowMs = 0;
};

struct TimeshiftTick {
    // " REC 00:12:34" while the filter records, else empty.
    std::string recordingText;
    // " -00:42" while behind live, else empty.
    std::string positionText;
    // A note about the store to show instead (a text id), 0 for none.
    int noteId = 0;
    // A recording that ended by itself: the message to show (with `endedPath`), 0 for none.
    int endedMessage = 0;
    std::string endedPath;
};

class TimeshiftWatch {
   public:
    // The viewer started a recording into `path`.
    void RecordingStarted(const std::string& path);
    // The viewer ended it ('X', a channel switch, the close): no message follows.
    void RecordingStopped();
    bool Recording() const { return recording_; }
    TimeshiftTick Tick(const TimeshiftReading& reading);

   private:
    bool recording_ = false;
    std::string path_;
    // Each reason the store gives is said once in a run.
    std::array<bool, 8> said_{};
    int noteId_ = 0;
    int noteTicks_ = 0;
    // While paused the filter's output stands still and cannot tell how far behind it falls:
    // the distance at the pause grows with the clock, up to what the store keeps.
    std::optional<uint32_t> pausedAtMs_;
    int64_t behindAtPauseMs_ = 0;
};

}  // namespace satlyx::viewer
