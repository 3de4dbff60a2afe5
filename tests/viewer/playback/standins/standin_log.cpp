/*
 * Appends lines to the log file under a lock, and turns class identifiers into text for them.
 */
#include "standin_log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace satlyx::standins {

namespace {

std::string LogPath()
{
    char path[MAX_PATH] = {};
    if (::GetEnvironmentVariableA("SATLYX_STANDIN_LOG", path, MAX_PATH) > 0) return path;
    ::GetTempPathA(MAX_PATH, path);
    return std::string(path) + "outside-standins.log";
}

}  // namespace

void Log(const std::string& line)
{
    static std::mutex lock;
    // Settled at the first call; later changes of the environment variable have no effect in this
    // process.
    static const std::string path = LogPath();
    std::lock_guard guard(lock);
    if (std::FILE* out = std::fopen(path.c_str(), "a")) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
}

std::string ClassIdText(const CLSID& clsid)
{
    // The text takes 38 characters and the terminating null, 39 in all.
    wchar_t wide[40] = {};
    ::StringFromGUID2(clsid, wide, 40);
    std::string text;
    for (const wchar_t* c = wide; *c; ++c) text.push_back(static_cast<char>(*c));
    return text;
}

}  // namespace satlyx::standins
