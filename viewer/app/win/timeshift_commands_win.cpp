/*
 * Drives the capture filter's timeshift and recording, with one TimeshiftWatch as the record of
 * whether a recording runs. Starting and stopping tell the watch what was done, while the timer
 * feeds it fresh readings from the filter and shows the texts it returns. The menu entries follow
 * the watch, so it has to be updated before they are refreshed.
 */
#include "viewer/app/win/timeshift_commands_win.h"

#include <shlobj.h>

#include <string>

#include "viewer/app/win/context_menu_win.h"
#include "viewer/playback/recording_name.h"
#include "viewer/playback/timeshift_watch.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/status_bar_win.h"
#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

namespace {

TimeshiftWatch g_watch;

std::string RecordingFolder()
{
    return std::string(TextOf(Viewer().settings.RecordingFolder));
}

// Makes the folder with every folder above it; true when it is there afterwards.
bool MakeFolder(const std::string& folder)
{
    // Its answer for a file of that name is "already there" too: the attributes decide.
    ::SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
    const DWORD attributes = ::GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The viewer's texts are ANSI; the filter takes file names as UTF-8.
std::string Utf8FromAnsi(const std::string& text)
{
    // Each conversion runs twice, first to measure and then to fill. The length -1 makes both
    // counts include the terminating null. If measuring fails, the text is returned as it came.
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (wide <= 0) return text;
    std::wstring buffer(static_cast<size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buffer.data(), wide);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, buffer.c_str(), -1, nullptr, 0, nullptr,
                                            nullptr);
    if (bytes <= 0) return text;
    std::string result(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, buffer.c_str(), -1, result.data(), bytes, nullptr, nullptr);
    // Drops the counted null. In code page 1252 "ü" is one byte; it measures 3 bytes in UTF-8 with
    // the null, and the result keeps 2.
    result.resize(static_cast<size_t>(bytes - 1));
    return result;
}

std::string ChannelName()
{
    const std::string& name = Viewer().streamInfo.Name;
    return name.empty() ? std::string("Vistrel") : name;
}

// A move shows its picture at once: a paused graph runs again.
void RunIfPaused()
{
    PlaybackGraph& graph = Playback();
    // A stopped graph is left alone, since starting one also needs the transponder identifiers,
    // which TogglePlayback hands over.
    if (graph.State() != PlaybackState::Paused) return;
    PlaybackRestart restart;
    graph.Run();
}

void ShowRecordingMessage(HWND window, int messageId, const std::string& path)
{
    ShowMessageWithArg(window, messageId, kMessageCaption, kStyleWarning, path.c_str());
}

void ShowRecordingState()
{
    SetTimeshiftMenuEntries(TimeshiftOn(), g_watch.Recording());
}

}  // namespace

bool TimeshiftOn()
{
    return TimeshiftMinutesFor(Viewer().settings.TimeshiftMinutes) > 0;
}

// Fills the setting only while it is empty, so a repeated call keeps a folder chosen earlier. If
// Windows names neither folder, the setting stays empty and ToggleRecording reports that the
// recording cannot be created.
void FillDefaultRecordingFolder()
{
    auto& folder = Viewer().settings.RecordingFolder;
    if (!TextOf(folder).empty()) return;
    char videos[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_MYVIDEO, nullptr, SHGFP_TYPE_CURRENT, videos))) {
        // Without a videos folder: the personal one.
        if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, videos)))
            return;
    }
    SetText(folder, std::string(videos) + "\\Vistrel");
}

void MoveTimeshift(int64_t deltaMs)
{
    if (!TimeshiftOn()) return;
    // A move the filter refuses leaves a paused picture paused.
    if (!Playback().SetCaptureParameter(capture_code::kTimeshiftSeek, deltaMs)) return;
    RunIfPaused();
}

void ReturnToLive()
{
    if (!TimeshiftOn()) return;
    if (!Playback().SetCaptureParameter(capture_code::kTimeshiftLive, 0)) return;
    RunIfPaused();
}

// Stops a running recording, or starts one after four conditions in turn: timeshift is on, the
// filter's store can record, the folder exists or can be made, and the filter accepts the file.
// The watch learns of a start only after the last of them, so a failed attempt leaves it
// unchanged.
void ToggleRecording(HWND window)
{
    PlaybackGraph& graph = Playback();
    switch (ActionForRecordingKey(TimeshiftOn(), g_watch.Recording())) {
        case RecordingKeyAction::NeedsTimeshift:
            ShowMessage(window, kMessageRecordingNeedsTimeshift, kMessageCaption,
                        kStyleInformation);
            return;
        case RecordingKeyAction::Stop:
            graph.SetCaptureParameter(capture_code::kRecordStop, 0);
            g_watch.RecordingStopped();
            ShowRecordingState();
            return;
        case RecordingKeyAction::Start:
            break;
    }
    int64_t minutes = 0;
    int64_t keeping = 0;
    // One request returns two values. Only the second, the state of the store, decides here.
    if (!graph.GetCaptureParameter(capture_code::kTimeshiftMinutes, minutes, keeping) ||
        !StoreCanRecord(keeping)) {
        ShowMessage(window, kMessageRecordingNoStore, kMessageCaption, kStyleWarning);
        return;
    }
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    const std::string folder = RecordingFolder();
    // Built before the folder is checked, because the failure message shows the full path.
    const std::string path = RecordingPath(
        folder, RecordingFileName(ChannelName(), {now.wDay, now.wMonth, now.wYear, now.wHour,
                                                  now.wMinute, now.wSecond, now.wMilliseconds}));
    if (folder.empty() || !MakeFolder(folder)) {
        ShowRecordingMessage(window, kMessageRecordingCannotCreate, path);
        return;
    }
    if (!graph.SetCaptureText(capture_code::kRecordStart, Utf8FromAnsi(path))) {
        int64_t state = 0;
        int64_t recorded = 0;
        // Asks the filter why it refused. If that yields no message of its own, the general one is
        // shown.
        graph.GetCaptureParameter(capture_code::kRecordState, state, recorded);
        const int message = RecordingEndMessage(state);
        ShowRecordingMessage(window, message ? message : kMessageRecordingCannotCreate, path);
        return;
    }
    // The watch keeps the ANSI path for later messages; only the filter gets the UTF-8 form.
    g_watch.RecordingStarted(path);
    ShowRecordingState();
}

void OnTimeshiftTimer(HWND window)
{
    // A message box inside a restart's pumping waits would run its loop there: the next tick.
    if (Restarts().Busy() || Restarts().Closing()) return;
    // A request that fails leaves its fields at their initial values, and the two shared variables
    // are copied only after a successful one.
    TimeshiftReading reading;
    long long first = 0;
    long long second = 0;
    if (GetCaptureParameter(capture_code::kTimeshiftPosition, first, second)) {
        reading.behindMs = first;
        reading.keptMs = second;
    }
    reading.paused = Playback().State() == PlaybackState::Paused;
    reading.nowMs = ::GetTickCount();
    if (GetCaptureParameter(capture_code::kRecordState, first, second)) {
        reading.recordState = first;
        reading.recordedMs = second;
    }
    if (GetCaptureParameter(capture_code::kTimeshiftMinutes, first, second)) {
        reading.keeping = second;
    }
    // Taken before Tick, which can find that the recording has ended. The comparison afterwards
    // refreshes the menu only on such a change.
    const bool wasRecording = g_watch.Recording();
    const TimeshiftTick tick = g_watch.Tick(reading);
    std::string instead = tick.recordingText;
    // A note takes the place of the recording text; if its string cannot be loaded, the recording
    // text stays.
    if (tick.noteId) instead = LoadText(tick.noteId).value_or(instead);
    SetTimeshiftStatus(instead, tick.positionText);
    if (wasRecording != g_watch.Recording()) ShowRecordingState();
    // Comes last because the message box waits for the user; the status bar and the menu are up to
    // date by then.
    if (tick.endedMessage) ShowRecordingMessage(window, tick.endedMessage, tick.endedPath);
}

void EndRecordingForClose(HWND window)
{
    ::KillTimer(window, kTimeshiftTimerId);
    // The timer is stopped even without a recording; only the stop request depends on one.
    if (!g_watch.Recording()) return;
    Playback().SetCaptureParameter(capture_code::kRecordStop, 0);
    g_watch.RecordingStopped();
}

}  // namespace satlyx::viewer
