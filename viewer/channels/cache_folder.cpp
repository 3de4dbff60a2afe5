/*
 * Handles the cache copies through C stdio so that a caller gets a whole file or none: Read
 * returns nullopt on a failed open, a read error or an oversized file, and Write deletes what it
 * could not finish.
 */
#include "viewer/channels/cache_folder.h"

#include <cstdio>

namespace satlyx::viewer {

namespace {

// Cached lists are tens of kilobytes; anything past this is not a list of the receiver's.
constexpr long kMaxCacheFileBytes = 16L << 20;

}  // namespace

bool WorkingFolderCache::Exists(std::string_view name) const
{
    std::FILE* file = std::fopen(std::string(name).c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

std::optional<std::string> WorkingFolderCache::Read(std::string_view name) const
{
    std::FILE* file = std::fopen(std::string(name).c_str(), "rb");
    if (!file) return std::nullopt;
    std::string bytes;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.append(chunk, got);
        // Checked after each chunk, so reading stops at most one chunk past 16 MiB.
        if (bytes.size() > static_cast<size_t>(kMaxCacheFileBytes)) {
            std::fclose(file);
            return std::nullopt;
        }
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before fclose ends the stream.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return bytes;
}

bool WorkingFolderCache::Write(std::string_view name, std::string_view bytes)
{
    std::string path(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that it runs even after a short write. It flushes the buffer, so a
    // full disk may show only here.
    written = std::fclose(file) == 0 && written;
    if (!written) std::remove(path.c_str());
    return written;
}

void WorkingFolderCache::Remove(std::string_view name)
{
    std::remove(std::string(name).c_str());
}

}  // namespace satlyx::viewer
