#pragma once
// The few platform services the capture core needs besides sockets: the millisecond clock, the
// message-pumping wait, a plain sleep, the debugger output and the signalling of an event handle
// that a caller gave through the parameter interface. Tests substitute a fake clock so that the
// prescribed waits (2 s, 600 ms, 5 s, 15 s) run in no time.

#include <cstdint>
#include <ctime>
#include <string_view>

namespace satlyx::capture {

class PlatformServices {
   public:
    virtual ~PlatformServices() = default;

    // The system millisecond clock; wraps after about 49 days like the Windows one.
    virtual uint32_t NowMs() = 0;
    // Waits the given time by NowMs; on Windows it dispatches every window message of the calling
    // thread meanwhile and sleeps 1 ms between checks, so a caller's window stays responsive.
    virtual void PumpingWait(uint32_t ms) = 0;
    // Sleeps without dispatching messages.
    virtual void Sleep(uint32_t ms) = 0;
    // One line of diagnostics (the text carries its own line end).
    virtual void DebugLine(std::string_view line) = 0;
    // Signals an event handle handed in through the parameter interface (0 = none, ignored).
    virtual void SignalEvent(uint64_t handle) = 0;
    // Raises the calling thread's priority one step above normal (where the platform allows).
    virtual void RaiseThreadPriority() {}
    // Wall-clock time in seconds since 1 January 1970 (UTC).
    virtual uint32_t UnixSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }
};

// The process's implementation: Win32 in the Windows build, a sleeping one natively.
PlatformServices& SystemServices();

}  // namespace satlyx::capture
