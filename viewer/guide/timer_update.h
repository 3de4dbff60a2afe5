#pragma once
// Adding a timer to the receiver's timer file: download the file into a local copy, check the
// new timer against its entries, append the entry, upload the whole file and have the receiver
// reload it. Built so that no outcome can damage the timers already on the receiver.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/guide/timer_file.h"
#include "viewer/receiver/reply_status.h"
#include "viewer/receiver/request_engine.h"
#include "viewer/receiver/upload_buffer.h"

namespace satlyx::viewer {

// Message ids of the timer editor.
inline constexpr int kMessageEndBeforeBegin = 803;
inline constexpr int kMessageZeroDuration = 804;
inline constexpr int kMessageTimerOverlap = 805;
inline constexpr int kMessageTimerFileNotLoaded = 806;
inline constexpr int kMessageTimerAdded = 807;
inline constexpr int kMessageTimerNotAdded = 808;
inline constexpr int kMessageTimerUploadUnanswered = 809;

// What the timer update needs of the receiver; each call returns the raw reply (status line,
// headers, body) or nullopt when none came.
class TimerListReceiver {
   public:
    virtual ~TimerListReceiver() = default;
    virtual std::optional<std::string> GetFile(std::string_view path) = 0;
    virtual std::optional<std::string> PutFile(std::string_view path, std::string_view body) = 0;
    virtual std::optional<std::string> ReloadTimerList() = 0;
};

// The receiver's web interface through the request engine; the body goes through the upload
// buffer that the engine sends.
class EngineTimerListReceiver final : public TimerListReceiver {
   public:
    EngineTimerListReceiver(ReceiverRequestEngine& engine, UploadBuffer& upload)
        : engine_(engine), upload_(upload)
    {
    }
    std::optional<std::string> GetFile(std::string_view path) override;
    std::optional<std::string> PutFile(std::string_view path, std::string_view body) override;
    std::optional<std::string> ReloadTimerList() override;

   private:
    ReceiverRequestEngine& engine_;
    UploadBuffer& upload_;
};

struct TimerAddResult {
    int message = 0;             // the message to show
    bool keepEditorOpen = false;  // the user can correct the input (803 to 806)
    bool uploaded = false;       // a PUT was sent
};

// The body of a complete 200 reply: header end present, no transfer coding and, when the reply
// names its length, exactly that many bytes after it. nullopt for anything else.
std::optional<std::string_view> CompleteBodyOf(std::string_view reply);

// The whole addition, with "timer.epl" in `folder` as the local copy, which is gone afterwards
// whatever the outcome:
// - 803 / 804 for a negative / zero duration, 805 for an overlap, 806 when the file could not be
//   downloaded as a complete 200 reply (nothing older is used in its place);
// - 808 when the entry cannot be written (no service, bad identifier), the local copy cannot be
//   written, the file with the entry is over the upload buffer or holds a zero byte (nothing is
//   sent then), the upload was refused or the reload did not get a 2xx reply;
// - 809 when the upload got no answer in the time the engine waits (the file may be replaced);
// - 807 only when both the upload and the reload were answered with 2xx.
// `beforeUpload` runs once the checks have passed, before anything is sent (the editor hides).
TimerAddResult AddTimer(TimerListReceiver& receiver, const std::filesystem::path& folder,
                        const NewTimer& timer, const std::function<void()>& beforeUpload = {});

}  // namespace satlyx::viewer
