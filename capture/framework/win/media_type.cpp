/*
 * Manages the two things an AM_MEDIA_TYPE can own, a format block in task memory and a reference
 * on pUnk. CopyMediaType and FreeMediaTypeContents form the base; the task memory helpers add
 * allocation of the structure itself, and MediaType ties the pair to object lifetime. A failed
 * copy inside MediaType falls back to the default type, since its constructors and assignment
 * return no status.
 */
#include "capture/framework/win/media_type.h"

#include <cstring>

namespace satlyx::framework {

void FreeMediaTypeContents(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat) CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk) type.pUnk->Release();
    type.pUnk = nullptr;
}

HRESULT CopyMediaType(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source)
{
    // Takes over the plain fields and, for the moment, both pointers; the steps below give target
    // its own block and reference, so that source and target can be freed separately.
    target = source;
    target.pbFormat = nullptr;
    target.cbFormat = 0;
    if (source.cbFormat != 0 && source.pbFormat) {
        target.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
        if (!target.pbFormat) {
            // No reference has been taken yet, so the pointer is cleared to keep a later free from
            // releasing the source's.
            target.pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target.pbFormat, source.pbFormat, source.cbFormat);
        target.cbFormat = source.cbFormat;
    }
    if (target.pUnk) target.pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateTaskMediaType(const AM_MEDIA_TYPE& source)
{
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type) return nullptr;
    if (FAILED(CopyMediaType(*type, source))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

void DeleteTaskMediaType(AM_MEDIA_TYPE* type)
{
    if (!type) return;
    FreeMediaTypeContents(*type);
    CoTaskMemFree(type);
}

bool IsPartialType(const AM_MEDIA_TYPE& type)
{
    return type.majortype == GUID_NULL || type.subtype == GUID_NULL || type.formattype == GUID_NULL;
}

bool MatchesPartialType(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& pattern)
{
    const auto fits = [](const GUID& value, const GUID& wanted) {
        // Only the pattern's GUID_NULL is a wildcard: a null subtype in type fails against a
        // pattern that names one.
        return wanted == GUID_NULL || value == wanted;
    };
    return fits(type.majortype, pattern.majortype) && fits(type.subtype, pattern.subtype) &&
           fits(type.formattype, pattern.formattype);
}

MediaType::MediaType()
{
    std::memset(&type_, 0, sizeof type_);
    type_.bFixedSizeSamples = TRUE;
    type_.lSampleSize = 1;
}

MediaType::MediaType(const AM_MEDIA_TYPE& source) : MediaType()
{
    if (FAILED(CopyMediaType(type_, source))) MediaType::Clear();
}

MediaType::MediaType(const MediaType& other) : MediaType(other.type_) {}

MediaType& MediaType::operator=(const MediaType& other)
{
    // Assigning to itself would free the block about to be copied.
    if (this != &other) {
        FreeMediaTypeContents(type_);
        if (FAILED(CopyMediaType(type_, other.type_))) Clear();
    }
    return *this;
}

MediaType::~MediaType()
{
    FreeMediaTypeContents(type_);
}

void MediaType::Clear()
{
    FreeMediaTypeContents(type_);
    std::memset(&type_, 0, sizeof type_);
    type_.bFixedSizeSamples = TRUE;
    type_.lSampleSize = 1;
}

bool MediaType::SetFormat(const GUID& formatType, std::span<const uint8_t> format)
{
    // The old block goes first, so format must not view this object's own. After a failed
    // allocation the new formattype stays, with an empty block.
    if (type_.pbFormat) CoTaskMemFree(type_.pbFormat);
    type_.pbFormat = nullptr;
    type_.cbFormat = 0;
    type_.formattype = formatType;
    if (format.empty()) return true;
    type_.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(format.size()));
    if (!type_.pbFormat) return false;
    std::memcpy(type_.pbFormat, format.data(), format.size());
    type_.cbFormat = static_cast<ULONG>(format.size());
    return true;
}

}  // namespace satlyx::framework
