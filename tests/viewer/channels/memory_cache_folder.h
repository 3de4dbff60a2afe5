#pragma once
// A cache folder in memory, for the tests of the list downloads and the dialog model.

#include <map>

#include "viewer/channels/cache_folder.h"

namespace satlyx::viewer::testing {

class MemoryCacheFolder : public CacheFolder {
   public:
    bool Exists(std::string_view name) const override { return files.count(std::string(name)) > 0; }
    std::optional<std::string> Read(std::string_view name) const override
    {
        auto it = files.find(std::string(name));
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    bool Write(std::string_view name, std::string_view bytes) override
    {
        if (failWrites) return false;
        files[std::string(name)] = std::string(bytes);
        return true;
    }
    void Remove(std::string_view name) override { files.erase(std::string(name)); }

    std::map<std::string, std::string> files;
    bool failWrites = false;
};

}  // namespace satlyx::viewer::testing
