#include "ffmpeg_process.h"

#include <vector>

#include "capture/framework/win/module.h"

namespace satlyx::standins {

namespace {

// Pipes are made inheritable for the moment of one CreateProcess: two stand-ins starting their
// children at once must not hand each other's pipe ends to the wrong child.
std::mutex& SpawnLock()
{
    static std::mutex lock;
    return lock;
}

void CloseIf(HANDLE& handle)
{
    if (handle) ::CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

std::wstring FfmpegPath()
{
    wchar_t path[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"SATLYX_FFMPEG", path, MAX_PATH) > 0) return path;
    std::wstring module = framework::ModulePath();
    const size_t slash = module.find_last_of(L"\\/");
    std::wstring folder = slash == std::wstring::npos ? L"." : module.substr(0, slash);
    return folder + L"\\..\\..\\ffmpeg-win\\ffmpeg.exe";
}

DWORD FfmpegProcess::Start(const std::wstring& program, const std::wstring& arguments,
                           size_t chunkSize, Output output, Ended ended)
{
    std::lock_guard life(lifeLock_);
    StopLocked();
    stopping_ = false;
    onOutput_ = std::move(output);
    onEnded_ = std::move(ended);

    job_ = ::CreateJobObjectW(nullptr, nullptr);
    if (job_) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    std::lock_guard spawn(SpawnLock());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childInput = nullptr, childOutput = nullptr;
    if (!::CreatePipe(&childInput, &input_, &inherit, 1 << 16) ||
        !::CreatePipe(&output_, &childOutput, &inherit, 1 << 20)) {
        const DWORD error = ::GetLastError();
        CloseIf(childInput);
        CloseIf(input_);
        CloseIf(output_);
        CloseIf(job_);
        return error;
    }
    ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    // ffmpeg's own messages go to the file SATLYX_FFMPEG_LOG names, else nowhere.
    wchar_t logPath[MAX_PATH] = {};
    HANDLE nul = INVALID_HANDLE_VALUE;
    if (::GetEnvironmentVariableW(L"SATLYX_FFMPEG_LOG", logPath, MAX_PATH) > 0) {
        nul = ::CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_ALWAYS, 0, nullptr);
    }
    if (nul == INVALID_HANDLE_VALUE) {
        nul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = nul;
    PROCESS_INFORMATION info{};
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    // No console: a console program given one starts a console host that inherits its pipe
    // ends, and a host whose ffmpeg ended while it was starting outlives it and holds both
    // pipes open, so that neither a reader nor a writer of ours would ever be let go.
    const BOOL created = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                          DETACHED_PROCESS | CREATE_SUSPENDED, nullptr, nullptr,
                                          &startup, &info);
    const DWORD error = created ? 0 : ::GetLastError();
    ::CloseHandle(childInput);
    ::CloseHandle(childOutput);
    if (nul != INVALID_HANDLE_VALUE) ::CloseHandle(nul);
    if (!created) {
        CloseIf(input_);
        CloseIf(output_);
        CloseIf(job_);
        return error;
    }
    if (job_) ::AssignProcessToJobObject(job_, info.hProcess);
    ::ResumeThread(info.hThread);
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;
    processId_ = info.dwProcessId;
    reader_ = std::thread([this, chunkSize] { ReadOutput(chunkSize); });
    return 0;
}

bool FfmpegProcess::Write(const uint8_t* bytes, size_t size)
{
    std::lock_guard guard(inputLock_);
    while (input_ && size > 0) {
        DWORD written = 0;
        if (!::WriteFile(input_, bytes, static_cast<DWORD>(size), &written, nullptr)) return false;
        bytes += written;
        size -= written;
    }
    return input_ != nullptr;
}

void FfmpegProcess::CloseInput()
{
    std::lock_guard guard(inputLock_);
    CloseIf(input_);
}

bool FfmpegProcess::Running() const
{
    std::lock_guard life(lifeLock_);
    return process_ != nullptr;
}

DWORD FfmpegProcess::ProcessId() const
{
    std::lock_guard life(lifeLock_);
    return processId_;
}

void FfmpegProcess::Stop()
{
    std::lock_guard life(lifeLock_);
    StopLocked();
}

void FfmpegProcess::StopLocked()
{
    stopping_ = true;
    // Ending the child first breaks both pipes: a writer blocked in WriteFile and the reader in
    // ReadFile return at once.
    if (process_) ::TerminateProcess(process_, 1);
    if (reader_.joinable()) reader_.join();
    {
        std::lock_guard guard(inputLock_);
        CloseIf(input_);
    }
    if (process_) ::WaitForSingleObject(process_, 5000);
    CloseIf(process_);
    CloseIf(output_);
    CloseIf(job_);
    processId_ = 0;
}

void FfmpegProcess::ReadOutput(size_t chunkSize)
{
    std::vector<uint8_t> chunk(chunkSize);
    size_t filled = 0;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(output_, chunk.data() + filled, static_cast<DWORD>(chunkSize - filled), &got,
                        nullptr) ||
            got == 0) {
            break;
        }
        filled += got;
        if (filled == chunkSize) {
            if (!stopping_) onOutput_(chunk.data(), chunkSize);
            filled = 0;
        }
    }
    if (stopping_) return;
    // The output ended by itself: ffmpeg is ending. A child that closed its output and hangs
    // does not hold us.
    if (::WaitForSingleObject(process_, 5000) != WAIT_OBJECT_0) ::TerminateProcess(process_, 1);
    DWORD code = 1;
    ::GetExitCodeProcess(process_, &code);
    bool inputClosed;
    {
        std::lock_guard guard(inputLock_);
        inputClosed = input_ == nullptr;
    }
    if (!stopping_ && onEnded_) onEnded_(inputClosed && code == 0, code);
}

}  // namespace satlyx::standins
