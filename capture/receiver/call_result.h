#pragma once
// Outcome of a receiver request, a streaming step or a parameter call. The COM layer turns it into
// an HRESULT with ToHResult; nothing in the portable core deals in HRESULTs.

#include <cstdint>

namespace satlyx::capture {

enum class CallResult {
    Ok,            // S_OK
    Failed,        // E_FAIL
    NullPointer,   // E_POINTER
    Unexpected,    // E_UNEXPECTED: no reply buffer, or a reply that does not fit it
    HelperFailed,  // -1: the port probe's own failure value, passed on unchanged by parameter 5
    WrongState,    // VFW_E_WRONG_STATE: a state change asked for while another one runs
    Unsupported,   // VFW_E_UNSUPPORTED_STREAM: pins or service the start step cannot serve
    Busy,          // HRESULT_FROM_WIN32(ERROR_BUSY): a receiver request asked for while one runs
    OutOfMemory,   // E_OUTOFMEMORY, from the framework
    NoAllocator,   // VFW_E_NO_ALLOCATOR, from the framework: a pin without its allocator
    Refused,       // HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED): the receiver answered but
                   // named no stream or refused the stream connection
};

inline constexpr int32_t ToHResult(CallResult result)
{
    switch (result) {
        case CallResult::Ok:
            return 0;
        case CallResult::Failed:
            return static_cast<int32_t>(0x80004005u);
        case CallResult::NullPointer:
            return static_cast<int32_t>(0x80004003u);
        case CallResult::Unexpected:
            return static_cast<int32_t>(0x8000FFFFu);
        case CallResult::HelperFailed:
            return -1;
        case CallResult::WrongState:
            return static_cast<int32_t>(0x80040227u);
        case CallResult::Unsupported:
            return static_cast<int32_t>(0x80040265u);
        case CallResult::Busy:
            return static_cast<int32_t>(0x800700AAu);
        case CallResult::OutOfMemory:
            return static_cast<int32_t>(0x8007000Eu);
        case CallResult::NoAllocator:
            return static_cast<int32_t>(0x8004020Au);
        case CallResult::Refused:
            return static_cast<int32_t>(0x800704C9u);
    }
    return static_cast<int32_t>(0x80004005u);
}

inline constexpr CallResult OkOrFailed(bool ok)
{
    return ok ? CallResult::Ok : CallResult::Failed;
}

}  // namespace satlyx::capture
