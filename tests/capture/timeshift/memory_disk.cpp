/*
 * Keeps the store's files in a map from path to shared contents, which a test can inspect or
 * alter. Create enters a file there and returns a handle on the same contents; closing a temporary
 * file's handle takes the entry out again and notes the path in removed.
 */
#include "tests/capture/timeshift/memory_disk.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace satlyx::capture::test {

namespace {

class MemoryFile final : public StoreFile {
   public:
    MemoryFile(std::shared_ptr<MemoryDisk::File> file, std::function<void()> onClose)
        : file_(std::move(file)), onClose_(std::move(onClose))
    {
    }
    // Clears open first, then runs the clean-up, which uses the disk by pointer: the disk must
    // outlive the handles of its temporary files.
    ~MemoryFile() override
    {
        file_->open = false;
        if (onClose_) onClose_();
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    DiskError WriteAt(uint64_t offset, const uint8_t* data, size_t n) override
    {
        std::lock_guard guard(file_->lock);
        auto& bytes = file_->bytes;
        const uint64_t end = offset + n;
        // With fullAt 10, writing 5 bytes at offset 8 gives end 13 and fits 10, so 2 bytes are
        // stored and Full is returned. Taking the larger of fullAt and offset keeps fits - offset
        // from wrapping below zero when the write starts beyond the limit.
        const uint64_t fits = std::min(end, std::max(file_->fullAt, offset));
        // A gap between the old end and offset is filled with zeros.
        if (bytes.size() < fits) bytes.resize(fits);
        std::memcpy(bytes.data() + offset, data, fits - offset);
        return fits < end ? DiskError::Full : DiskError::None;
    }

    bool ReadAt(uint64_t offset, uint8_t* data, size_t n) override
    {
        std::lock_guard guard(file_->lock);
        // All or nothing: a range reaching past the end copies no bytes.
        if (offset + n > file_->bytes.size()) return false;
        std::memcpy(data, file_->bytes.data() + offset, n);
        return true;
    }

    bool Truncate(uint64_t size) override
    {
        std::lock_guard guard(file_->lock);
        file_->bytes.resize(size);
        return true;
    }

   private:
    std::shared_ptr<MemoryDisk::File> file_;
    std::function<void()> onClose_;
};

// Keeps the trailing slash, "a/b.mpg" giving "a/", so entries in readOnlyFolders must end with one
// too.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

std::unique_ptr<StoreFile> MemoryDisk::Create(const std::string& path, bool temporary,
                                              DiskError* error)
{
    if (readOnlyFolders.count(FolderOf(path)) > 0) {
        *error = DiskError::CannotCreate;
        return nullptr;
    }
    // Only a lasting file refuses a taken path; a temporary one replaces the map entry.
    if (!temporary && files.count(path) > 0) {
        *error = DiskError::Exists;
        return nullptr;
    }
    auto file = std::make_shared<File>();
    file->fullAt = fullAt;
    files[path] = file;
    *error = DiskError::None;
    std::function<void()> onClose;
    if (temporary) {
        onClose = [this, path] {
            files.erase(path);
            removed.push_back(path);
        };
    }
    return std::make_unique<MemoryFile>(file, onClose);
}

void MemoryDisk::RemoveLeftStoreFiles(const std::string& folder)
{
    for (auto it = files.begin(); it != files.end();) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. Files still open are kept, and File starts as open, so a test that plants a
        // leftover must clear the flag.
        const bool left = it->first.rfind(folder + kStoreFilePrefix, 0) == 0 && !it->second->open;
        if (left) {
            removed.push_back(it->first);
            it = files.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace satlyx::capture::test
