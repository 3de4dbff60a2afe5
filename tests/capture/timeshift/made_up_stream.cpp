/*
 * Builds numbered packs and feeds them to a writer in stream order. Serials and clock values are
 * computed from the unit and pack index alone, so separate calls with adjoining ranges and the
 * same scrBase continue one stream, and a reader can tell from a serial which pack it got.
 */
#include "tests/capture/timeshift/made_up_stream.h"

#include "common/bytes/byte_order.h"

namespace satlyx::capture::test {

namespace {
// Must lie beyond both headers and inside the pack: the serial is written last and would overwrite
// header bytes.
constexpr size_t kSerialAt = 100;
constexpr uint32_t kMuxRate = 10080000;
}  // namespace

std::vector<uint8_t> MakePack(int64_t scr, bool systemHeader, uint32_t serial)
{
    std::vector<uint8_t> pack(kPackSize, 0xFF);
    WritePackHeader(pack.data(), scr, kMuxRate);
    if (systemHeader) WriteSystemHeader(pack.data() + kPackHeaderSize, kMuxRate, 0xC0);
    PutUInt32BE(pack.data() + kSerialAt, serial);
    return pack;
}

uint32_t SerialOf(const uint8_t* pack)
{
    return GetUInt32BE(pack + kSerialAt);
}

void WriteUnits(size_t first, size_t count,
                const std::function<void(const uint8_t*, size_t)>& write,
                const std::function<void()>& afterUnit, int64_t scrBase)
{
    for (size_t u = first; u < first + count; ++u) {
        for (size_t p = 0; p < kPacksPerUnit; ++p) {
            // A pack lasts 43200 / 24 = 1800 ticks; unit 1, pack 1 gets 900000 + 43200 + 1800 =
            // 945000 and serial 25.
            const int64_t scr = scrBase + static_cast<int64_t>(u) * kUnitTicks +
                                static_cast<int64_t>(p) * kUnitTicks / kPacksPerUnit;
            const auto pack = MakePack(scr, p == 0, static_cast<uint32_t>(u * kPacksPerUnit + p));
            write(pack.data(), pack.size());
        }
        if (afterUnit) afterUnit();
    }
}

}  // namespace satlyx::capture::test
