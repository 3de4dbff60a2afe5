#pragma once
// ffmpeg.exe as a child process of a decoding stand-in: it reads the compressed stream from a
// pipe and writes what it decodes to another, where a thread of ours cuts it into chunks of a
// fixed size. The child lives in a job that ends it with us, so a stand-in that is torn down or
// a viewer that is killed leaves no ffmpeg behind.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace satlyx::standins {

// Where the stand-ins find ffmpeg.exe: SATLYX_FFMPEG, else the copy scripts/setup puts into the
// build tree (build/ffmpeg-win beside the folder of outside-standins.dll).
std::wstring FfmpegPath();

class FfmpegProcess {
   public:
    // Each full chunk of output, on the reader thread.
    using Output = std::function<void(const uint8_t* bytes, size_t size)>;
    // Once, on the reader thread, when ffmpeg ended by itself: after the end of its input with
    // exit code 0 (`clean`), or by a crash or an error. Not called after Stop().
    using Ended = std::function<void(bool clean, DWORD exitCode)>;

    FfmpegProcess() = default;
    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;
    ~FfmpegProcess() { Stop(); }

    // Starts `program` with the arguments; 0, or the Windows error why it could not start.
    DWORD Start(const std::wstring& program, const std::wstring& arguments, size_t chunkSize,
                Output output, Ended ended);
    bool Running() const;
    // False once ffmpeg no longer reads (ended, crashed or stopped).
    bool Write(const uint8_t* bytes, size_t size);
    // The end of the input: ffmpeg decodes what it has, writes it and ends.
    void CloseInput();
    // Ends ffmpeg at once and waits for the reader thread. Safe to call more than once, and
    // from another thread while Start runs: it waits for the start and ends what it started.
    void Stop();
    DWORD ProcessId() const;

   private:
    void StopLocked();
    void ReadOutput(size_t chunkSize);

    // Start and Stop take turns: a stop that saw half a start (no process yet, the reader
    // already there) would wait for a reader that no end of ffmpeg ever wakes.
    mutable std::mutex lifeLock_;

    HANDLE process_ = nullptr;
    HANDLE job_ = nullptr;
    HANDLE output_ = nullptr;
    DWORD processId_ = 0;
    std::mutex inputLock_;
    HANDLE input_ = nullptr;
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    Output onOutput_;
    Ended onEnded_;
};

}  // namespace satlyx::standins
