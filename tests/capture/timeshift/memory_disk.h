#pragma once
// A disk in memory for the store's tests: files as byte vectors, a free space to report, and
// faults on request (a file that cannot be made, a disk that fills up after so many bytes).

#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/timeshift/store_disk.h"

namespace satlyx::capture::test {

class MemoryDisk final : public StoreDisk {
   public:
    struct File {
        std::mutex lock;  // a real file takes reads and writes from several threads
        std::vector<uint8_t> bytes;
        bool open = true;
        // Writes beyond this size fail with a full disk, after writing up to it.
        uint64_t fullAt = UINT64_MAX;
    };

    std::string TemporaryFolder() override { return "tmp/"; }
    uint64_t FreeBytes(const std::string&) override { return freeBytes; }
    std::unique_ptr<StoreFile> Create(const std::string& path, bool temporary,
                                      DiskError* error) override;
    void RemoveLeftStoreFiles(const std::string& folder) override;
    std::string StoreFileName() override { return std::string(kStoreFilePrefix) + "1.tmp"; }

    uint64_t freeBytes = 64ull << 30;
    std::set<std::string> readOnlyFolders;
    uint64_t fullAt = UINT64_MAX;  // given to every file made from now on
    std::map<std::string, std::shared_ptr<File>> files;
    std::vector<std::string> removed;
};

}  // namespace satlyx::capture::test
