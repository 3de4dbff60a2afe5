#include <windows.h>

#include <string>

#include "capture/receiver/platform_services.h"

namespace satlyx::capture {
namespace {

class WindowsServices final : public PlatformServices {
   public:
    uint32_t NowMs() override { return timeGetTime(); }

    void PumpingWait(uint32_t ms) override
    {
        const DWORD start = timeGetTime();
        for (;;) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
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
