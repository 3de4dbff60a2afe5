#pragma once
// The volume steps of the wheel and the arrow keys, in hundredths of a decibel as the audio
// renderer takes them.

#include <cstdint>

namespace satlyx::viewer {

inline constexpr int32_t kVolumeStep = 300;
inline constexpr int32_t kLowestVolume = -2700;
inline constexpr int32_t kHighestVolume = 0;

// One step from `current`: a negative wheel delta (turned toward the user, the Right key) raises
// the volume up to 0, any other delta (the Left key's 0 included) lowers it down to -2700.
int32_t VolumeAfterStep(int32_t current, int wheelDelta);

// The wheel delta the Left and Right keys stand for.
inline constexpr int kStepDownDelta = 0;
inline constexpr int kStepUpDelta = -1;

}  // namespace satlyx::viewer
