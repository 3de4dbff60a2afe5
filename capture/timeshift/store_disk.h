#pragma once
// The disk under the timeshift store and its recordings, behind a small interface, so that tests
// can hand in a disk that fails or fills up while the product uses the platform's files.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace satlyx::capture {

enum class DiskError {
    None,
    Full,          // no space left on the disk
    CannotCreate,  // the folder is missing, read-only or the name is not allowed
    Exists,        // a file of that name is there already (a recording never replaces one)
    Write,         // any other failure of a write
};

// One open file, written and read at explicit offsets, so that the stream thread and a reader
// can use it at the same time without sharing a file pointer.
class StoreFile {
   public:
    virtual ~StoreFile() = default;
    virtual DiskError WriteAt(uint64_t offset, const uint8_t* data, size_t n) = 0;
    virtual bool ReadAt(uint64_t offset, uint8_t* data, size_t n) = 0;
    // Cuts the file to size bytes (used to drop a partly written pack after an error).
    virtual bool Truncate(uint64_t size) = 0;
};

class StoreDisk {
   public:
    virtual ~StoreDisk() = default;
    // The user's temporary folder, with a trailing separator.
    virtual std::string TemporaryFolder() = 0;
    // Bytes a new file in folder may still take; 0 when unknown.
    virtual uint64_t FreeBytes(const std::string& folder) = 0;
    // A new, empty file at path; null with *error set on failure. temporary: a store file, which
    // replaces one of that name and goes away with the handle (and with the process if that
    // ends first); otherwise an existing file is kept and the result is Exists.
    virtual std::unique_ptr<StoreFile> Create(const std::string& path, bool temporary,
                                              DiskError* error) = 0;
    // Removes the store files that a process which ended without cleaning up left in folder.
    // Files a running process still uses stay.
    virtual void RemoveLeftStoreFiles(const std::string& folder) = 0;
    // The store file name for this process.
    virtual std::string StoreFileName() = 0;
};

// The platform's files (POSIX or Windows, chosen by the build).
StoreDisk& PlatformStoreDisk();

// Store files are named with this prefix and the process id, with the ending ".tmp".
inline constexpr const char* kStoreFilePrefix = "satlyx-timeshift-";

}  // namespace satlyx::capture
