/*
 * Holds the simulator's media in a name-keyed map, read from disk or generated, and works out the
 * two figures the streams share: the clock base and the loop period. Preload must run first,
 * because Get only looks names up and returns null for one that was not loaded. Entries are never
 * replaced, so a pointer from Get lives as long as the library.
 */
#include "tools/mirado-sim/media_library.h"

#include <algorithm>
#include <filesystem>

namespace satlyx::sim {
namespace {

SyntheticKind KindFor(const std::string& name)
{
    if (name.find("video") != std::string::npos) return SyntheticKind::Mpeg2Video;
    if (name.find("ac3") != std::string::npos) return SyntheticKind::Ac3;
    return SyntheticKind::Mpeg1LayerII;
}

}  // namespace

MediaLibrary::MediaLibrary(std::string directory, Warn warn)
    : directory_(std::move(directory)), warn_(std::move(warn))
{
}

bool MediaLibrary::Preload(const std::vector<std::string>& names, std::string& error)
{
    for (const auto& name : names) {
        if (name.empty() || media_.count(name)) continue;
        const auto path = std::filesystem::path(directory_) / (name + ".pes");
        std::error_code ec;
        if (!directory_.empty() && std::filesystem::exists(path, ec)) {
            auto media = PesMedia::Load(path.string(), error);
            if (!media) return false;
            media_[name] = std::make_unique<PesMedia>(std::move(*media));
        } else {
            warn_("media " + path.string() + " not found, sending a synthetic stream instead");
            media_[name] = std::make_unique<PesMedia>(PesMedia::Synthetic(KindFor(name), 30));
        }
    }
    // The clock base is recomputed over the whole map, so a later Preload that adds an earlier
    // medium moves it.
    bool first = true;
    for (const auto& [name, media] : media_) {
        clockBase_ = first ? media->FirstTime() : std::min(clockBase_, media->FirstTime());
        first = false;
        if (media->IsVideo()) loopPeriod_ = std::max(loopPeriod_, media->Length());
    }
    return true;
}

const PesMedia* MediaLibrary::Get(const std::string& name)
{
    const auto it = media_.find(name);
    return it == media_.end() ? nullptr : it->second.get();
}

}  // namespace satlyx::sim
