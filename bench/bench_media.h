#pragma once
// The media the benchmarks replay: the folder of scripts/make-media (SATLYX_MEDIA wins over the
// build's default) and the 5-minute pair when SATLYX_BENCH_LONG=1.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace satlyx::bench {

inline std::filesystem::path MediaDir()
{
    const char* fromEnvironment = std::getenv("SATLYX_MEDIA");
    return fromEnvironment && *fromEnvironment ? std::filesystem::path(fromEnvironment)
                                               : std::filesystem::path(SATLYX_MEDIA_DIR);
}

inline bool UseLongMedia()
{
    const char* value = std::getenv("SATLYX_BENCH_LONG");
    return value && std::string(value) == "1";
}

// The whole file, empty when it is missing.
inline std::vector<uint8_t> Load(const std::string& name)
{
    std::ifstream in(MediaDir() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace satlyx::bench
