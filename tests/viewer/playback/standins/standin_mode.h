#pragma once
// What the decoder stand-ins make: the real pictures and sound, decoded by ffmpeg.exe (the
// default), or, with SATLYX_STANDINS_PICTURE=pattern, the known picture of standin_frame.h and
// the audio bytes passed on undecoded, for the tests that recognise exact pictures.

#include <windows.h>

#include <string>

namespace satlyx::standins {

inline bool PatternMode()
{
    char value[16] = {};
    ::GetEnvironmentVariableA("SATLYX_STANDINS_PICTURE", value, sizeof value);
    return std::string(value) == "pattern";
}

}  // namespace satlyx::standins
