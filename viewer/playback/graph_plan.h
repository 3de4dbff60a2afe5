#pragma once
// The playback graph as data: which filters are created (class identifier, messages), which pins
// are connected, for the prescribed graph and for the graph of the components Windows ships.

#include <span>
#include <string_view>

#include "viewer/playback/media_framework.h"

namespace satlyx::viewer {

struct FilterStep {
    FilterRole role;
    std::string_view classId;
    int messageNotCreated;
    int messageNotAdded;
};

struct ConnectionStep {
    FilterRole source;
    std::string_view outputPin;  // empty: the first output pin
    FilterRole sink;
    std::string_view inputPin;  // empty: the first input pin
    int message;
};

struct StreamPinStep {
    std::string_view name;
    StreamKind kind;
    int streamId;
};

inline constexpr std::string_view kFilterGraphClassId = "{E436EBB3-524F-11CE-9F53-0020AF0BA770}";
inline constexpr std::string_view kAlternativeAudioDecoderClassId =
    "{4A2286E0-7BEF-11CE-9BD9-0000E202599C}";

// Names of the roles and interfaces in the build's log.
std::string_view FilterRoleName(FilterRole role);
std::string_view FilterInterfaceName(FilterInterface which);

// Creation order of the prescribed graph; the sample grabber only with capture enabled.
std::span<const FilterStep> PrescribedFilters(bool alternativeAudioDecoder);
std::span<const ConnectionStep> PrescribedConnections(bool captureEnabled);

// The graph of what Windows ships, tried when the prescribed demultiplexer is not registered.
// Without that demultiplexer too, the prescribed demultiplexer's message (1010) is shown; a
// decoder that is not registered means an edition without the media features.
inline constexpr int kMessageNoSystemDecoders = 1041;
inline constexpr int kMessageStreamPins = 1050;
inline constexpr int kMessageRendererSetup = 1051;
std::span<const FilterStep> SystemFilters();
std::span<const StreamPinStep> SystemStreamPins();
std::span<const ConnectionStep> SystemConnections();

}  // namespace satlyx::viewer
