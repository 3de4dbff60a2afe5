/*
 * Numbers the settings, queries and commands of the parameter interface, so that
 * FilterParameters::Find can match a caller's code to its table row.
 */
#pragma once
// The codes of ISATLYXCapture's SetParameter and GetParameter.

#include <cstdint>

namespace satlyx::capture {

// Callers pass these values as plain integers, so an existing number must keep its meaning. 10 and
// 11 are unassigned and find no row.
enum class FilterParameter : int32_t {
    IPAddress = 1,
    Login = 2,
    Password = 3,
    StopPlayback = 4,
    TelnetReachable = 5,
    ChannelListEntry = 6,
    ZapTo = 7,
    CurrentChannel = 8,
    CurrentEvent = 9,
    SyncState = 12,
    AspectRatio = 13,
    Bitrates = 14,
    PictureSize = 15,
    AudioSampleRate = 16,
    EventDetails = 17,
    SkipPreparation = 18,
    ForcedPids = 19,
    RestartDaemons = 20,
    AudioMarker = 21,
    AudioMarkerEvent = 22,
    ReceiverMode = 23,
    UDPStreaming = 24,
    WebPort = 25,
    // Timeshift and recording; see satlyx_capture_interface.h.
    TimeshiftMinutes = 26,
    TimeshiftPosition = 27,
    TimeshiftSeek = 28,
    TimeshiftLive = 29,
    RecordStart = 30,
    RecordStop = 31,
    RecordState = 32,
};

}  // namespace satlyx::capture
