#pragma once
// Finding a pin by its exact name among a filter's pins.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "viewer/playback/media_framework.h"

namespace satlyx::viewer {

// The index of the first pin of the direction whose name equals `name` exactly (case matters);
// an empty name takes the first pin of the direction.
std::optional<size_t> FindPinByName(const std::vector<PinDescription>& pins,
                                    PinDirection direction, std::string_view name);

}  // namespace satlyx::viewer
