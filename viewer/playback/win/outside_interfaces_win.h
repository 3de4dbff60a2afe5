#pragma once
// The private interfaces of the outside demultiplexer and deinterlacer, declared from their
// identifiers and slot order: the one method the viewer calls is the first after IUnknown.

#include <unknwn.h>

#include <cstdint>

namespace satlyx::viewer {

// {D9FB2240-687A-11D4-BFB1-00105AA805C4}
inline constexpr GUID IID_IPCLECommands{
    0xD9FB2240, 0x687A, 0x11D4, {0xBF, 0xB1, 0x00, 0x10, 0x5A, 0xA8, 0x05, 0xC4}};
// {86AA9CE5-5D13-4C7E-8197-30F22C256350}
inline constexpr GUID IID_IDeInterlace{
    0x86AA9CE5, 0x5D13, 0x4C7E, {0x81, 0x97, 0x30, 0xF2, 0x2C, 0x25, 0x63, 0x50}};

struct IPCLECommands : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Command(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
};

struct IDeInterlace : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Command(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
};

}  // namespace satlyx::viewer
