#pragma once
// The stand-in renderer's line for its first picture, and the clock it is written in: the
// viewer's benchmark reads both, so they are kept in one place.

#include <windows.h>

#include <atomic>

namespace satlyx::standins {

inline constexpr char kFirstFrameMarker[] = "video-renderer first frame at ";
// The first picture after the capture filter flushed the demultiplexer (it was moved in time).
inline constexpr char kPictureAfterFlushMarker[] = "video-renderer picture after flush at ";

// Set by the demultiplexer's flush, taken by the renderer's next picture.
inline std::atomic<bool>& FlushPending()
{
    static std::atomic<bool> pending{false};
    return pending;
}

// Wall-clock milliseconds since 1970, the clock a benchmark outside Wine also reads.
inline long long UnixMilliseconds()
{
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const unsigned long long ticks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<long long>(ticks / 10000 - 11644473600000ULL);
}

}  // namespace satlyx::standins
