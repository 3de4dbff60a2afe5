#pragma once
// The one body buffer of PUT requests: the timer upload fills it, PutFile sends it.

#include <array>
#include <cstddef>
#include <string_view>

namespace satlyx::viewer {

class UploadBuffer {
   public:
    static constexpr size_t kSize = 10'240;

    // Stores the body; refuses (and leaves the buffer as it was) a text that does not fit with
    // its terminating zero or that contains a zero byte, which would cut it short.
    bool Set(std::string_view body);
    void Clear() { bytes_.fill('\0'); }
    // The body: the text up to the first zero byte.
    std::string_view Text() const;

   private:
    std::array<char, kSize> bytes_{};
};

}  // namespace satlyx::viewer
