// The store's files on Windows: ANSI paths, as every path of the filter and the viewer.

#include <windows.h>

#include <string>

#include "capture/timeshift/store_disk.h"

namespace satlyx::capture {

namespace {

DiskError ErrorOf(DWORD error)
{
    // Windows has two codes for a full disk, and both have to map to Full; anything else is a
    // failed write.
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? DiskError::Full
                                                                        : DiskError::Write;
}

// Splits a 64-bit offset into the two halves the API takes: 0x100000010 gives Offset 0x10 and
// OffsetHigh 1. Passing it with a call makes the transfer start there, wherever the file pointer
// stands.
OVERLAPPED At(uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

class WinStoreFile final : public StoreFile {
   public:
    explicit WinStoreFile(HANDLE file) : file_(file) {}
    ~WinStoreFile() override { CloseHandle(file_); }
    WinStoreFile(const WinStoreFile&) = delete;
    WinStoreFile& operator=(const WinStoreFile&) = delete;

    DiskError WriteAt(uint64_t offset, const uint8_t* data, size_t n) override
    {
        while (n > 0) {
            OVERLAPPED at = At(offset);
            // WriteFile counts in 32 bits while n may be larger, so a pass moves at most 1 GiB:
            // 2.5 GiB goes out as 1, 1 and 0.5.
            const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
            DWORD done = 0;
            if (!WriteFile(file_, data, chunk, &done, &at)) return ErrorOf(GetLastError());
            // A success that wrote nothing would repeat forever, so it is taken as a full disk.
            if (done == 0) return DiskError::Full;
            data += done;
            n -= done;
            offset += done;
        }
        return DiskError::None;
    }

    bool ReadAt(uint64_t offset, uint8_t* data, size_t n) override
    {
        while (n > 0) {
            OVERLAPPED at = At(offset);
            const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
            DWORD done = 0;
            // A range that runs past the end of the file fails here, either as an error or as zero
            // bytes, and the buffer may then be partly filled.
            if (!ReadFile(file_, data, chunk, &done, &at) || done == 0) return false;
            data += done;
            n -= done;
            offset += done;
        }
        return true;
    }

    bool Truncate(uint64_t size) override
    {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(size);
        // SetEndOfFile cuts at the file pointer, so the pointer has to be moved first. ReadAt and
        // WriteAt carry their own offsets and are not affected by the move.
        return SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
    }

   private:
    HANDLE file_;
};

class WinStoreDisk final : public StoreDisk {
   public:
    std::string TemporaryFolder() override
    {
        char path[MAX_PATH + 1] = {};
        const DWORD n = GetTempPathA(sizeof path, path);
        // On success n is the length without the terminator; when the buffer is too small it is
        // the size needed, and path is not usable. Both that and a failure fall back to the
        // current folder.
        if (n == 0 || n > MAX_PATH) return ".\\";
        std::string folder(path, n);
        // File names and the search pattern are appended directly, so the folder must end in a
        // separator.
        if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
        return folder;
    }

    uint64_t FreeBytes(const std::string& folder) override
    {
        ULARGE_INTEGER available{};
        // The first result is what the calling user may still use, quotas included, not the free
        // space of the whole volume. A failure counts as no space, which keeps a store from
        // starting.
        if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return 0;
        return available.QuadPart;
    }

    std::unique_ptr<StoreFile> Create(const std::string& path, bool temporary,
                                      DiskError* error) override
    {
        // No sharing for deletion: the sweep of left files cannot remove a file in use. A
        // temporary file goes with its handle, also when the process ends without closing it.
        const DWORD flags = temporary ? FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE
                                      : FILE_ATTRIBUTE_NORMAL;
        // CREATE_ALWAYS lets a temporary file replace a left one of the same name. CREATE_NEW
        // fails with ERROR_FILE_EXISTS instead, so an existing recording is not overwritten.
        const HANDLE file =
            CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        temporary ? CREATE_ALWAYS : CREATE_NEW, flags, nullptr);
        // CreateFileA signals failure with INVALID_HANDLE_VALUE, not with null, so a null check
        // would let a bad handle through.
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            *error = code == ERROR_FILE_EXISTS ? DiskError::Exists
                     : code == ERROR_DISK_FULL ? DiskError::Full
                                               : DiskError::CannotCreate;
            return nullptr;
        }
        *error = DiskError::None;
        return std::make_unique<WinStoreFile>(file);
    }

    void RemoveLeftStoreFiles(const std::string& folder) override
    {
        WIN32_FIND_DATAA found{};
        const std::string pattern = folder + kStoreFilePrefix + "*.tmp";
        const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return;
        // FindFirstFileA has already filled found with the first match, so the body has to run
        // before the search moves on.
        do {
            // Fails for the file of a store that is running.
            DeleteFileA((folder + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }

    std::string StoreFileName() override
    {
        // The process id keeps stores of different processes apart, and the prefix and ending must
        // match the pattern in RemoveLeftStoreFiles.
        return kStoreFilePrefix + std::to_string(GetCurrentProcessId()) + ".tmp";
    }
};

}  // namespace

StoreDisk& PlatformStoreDisk()
{
    // Built at the first call and kept until the program exits, so callers may hold the reference.
    static WinStoreDisk disk;
    return disk;
}

}  // namespace satlyx::capture
