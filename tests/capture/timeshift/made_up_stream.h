#pragma once
// A made-up program stream for the store's tests: units of one pack with a system header (a
// decoder can start there) and kPacksPerUnit - 1 further packs, kUnitTicks long, every pack
// carrying its serial number, handed over pack by pack as the multiplexer does.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "capture/pipeline/program_stream_format.h"

namespace satlyx::capture::test {

inline constexpr size_t kPacksPerUnit = 24;
inline constexpr int64_t kUnitTicks = 43200;  // 0.48 s, a GOP of 12 pictures
inline constexpr double kBytesPerSecond = kPacksPerUnit * kPackSize * 90000.0 / kUnitTicks;

std::vector<uint8_t> MakePack(int64_t scr, bool systemHeader, uint32_t serial);
uint32_t SerialOf(const uint8_t* pack);

inline uint64_t PackPosition(size_t pack) { return pack * kPackSize; }

// Hands units first .. first + count - 1 to write, pack by pack, and calls afterUnit after each.
void WriteUnits(size_t first, size_t count,
                const std::function<void(const uint8_t*, size_t)>& write,
                const std::function<void()>& afterUnit = nullptr, int64_t scrBase = 900000);

}  // namespace satlyx::capture::test
