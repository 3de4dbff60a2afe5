#pragma once
// The local cache copies of the receiver's lists, by plain file name.

#include <optional>
#include <string>
#include <string_view>

namespace satlyx::viewer {

class CacheFolder {
   public:
    virtual ~CacheFolder() = default;
    virtual bool Exists(std::string_view name) const = 0;
    virtual std::optional<std::string> Read(std::string_view name) const = 0;
    // Writes the whole file; a file that could not be written whole is removed again.
    virtual bool Write(std::string_view name, std::string_view bytes) = 0;
    virtual void Remove(std::string_view name) = 0;
};

// Files in the process's current working folder, written and read in binary mode.
class WorkingFolderCache : public CacheFolder {
   public:
    bool Exists(std::string_view name) const override;
    std::optional<std::string> Read(std::string_view name) const override;
    bool Write(std::string_view name, std::string_view bytes) override;
    void Remove(std::string_view name) override;
};

}  // namespace satlyx::viewer
