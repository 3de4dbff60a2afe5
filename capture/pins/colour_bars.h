#pragma once
// The synthetic test picture of the "Video" pin: 100 % colour bars that grow across the picture.

#include <cstdint>
#include <span>

namespace satlyx::pins {

// Draws frame (0..255) of the growing bars into a YUY2 picture of width x height; the part of
// each row right of the bars keeps its content. Does nothing when the buffer is too small.
void DrawColourBars(std::span<uint8_t> picture, int32_t width, int32_t height, int32_t frame);

}  // namespace satlyx::pins
