#pragma once
// The class identifiers of the capture filter library and its one custom interface.

#include <unknwn.h>

#include <cstdint>

namespace satlyx::capture::com {

// {B0380267-8077-48E1-AAA7-ABA456C200C5}
inline constexpr GUID CLSID_SATLYXCapture{
    0xB0380267, 0x8077, 0x48E1, {0xAA, 0xA7, 0xAB, 0xA4, 0x56, 0xC2, 0x00, 0xC5}};
// {3FCE0451-B93C-4D90-88D7-64EAEFAB41B3}
inline constexpr GUID IID_ISATLYXCapture{
    0x3FCE0451, 0xB93C, 0x4D90, {0x88, 0xD7, 0x64, 0xEA, 0xEF, 0xAB, 0x41, 0xB3}};
// {53FABF59-50FF-4F5C-A794-95E6CFCC57B4}
inline constexpr GUID CLSID_SATLYXCapturePropertyPage{
    0x53FABF59, 0x50FF, 0x4F5C, {0xA7, 0x94, 0x95, 0xE6, 0xCF, 0xCC, 0x57, 0xB4}};

// Exactly two methods after IUnknown; callers rely on this slot order.
//
// Both methods may be called from any thread. A code that asks the receiver's control API (6
// with a negative index, 7, 8, 9, 13, 15, 17, 23) waits for it while dispatching the calling
// thread's window messages, as the start and stop steps do. One such request runs at a time: a request asked for from a message handler inside another one is refused at
// once, and one from another thread that does not get its turn within 15 s is refused too, both
// with HRESULT_FROM_WIN32(ERROR_BUSY) (0x800700AA) and without writing any output. A WM_QUIT
// posted meanwhile stays queued for the caller's own message loop.
//
// The graph's start (the filter's pause from stopped) fails with E_FAIL when the receiver does
// not answer, and with HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED) (0x800704C9) when it
// answered but named no PID or refused the stream connection: a host need not try again soon.
//
// Timeshift and recording (off unless a host sets 26; the codes fail with E_FAIL while nothing
// is kept). Times are milliseconds.
//   26 set/get  minutes of program stream kept for the next start (0, the default: off; at most
//               1440). Kept only for a program-stream consumer; less when the disk is short.
//   27 get      out1: how far the output is behind live (0 at live); out2 (may be null): how
//               far back the oldest kept picture is.
//   28 set      moves the output by value (negative: back), not before the oldest kept picture;
//               reaching live goes live. Downstream filters are flushed.
//   29 set      back to live.
//   30 set      records from the picture the output is at into the file named by value (a
//               UTF-8 text); never replaces a file. E_FAIL when it cannot be made.
//   31 set      ends the recording.
//   32 get      out1: 0 idle, 1 recording, or why it ended by itself: 2 disk full, 3 cannot be
//               made, 4 exists, 5 write error; out2 (may be null): how long it has recorded.
struct ISATLYXCapture : public IUnknown {
    // Texts and handles travel as pointers in value.
    virtual HRESULT STDMETHODCALLTYPE SetParameter(int64_t code, int64_t value) = 0;
    // out1 and out2 point to 64-bit integers or text buffers, depending on the code.
    virtual HRESULT STDMETHODCALLTYPE GetParameter(int64_t code, void* out1, void* out2) = 0;
};

}  // namespace satlyx::capture::com
