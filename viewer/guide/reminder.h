#pragma once
// The reminder: one message box with the user's own text, after a number of minutes or at a
// clock time (today, or tomorrow when that time has passed). Its state and rules; the dialog and
// the main window's timer 2 carry them out.

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/guide/local_time.h"

namespace satlyx::viewer {

enum class ReminderMode { In = 0, At = 1 };

struct ClockTime {
    int hour = 0;
    int minute = 0;
    bool operator==(const ClockTime&) const = default;
};

inline constexpr size_t kReminderMessageRoom = 255;
inline constexpr unsigned kMaxReminderMinutes = 9999;

// One for the whole run; mode, minutes and text are offered again at the next opening.
struct Reminder {
    ReminderMode mode = ReminderMode::In;
    unsigned minutes = 5;
    std::optional<ClockTime> time;  // cleared when fired or cancelled
    std::string message = ">>> ? <<<";
    bool pending = false;
};

inline constexpr int kMessageReminderIsNow = 1200;
inline constexpr int kMessageReminderInMinutes = 1201;
inline constexpr int kMessageReminderAt = 1202;
inline constexpr int kMessageReminderCancelled = 1203;
inline constexpr int kMessageReminderZeroMinutes = 1204;
inline constexpr int kMessageReminderTomorrowAt = 1205;

// The wait from now until the chosen clock time: today's date at that time as local time, or
// tomorrow's when it has passed, minus now; so a night with a daylight-saving change is an hour
// shorter or longer. `isNow` when the time is the current minute.
struct ReminderDelay {
    bool tomorrow = false;
    bool isNow = false;
    int64_t seconds = 0;
};
std::optional<ReminderDelay> DelayUntil(ClockTime chosen, LocalTime& time);

struct ReminderConfirm {
    bool started = false;     // timer 2 (re)started with timerMs; the dialog closes
    int messageId = 0;        // what to show: a confirmation, or the refusal (then the dialog stays)
    int firstArgument = 0;    // minutes, or the hour
    int secondArgument = 0;   // the minute
    uint32_t timerMs = 0;
};

// The confirm button with the dialog's values; the text is kept as typed, cut to its room.
ReminderConfirm ConfirmReminder(Reminder& reminder, ReminderMode mode, unsigned minutes,
                                ClockTime chosen, const std::string& message, LocalTime& time);
// The cancel button: true when a pending reminder was dropped (message 1203).
bool CancelReminder(Reminder& reminder);
// Timer 2 fired: the text to show as it stands.
std::string FireReminder(Reminder& reminder);

}  // namespace satlyx::viewer
