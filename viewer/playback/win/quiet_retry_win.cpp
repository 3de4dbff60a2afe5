// The quiet restarts after a broken stream: the graph error starts them, timer 1 looks at the
// capture filter once a second and starts the graph again, says so in the status bar, and asks
// message 5 only when the receiver has been away for more than a minute or refuses the stream.

#include "viewer/playback/quiet_retry.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/receiver/stream_info.h"
#include "viewer/shell/status/status_bar_model.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/status_bar_win.h"
#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kMessagePlaybackInterrupted = 5;
constexpr int kTextReconnecting = 1300;
constexpr int kSyncStateParameter = 12;
// Written by the filter into the sync state's second output only while a stream session runs.
constexpr long long kNoSession = -1;

QuietRetry& Retry()
{
    static QuietRetry retry;
    return retry;
}

uint32_t NowMs()
{
    return ::GetTickCount();
}

void ShowWaitingText()
{
    if (auto text = LoadText(kTextReconnecting)) SetStatusBarText(kPartService, " " + *text);
}

void ShowServiceAgain()
{
    ViewerState& viewer = Viewer();
    SetStatusBarText(kPartService, StatusTextsFor(viewer.streamInfo).service);
    // A receiver that restarted may carry the service on other PIDs now.
    RefreshServiceDisplay();
}

// The capture filter's sync state word (0: in step); kNoSession without a stream session.
long long CaptureSyncStatus()
{
    long long resyncs = 0;
    long long syncStatus = kNoSession;
    if (!GetCaptureParameter(kSyncStateParameter, resyncs, syncStatus)) return kNoSession;
    return syncStatus;
}

// Message 5; "Yes" starts the graph again. Whether it did.
bool AskToResume(HWND mainWindow)
{
    return Playback().RecoverAfterErrorAbort(
        [&] {
            return ShowMessage(mainWindow, kMessagePlaybackInterrupted, kMessageCaption,
                               kStyleQuestion) == kAnswerYes;
        },
        CurrentTransponderPids());
}

// The quiet starts end: the service's text again and message 5; "Yes" starts another round.
void AskAfterTheBreak(HWND mainWindow)
{
    PlaybackRestart restart;
    SetStatusBarText(kPartService, StatusTextsFor(Viewer().streamInfo).service);
    if (AskToResume(mainWindow)) {
        Retry().KeepTrying(NowMs());
        ShowWaitingText();
    }
}

}  // namespace

void OnPlaybackBroken(HWND mainWindow)
{
    // The capture filter's stream still in step: the break is not the receiver's (a decoder
    // ended), and starting again quietly would only repeat it. Asked at once, as ever.
    if (CaptureSyncStatus() == 0) {
        Retry().Forget();
        AskToResume(mainWindow);
        return;
    }
    // Stopped now; the restarts follow on the status timer, without the synchronisation window.
    Playback().RecoverAfterErrorAbort(
        [] {
            Retry().GraphStopped(NowMs());
            return false;
        },
        CurrentTransponderPids());
    ShowWaitingText();
}

void OnQuietRetryTick(HWND mainWindow)
{
    // The close releases the graph and pumps messages while the filter stops: no start then.
    if (Viewer().closing) return;
    if (Restarts().Busy()) {
        Retry().RestartRunning(NowMs());
        return;
    }
    const long long syncStatus = CaptureSyncStatus();
    const bool streaming = syncStatus != kNoSession;
    switch (Retry().Tick(NowMs(), streaming, streaming && syncStatus == 0)) {
        case RetryStep::ShowWaiting:
            ShowWaitingText();
            break;
        case RetryStep::Recovered:
            ShowServiceAgain();
            break;
        case RetryStep::StartAgain: {
            PlaybackRestart restart;
            Playback().RecoverAfterErrorAbort([] { return true; }, CurrentTransponderPids());
            // A receiver that answered but refused the stream will refuse the next start too.
            if (Playback().LastStart() == StartResult::Refused &&
                Retry().StartRefused() == RetryStep::Ask) {
                AskAfterTheBreak(mainWindow);
            }
            break;
        }
        case RetryStep::Ask:
            AskAfterTheBreak(mainWindow);
            break;
        case RetryStep::Nothing:
            break;
    }
}

}  // namespace satlyx::viewer
