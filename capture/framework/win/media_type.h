#pragma once
// Owning wrapper and helpers for AM_MEDIA_TYPE, whose format block lives in task memory.

#include <strmif.h>

#include <cstdint>
#include <span>

namespace satlyx::framework {

// Frees the format block and the extra unknown of a type; the type itself stays.
void FreeMediaTypeContents(AM_MEDIA_TYPE& type);

// Deep copy into target, which must hold no contents; E_OUTOFMEMORY leaves it empty.
HRESULT CopyMediaType(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source);

// A copy in task memory for callers that free it with DeleteTaskMediaType; null on failure.
AM_MEDIA_TYPE* CreateTaskMediaType(const AM_MEDIA_TYPE& source);
void DeleteTaskMediaType(AM_MEDIA_TYPE* type);

// Whether type fits a partly specified pattern (GUID_NULL fields match anything).
bool MatchesPartialType(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& pattern);
bool IsPartialType(const AM_MEDIA_TYPE& type);

class MediaType {
   public:
    MediaType();
    explicit MediaType(const AM_MEDIA_TYPE& source);
    MediaType(const MediaType& other);
    MediaType& operator=(const MediaType& other);
    ~MediaType();

    // Replaces the format block; false when memory runs out.
    bool SetFormat(const GUID& formatType, std::span<const uint8_t> format);
    void Clear();

    AM_MEDIA_TYPE& Get() { return type_; }
    const AM_MEDIA_TYPE& Get() const { return type_; }
    std::span<const uint8_t> Format() const { return {type_.pbFormat, type_.cbFormat}; }

   private:
    AM_MEDIA_TYPE type_;
};

}  // namespace satlyx::framework
