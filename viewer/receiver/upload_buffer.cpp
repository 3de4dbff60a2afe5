/*
 * Keeps the upload body as zero-terminated text in a fixed array; Set guarantees the terminator
 * that Text searches for.
 */
#include "viewer/receiver/upload_buffer.h"

#include <algorithm>

namespace satlyx::viewer {

bool UploadBuffer::Set(std::string_view body)
{
    if (body.size() >= kSize || body.find('\0') != std::string_view::npos) return false;
    // Clearing first removes the tail of a longer earlier body.
    bytes_.fill('\0');
    std::copy(body.begin(), body.end(), bytes_.begin());
    return true;
}

std::string_view UploadBuffer::Text() const
{
    auto end = std::find(bytes_.begin(), bytes_.end(), '\0');
    return {bytes_.data(), static_cast<size_t>(end - bytes_.begin())};
}

}  // namespace satlyx::viewer
