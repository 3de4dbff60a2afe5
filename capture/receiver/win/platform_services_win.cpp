#include <windows.h>

#include <string>

#include "capture/receiver/platform_services.h"

namespace satlyx::capture {
namespace {

class WindowsServices final : public PlatformServices {
   public:
    uint32_t NowMs() override { return timeGetTime(); }

    static bool QuitQueued()
    {
        MSG message;
        return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
    }

    // A WM_QUIT belongs to the caller's message loop: once one is queued nothing more is
    // dispatched, and one taken out with the other messages is put back, so the loop still ends.
    // The wide functions hand a Unicode window its typed characters whole (the ANSI ones turn
    // what the code page lacks into '?'); an ANSI window gets them converted as usual.
    void PumpingWait(uint32_t ms) override
    {
        const DWORD start = timeGetTime();
        for (;;) {
            MSG message;
            while (!QuitQueued() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(message.wParam));
                    break;
                }
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (timeGetTime() - start >= ms) {
                return;
            }
            ::Sleep(1);
        }
    }

    void Sleep(uint32_t ms) override { ::Sleep(ms); }

    void DebugLine(std::string_view line) override
    {
        std::string text(line);
        OutputDebugStringA(text.c_str());
    }

    void RaiseThreadPriority() override
    {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    }

    void SignalEvent(uint64_t handle) override
    {
        if (handle != 0) {
            SetEvent(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)));
        }
    }
};

}  // namespace

PlatformServices& SystemServices()
{
    static WindowsServices services;
    return services;
}

}  // namespace satlyx::capture
