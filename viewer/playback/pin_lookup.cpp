/*
 * Scans a filter's pins in listing order and returns the index that ConnectPins expects, or
 * nullopt when no pin fits.
 */
#include "viewer/playback/pin_lookup.h"

namespace satlyx::viewer {

std::optional<size_t> FindPinByName(const std::vector<PinDescription>& pins,
                                    PinDirection direction, std::string_view name)
{
    for (size_t i = 0; i < pins.size(); ++i) {
        if (pins[i].direction != direction) continue;
        if (name.empty() || pins[i].name == name) return i;
    }
    return std::nullopt;
}

}  // namespace satlyx::viewer
