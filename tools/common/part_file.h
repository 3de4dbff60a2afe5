#pragma once
// A tool's output file, written under a temporary name ("OUT.part") and renamed into place only
// once it is complete, so that a failed run never leaves a truncated OUT behind.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace satlyx::tools {

class PartFile {
   public:
    explicit PartFile(std::string path) : path_(std::move(path)), partPath_(path_ + ".part") {}
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    // Removes the part file unless it was put in place.
    ~PartFile()
    {
        if (placed_) return;
        std::error_code ignored;
        std::filesystem::remove(partPath_, ignored);
    }

    // Where the output is written.
    const std::string& PartPath() const { return partPath_; }

    // Renames the complete, closed file to its name; the system's reason when that fails.
    std::optional<std::string> PutInPlace()
    {
        std::error_code error;
        std::filesystem::rename(partPath_, path_, error);
        if (error) return error.message();
        placed_ = true;
        return std::nullopt;
    }

   private:
    std::string path_;
    std::string partPath_;
    bool placed_ = false;
};

}  // namespace satlyx::tools
