#pragma once
// The class identifiers the stand-ins are registered under, and their creation functions.

#include <windows.h>

#include "capture/framework/win/unknown_object.h"

namespace satlyx::standins {

// The outside filters of the prescribed graph.
inline constexpr GUID kOutsideDemultiplexer{
    0xAD119551, 0xE651, 0x4587, {0x82, 0x3E, 0xB0, 0xAC, 0x99, 0x79, 0x84, 0xAD}};
inline constexpr GUID kOutsideVideoDecoder{
    0x4FED19D5, 0xCD87, 0x459E, {0x97, 0xE6, 0x56, 0x6B, 0xA0, 0xE2, 0xC6, 0x7F}};
// Used twice, in the registration table and in the constructor of DeinterlacerStandin; a change
// here reaches both.
inline constexpr GUID kOutsideDeinterlacer{
    0x64DAD9C2, 0x7D8A, 0x478F, {0x9B, 0xDC, 0xA2, 0x9E, 0xCE, 0xDF, 0xEC, 0x19}};
inline constexpr GUID kOutsideVideoRenderer{
    0x11C012C1, 0x5563, 0x11D3, {0x8D, 0x66, 0x00, 0xAA, 0x00, 0xA0, 0x18, 0x93}};
inline constexpr GUID kOutsideAudioDecoder{
    0x0EFC5A84, 0x7F47, 0x4EE7, {0xBF, 0xFB, 0xE8, 0x12, 0x90, 0x54, 0x18, 0x44}};
// The standard MPEG audio decoder (option "-a").
inline constexpr GUID kMpegAudioDecoder{
    0x4A2286E0, 0x7BEF, 0x11CE, {0x9B, 0xD9, 0x00, 0x00, 0xE2, 0x02, 0x59, 0x9C}};
// Registered whichever set is wanted, as is the DirectSound renderer below.
inline constexpr GUID kSampleGrabber{
    0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
inline constexpr GUID kDirectSoundRenderer{
    0x79376820, 0x07D0, 0x11CF, {0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};

// What Windows ships: the MPEG-2 demultiplexer, the DTV-DVD decoders, the video renderers.
inline constexpr GUID kSystemDemultiplexer{
    0xAFB6C280, 0x2C41, 0x11D3, {0x8A, 0x60, 0x00, 0x00, 0xF8, 0x1E, 0x0E, 0x4A}};
inline constexpr GUID kSystemVideoDecoder{
    0x212690FB, 0x83E5, 0x4526, {0x8F, 0xD7, 0x74, 0x47, 0x8B, 0x79, 0x39, 0xCD}};
inline constexpr GUID kSystemAudioDecoder{
    0xE1F1A0B8, 0xBEEE, 0x490D, {0xBA, 0x7C, 0x06, 0x6C, 0x40, 0xB5, 0xE2, 0xB9}};
// The old Video Renderer, and the Video Mixing Renderer 9 the system graph uses.
inline constexpr GUID kSystemVideoRenderer{
    0x70E102B0, 0x5556, 0x11CE, {0x97, 0xC0, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3F}};
// Registered in the system set together with the old Video Renderer, each with its own creation
// function.
inline constexpr GUID kMixingRenderer{
    0x51B4ABF3, 0x748F, 0x4E3B, {0xA2, 0x76, 0xC8, 0x28, 0x33, 0x0E, 0x92, 0x6A}};

using framework::UnknownObject;

// These signatures have to fit the function pointer in framework::FactoryTemplate. `outer` is the
// controlling object when the filter is aggregated. Those built on CreateStandin write `result`
// only when the allocation fails, and return null then.
UnknownObject* CreateDemultiplexer(IUnknown* outer, HRESULT* result);
UnknownObject* CreateSystemDemultiplexer(IUnknown* outer, HRESULT* result);
UnknownObject* CreateVideoDecoder(IUnknown* outer, HRESULT* result);
UnknownObject* CreateSystemVideoDecoder(IUnknown* outer, HRESULT* result);
UnknownObject* CreateDeinterlacer(IUnknown* outer, HRESULT* result);
UnknownObject* CreateSampleGrabber(IUnknown* outer, HRESULT* result);
UnknownObject* CreateVideoRenderer(IUnknown* outer, HRESULT* result);
UnknownObject* CreateSystemVideoRenderer(IUnknown* outer, HRESULT* result);
UnknownObject* CreateMixingRenderer(IUnknown* outer, HRESULT* result);
UnknownObject* CreateAudioDecoder(IUnknown* outer, HRESULT* result);
UnknownObject* CreateMpegAudioDecoder(IUnknown* outer, HRESULT* result);
UnknownObject* CreateSystemAudioDecoder(IUnknown* outer, HRESULT* result);
UnknownObject* CreateAudioRenderer(IUnknown* outer, HRESULT* result);

}  // namespace satlyx::standins
