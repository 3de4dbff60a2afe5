// The store's files on a POSIX system (the native build: tests, tools and benchmarks).

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "capture/timeshift/store_disk.h"

namespace satlyx::capture {

namespace {

DiskError ErrorOf(int error)
{
    // A used-up quota counts as a full disk, since in both cases no more bytes fit; other errors
    // are reported as a failed write.
    return error == ENOSPC || error == EDQUOT ? DiskError::Full : DiskError::Write;
}

class PosixStoreFile final : public StoreFile {
   public:
    explicit PosixStoreFile(int fd) : fd_(fd) {}
    ~PosixStoreFile() override { ::close(fd_); }
    // The object owns its descriptor and closes it in the destructor, so a copy would close the
    // same descriptor twice.
    PosixStoreFile(const PosixStoreFile&) = delete;
    PosixStoreFile& operator=(const PosixStoreFile&) = delete;

    DiskError WriteAt(uint64_t offset, const uint8_t* data, size_t n) override
    {
        // pwrite may take fewer bytes than asked, so the loop moves data, n and offset on by what
        // was done until nothing is left. The offset travels with the call, so reads and writes do
        // not disturb a shared file position.
        while (n > 0) {
            const ssize_t done = ::pwrite(fd_, data, n, static_cast<off_t>(offset));
            if (done < 0 && errno == EINTR) continue;
            // errno means something for a negative result only. Zero bytes without an error would
            // otherwise loop forever, so it ends the write as a full disk.
            if (done <= 0) return done == 0 ? DiskError::Full : ErrorOf(errno);
            data += done;
            n -= static_cast<size_t>(done);
            offset += static_cast<uint64_t>(done);
        }
        return DiskError::None;
    }

    bool ReadAt(uint64_t offset, uint8_t* data, size_t n) override
    {
        while (n > 0) {
            const ssize_t done = ::pread(fd_, data, n, static_cast<off_t>(offset));
            if (done < 0 && errno == EINTR) continue;
            // Zero means the file ends before the range does. The result is then false although
            // the front of the buffer may already be filled.
            if (done <= 0) return false;
            data += done;
            n -= static_cast<size_t>(done);
            offset += static_cast<uint64_t>(done);
        }
        return true;
    }

    bool Truncate(uint64_t size) override
    {
        return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
    }

   private:
    int fd_;
};

class PosixStoreDisk final : public StoreDisk {
   public:
    std::string TemporaryFolder() override
    {
        const char* dir = std::getenv("TMPDIR");
        std::string folder = dir && *dir ? dir : "/tmp";
        // File names are appended to the folder directly, so it has to end in a separator. The
        // fallback above keeps it from being empty, which back() requires.
        if (folder.back() != '/') folder += '/';
        return folder;
    }

    uint64_t FreeBytes(const std::string& folder) override
    {
        struct statvfs fs {};
        // An unknown amount of space counts as none, and a store then does not start.
        if (::statvfs(folder.c_str(), &fs) != 0) return 0;
        // f_bavail counts blocks open to ordinary users, in units of f_frsize; widening first
        // keeps the product from overflowing 32 bits.
        return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    }

    std::unique_ptr<StoreFile> Create(const std::string& path, bool temporary,
                                      DiskError* error) override
    {
        // A temporary file may replace a left one of the same name; any other file must not exist
        // yet, and O_EXCL makes the open fail with EEXIST if it does.
        const int create = temporary ? O_TRUNC : O_EXCL;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | create | O_CLOEXEC, 0644);
        if (fd < 0) {
            *error = errno == EEXIST                  ? DiskError::Exists
                     : errno == ENOSPC || errno == EDQUOT ? DiskError::Full
                                                          : DiskError::CannotCreate;
            return nullptr;
        }
        // A file without a name goes away with its last handle, however the process ends.
        if (temporary) ::unlink(path.c_str());
        *error = DiskError::None;
        return std::make_unique<PosixStoreFile>(fd);
    }

    void RemoveLeftStoreFiles(const std::string& folder) override
    {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return;
        const size_t prefix = std::strlen(kStoreFilePrefix);
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strncmp(name, kStoreFilePrefix, prefix) != 0) continue;
            char* end = nullptr;
            const long pid = std::strtol(name + prefix, &end, 10);
            // At least one digit and then exactly ".tmp" must follow the prefix: "123.tmp" passes,
            // "12a.tmp" and ".tmp" do not.
            if (end == name + prefix || std::strcmp(end, ".tmp") != 0) continue;
            // Signal 0 delivers nothing and just asks whether the process can be signalled; if so,
            // its file stays. The test for a positive pid comes first because kill takes zero and
            // negative numbers as process groups.
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0) continue;
            ::unlink((folder + name).c_str());
        }
        ::closedir(dir);
    }

    std::string StoreFileName() override
    {
        // RemoveLeftStoreFiles parses this same form, so the two have to change together.
        return kStoreFilePrefix + std::to_string(::getpid()) + ".tmp";
    }
};

}  // namespace

StoreDisk& PlatformStoreDisk()
{
    // Built at the first call, which the language makes thread-safe, and kept until the program
    // exits, so the reference stays valid for stores that hold it.
    static PosixStoreDisk disk;
    return disk;
}

}  // namespace satlyx::capture
