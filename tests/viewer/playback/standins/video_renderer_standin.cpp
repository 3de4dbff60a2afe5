// The video renderer stand-in: shows every YUY2 frame in a real window behind IVideoWindow, so
// the viewer can own, place, show and hide it, and screenshots show the picture. Frames with
// times are shown at their time, counted from the first one, and the pictures shown in each
// second are logged; a frame that comes late is shown at once and moves the schedule back by
// as much, so that a stream with some jitter settles into a steady rate.

// clang-format off
#include <windows.h>
#include <strmif.h>
// clang-format on
#include <control.h>
#include <d3d9.h>
#include <vmr9.h>
#include <vfwmsgs.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "capture/framework/win/module.h"
#include "tests/viewer/playback/standins/first_frame_log.h"
#include "standin_classes.h"
#include "standin_filter.h"
#include "standin_log.h"
#include "viewer/playback/snapshot_image.h"

namespace satlyx::standins {

namespace {

// The name ties registration to creation: RegisterWindowClass and CreateWindowExA must use the
// same text, or the window cannot be made.
constexpr char kWindowClass[] = "SATLYX stand-in video";
// The automation booleans of IVideoWindow.
constexpr LONG kTrue = -1;
constexpr LONG kFalse = 0;

using Clock = std::chrono::steady_clock;
// A frame due further ahead than this starts a new schedule: the times jumped.
constexpr auto kMaxAhead = std::chrono::seconds(2);
// The first picture is shown at once, the next ones this much later than their times say: room
// for a decoder that is held up for a moment (a loaded machine) to catch up unseen.
constexpr auto kJitterRoom = std::chrono::seconds(1);

// Which renderer the stand-in is: the outside one (takes every video type), the old Video
// Renderer (no VIDEOINFOHEADER2, as documented) or the Video Mixing Renderer 9 (takes it, has
// its mixer's configuration and deinterlacing, and gives its current picture).
enum class RendererKind { Outside, Old, Mixing };

// Samples reach OnSample on the delivering thread, which waits for the run and for the frame's
// time, converts the picture into pixels_ and invalidates the window. Painting follows separately
// on the thread that owns the window and reads the same pixels under lock_. Pause, Run and Stop
// steer the delivering thread through the events running_ and stopping_, so it can be held or let
// go in the middle of a sample. One class serves three renderers; kind_ decides which media types
// and interfaces each of them offers.
class VideoRendererStandin : public StandinFilter,
                             public IVideoWindow,
                             public IBasicVideo,
                             public IVMRFilterConfig9,
                             public IVMRDeinterlaceControl9 {
   public:
    // The window belongs to the thread that constructs the filter, so that thread has to run a
    // message loop for the pictures to be painted.
    VideoRendererStandin(IUnknown* outer, const CLSID& clsid, RendererKind kind)
        : StandinFilter(L"Video renderer stand-in", outer, clsid, "video-renderer"), kind_(kind)
    {
        input_ = AddInput(kind == RendererKind::Mixing ? L"VMR Input0" : L"Input");
        RegisterWindowClass();
        window_ = ::CreateWindowExA(0, kWindowClass, "ActiveMovie Window", WS_OVERLAPPEDWINDOW,
                                    CW_USEDEFAULT, CW_USEDEFAULT, 720, 576, nullptr, nullptr,
                                    framework::ModuleInstance(), nullptr);
        // Messages sent while the window is being created arrive before this pointer is set;
        // WindowProcedure finds null and leaves them to the default handling.
        if (window_) ::SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Manual reset: once Stop has set it, it stays set for later waits too, until Pause starts
        // the graph again.
        stopping_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        // Starts out set, so a graph that is paused from stopped gets its first picture through
        // without a Run. Pausing from running is what resets it.
        running_ = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
    }
    // The back pointer is cleared before the window goes, because DestroyWindow sends messages
    // that would otherwise reach a half-destroyed object. Windows lets only the creating thread
    // destroy a window, so the last release belongs on that thread. No sample may still be waiting
    // when the events are closed.
    ~VideoRendererStandin() override
    {
        if (stopping_) ::CloseHandle(stopping_);
        if (running_) ::CloseHandle(running_);
        if (window_) {
            ::SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
            ::DestroyWindow(window_);
        }
    }

    SATLYX_DELEGATING_UNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        // IVideoWindow and IBasicVideo both derive from IDispatch, so a plain cast to IDispatch
        // would be ambiguous; the one of IVideoWindow answers for it.
        if (iid == IID_IVideoWindow || iid == IID_IDispatch) {
            return framework::GetInterface(static_cast<IVideoWindow*>(this), object);
        }
        // Asked for these interfaces, the other two kinds fall through to the base class.
        if (kind_ == RendererKind::Mixing) {
            if (iid == IID_IBasicVideo) {
                return framework::GetInterface(static_cast<IBasicVideo*>(this), object);
            }
            if (iid == __uuidof(IVMRFilterConfig9)) {
                return framework::GetInterface(static_cast<IVMRFilterConfig9*>(this), object);
            }
            if (iid == __uuidof(IVMRDeinterlaceControl9)) {
                return framework::GetInterface(static_cast<IVMRDeinterlaceControl9*>(this), object);
            }
        }
        return StandinFilter::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT AcceptInput(StandinInput&, const AM_MEDIA_TYPE& type) override
    {
        // Accepting everything here is why OnSample has to check the format block again before it
        // reads a picture size from it.
        if (kind_ == RendererKind::Outside) return S_OK;
        const bool videoInfo2 = type.formattype == FORMAT_VideoInfo2;
        if (kind_ == RendererKind::Old && videoInfo2) return VFW_E_TYPE_NOT_ACCEPTED;
        // The pictures are drawn from YUY2 only.
        const bool block = type.formattype == FORMAT_VideoInfo || videoInfo2;
        return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_YUY2 && block
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // IVMRFilterConfig9: the mixer must be set up before the input connects.
    HRESULT STDMETHODCALLTYPE SetImageCompositor(IVMRImageCompositor9*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetNumberOfStreams(DWORD count) override
    {
        if (input_->IsConnected()) return VFW_E_WRONG_STATE;
        Log("video-renderer streams " + std::to_string(count));
        // A count above zero is what the deinterlacing setters take for mixer mode; the count
        // itself has no effect on the drawing.
        streams_ = count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNumberOfStreams(DWORD* count) override
    {
        if (!count) return E_POINTER;
        *count = streams_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRenderingPrefs(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetRenderingPrefs(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRenderingMode(DWORD mode) override
    {
        Log("video-renderer mode " + std::to_string(mode));
        // Windowed is the one mode that fits a renderer that draws in its own window. Other modes
        // are logged too before they are refused.
        return mode == VMR9Mode_Windowed ? S_OK : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetRenderingMode(DWORD* mode) override
    {
        if (!mode) return E_POINTER;
        *mode = VMR9Mode_Windowed;
        return S_OK;
    }

    // IVMRDeinterlaceControl9: only the preferences, logged; deinterlacing needs the mixer.
    HRESULT STDMETHODCALLTYPE GetNumberOfDeinterlaceModes(VMR9VideoDesc*, DWORD*, GUID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDeinterlaceModeCaps(GUID*, VMR9VideoDesc*,
                                                     VMR9DeinterlaceCaps*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDeinterlaceMode(DWORD, GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDeinterlaceMode(DWORD, GUID*) override
    {
        // Both arguments are ignored; the answer depends only on an earlier SetNumberOfStreams
        // with a count above zero.
        return streams_ > 0 ? S_OK : VFW_E_VMR_NOT_IN_MIXER_MODE;
    }
    HRESULT STDMETHODCALLTYPE GetDeinterlacePrefs(DWORD* prefs) override
    {
        if (!prefs) return E_POINTER;
        *prefs = deinterlacePrefs_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetDeinterlacePrefs(DWORD prefs) override
    {
        // SetNumberOfStreams must come first: with zero streams the preferences are neither logged
        // nor stored, and the getter keeps giving the old value.
        if (streams_ == 0) return VFW_E_VMR_NOT_IN_MIXER_MODE;
        Log("video-renderer deinterlace " + std::to_string(prefs));
        deinterlacePrefs_ = prefs;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetActualDeinterlaceMode(DWORD, GUID*) override { return E_NOTIMPL; }

    // IBasicVideo: the current picture as a packed 32-bit bottom-up bitmap; the rest unused.
    HRESULT STDMETHODCALLTYPE GetCurrentImage(long* size, long* image) override
    {
        if (!size) return E_POINTER;
        // Held to the end, so that the size, the header and the rows all come from one picture
        // even while new frames arrive.
        std::lock_guard guard(lock_);
        // Empty means that no frame has been converted yet. Stop does not clear the pixels, so the
        // last picture can still be fetched afterwards.
        if (pixels_.empty()) return E_UNEXPECTED;
        const long bytes =
            static_cast<long>(sizeof(BITMAPINFOHEADER) + pixels_.size() * sizeof(uint32_t));
        if (!image) {
            *size = bytes;
            return S_OK;
        }
        // The size is compared again because a larger picture may have arrived since the caller
        // asked for it.
        if (*size < bytes) return E_OUTOFMEMORY;
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = pixelWidth_;
        // A positive height declares the rows bottom-up, which is why the loop below turns the
        // picture over.
        header.biHeight = pixelHeight_;
        header.biPlanes = 1;
        header.biBitCount = 32;
        header.biCompression = BI_RGB;
        header.biSizeImage = static_cast<DWORD>(pixels_.size() * sizeof(uint32_t));
        auto* out = reinterpret_cast<uint8_t*>(image);
        std::memcpy(out, &header, sizeof header);
        out += sizeof header;
        // With four bytes to a pixel a row is already a multiple of four bytes, so no padding is
        // needed between the rows.
        const size_t row = static_cast<size_t>(pixelWidth_) * sizeof(uint32_t);
        // pixels_ holds the top row first. With 576 rows, row 0 is copied to place 575 and row 575
        // to place 0.
        for (int line = 0; line < pixelHeight_; ++line) {
            std::memcpy(out + row * static_cast<size_t>(pixelHeight_ - 1 - line),
                        pixels_.data() + static_cast<size_t>(line) * pixelWidth_, row);
        }
        *size = bytes;
        Log("video-renderer current-image");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AvgTimePerFrame(REFTIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BitRate(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BitErrorRate(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VideoWidth(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VideoHeight(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_SourceLeft(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SourceLeft(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_SourceWidth(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SourceWidth(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_SourceTop(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SourceTop(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_SourceHeight(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SourceHeight(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DestinationLeft(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DestinationLeft(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DestinationWidth(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DestinationWidth(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DestinationTop(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DestinationTop(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DestinationHeight(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DestinationHeight(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSourcePosition(long, long, long, long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSourcePosition(long*, long*, long*, long*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetDefaultSourcePosition() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetDestinationPosition(long, long, long, long) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDestinationPosition(long*, long*, long*, long*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetDefaultDestinationPosition() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetVideoSize(long*, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVideoPaletteEntries(long, long, long*, long*) override
    {
        return E_NOTIMPL;
    }
    // S_OK means yes here. It agrees with Paint, which stretches the whole picture over the whole
    // client area, and with the setters that refuse other rectangles.
    HRESULT STDMETHODCALLTYPE IsUsingDefaultSource() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsUsingDefaultDestination() override { return S_OK; }

    HRESULT STDMETHODCALLTYPE Pause() override
    {
        std::lock_guard state(StateLock());
        // Read before the base class changes the state, since a start and a pause from running are
        // handled differently below.
        const bool starting = State() == State_Stopped;
        if (starting) {
            ::ResetEvent(stopping_);
            firstOfRun_ = true;
            // Makes the next frame with a time begin a new schedule. base_ and secondStart_ need
            // no reset here because WaitForTime sets both when it does so.
            scheduled_ = false;
            secondPictures_ = 0;
            second_ = 0;
        }
        // Paused from running, it holds the picture on screen as a real renderer does: the next
        // sample waits for the run, and everything upstream waits with it.
        if (State() == State_Running) ::ResetEvent(running_);
        // The window is shown only if this succeeds. ShowWindowAsync does not wait for the
        // window's thread, so the start cannot hang on it while the state lock is held.
        HRESULT hr = StandinFilter::Pause();
        // Like a real renderer's AutoShow: the window appears when the graph starts.
        if (SUCCEEDED(hr) && starting && autoShow_ && window_) {
            ::ShowWindowAsync(window_, SW_SHOWNA);
        }
        return hr;
    }

    // Delivery can be held in two places, by a pause or by a frame's time, and stopping_ ends both
    // waits. It is set before running_, so a sample already held by a pause wakes on the stop and
    // is refused; the other way round it would count as released and go on to be shown. running_
    // stays set for the next start.
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        // A frame waiting for its time lets go first.
        ::SetEvent(stopping_);
        ::SetEvent(running_);
        return StandinFilter::Stop();
    }

    // Lets go a sample held since the pause. Its time has usually passed by then, so WaitForTime
    // shows it at once and moves the schedule back by the length of the delay.
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override
    {
        ::SetEvent(running_);
        return StandinFilter::Run(start);
    }

    SATLYX_NO_DISPATCH

    HRESULT STDMETHODCALLTYPE put_Caption(BSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Caption(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG style) override
    {
        Log("video-renderer style " + std::to_string(style));
        // The new style replaces the old one completely, so the visible bit is carried over: a
        // style without WS_VISIBLE does not hide a window that is shown. SWP_FRAMECHANGED then
        // makes Windows apply the new frame, which it otherwise keeps cached.
        const LONG_PTR visible = ::GetWindowLongPtrA(window_, GWL_STYLE) & WS_VISIBLE;
        ::SetWindowLongPtrA(window_, GWL_STYLE, static_cast<LONG_PTR>(style) | visible);
        ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WindowStyle(LONG* style) override
    {
        if (!style) return E_POINTER;
        *style = static_cast<LONG>(::GetWindowLongPtrA(window_, GWL_STYLE));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_WindowStyleEx(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_WindowStyleEx(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AutoShow(LONG show) override
    {
        // Automation passes -1 for true, but other nonzero values count as well. Pause reads this
        // at the next start, so a later change does not touch a window already shown.
        autoShow_ = show != 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AutoShow(LONG* show) override
    {
        if (!show) return E_POINTER;
        *show = autoShow_ ? kTrue : kFalse;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_WindowState(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_WindowState(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_BackgroundPalette(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_BackgroundPalette(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Visible(LONG visible) override
    {
        // The change is only requested, without waiting for the window's thread, so get_Visible
        // may still give the old state right after this. SW_SHOWNA shows the window without taking
        // the focus.
        Log(std::string("video-renderer visible ") + (visible ? "1" : "0"));
        ::ShowWindowAsync(window_, visible ? SW_SHOWNA : SW_HIDE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Visible(LONG* visible) override
    {
        if (!visible) return E_POINTER;
        *visible = ::IsWindowVisible(window_) ? kTrue : kFalse;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Left(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Left(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Width(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Width(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Top(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Top(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Height(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Height(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Owner(OAHWND owner) override
    {
        // The handle itself is not logged; whatever nonzero owner is given appears as main-window.
        // SetParent leaves the window style alone, so the caller has to set the child style
        // through put_WindowStyle.
        Log(std::string("video-renderer owner ") + (owner ? "main-window" : "none"));
        ::SetParent(window_, reinterpret_cast<HWND>(owner));
        owner_ = owner;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Owner(OAHWND* owner) override
    {
        if (!owner) return E_POINTER;
        *owner = owner_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND drain) override
    {
        Log(std::string("video-renderer drain ") + (drain ? "main-window" : "none"));
        drain_ = reinterpret_cast<HWND>(drain);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_MessageDrain(OAHWND* drain) override
    {
        if (!drain) return E_POINTER;
        *drain = reinterpret_cast<OAHWND>(drain_.load());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BorderColor(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_BorderColor(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_FullScreenMode(LONG* mode) override
    {
        if (!mode) return E_POINTER;
        *mode = kFalse;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_FullScreenMode(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetWindowForeground(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG left, LONG top, LONG width,
                                                LONG height) override
    {
        // The coordinates count from the parent's client area for a child window and from the
        // screen for a top-level one. GetWindowPosition converts back to the same base.
        Log("video-renderer position " + std::to_string(left) + " " + std::to_string(top) + " " +
            std::to_string(width) + " " + std::to_string(height));
        ::MoveWindow(window_, left, top, width, height, TRUE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG* left, LONG* top, LONG* width,
                                                LONG* height) override
    {
        if (!left || !top || !width || !height) return E_POINTER;
        RECT r{};
        ::GetWindowRect(window_, &r);
        HWND parent = ::GetParent(window_);
        // GetWindowRect gives screen coordinates, and both corners are moved into the parent's.
        // With the parent's client area starting at 100, 50, a window from 110, 80 to 830, 656 is
        // reported as 10, 30 with a size of 720 by 576.
        if (parent) ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMinIdealImageSize(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMaxIdealImageSize(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRestorePosition(LONG*, LONG*, LONG*, LONG*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE HideCursor(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsCursorHidden(LONG*) override { return E_NOTIMPL; }

    // A sample that cannot be used is passed over with S_OK, so the stream goes on. S_FALSE is
    // returned when a wait ends without release, as it does when the graph stops.
    HRESULT OnSample(StandinInput&, IMediaSample* sample) override
    {
        BYTE* bytes = nullptr;
        if (FAILED(sample->GetPointer(&bytes))) return S_OK;
        const auto& type = input_->CurrentMediaType().Get();
        const BITMAPINFOHEADER* bitmap = nullptr;
        // The block's length is checked before the cast, so a short block is not read past its
        // end.
        if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
            bitmap = &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
        } else if (type.formattype == FORMAT_VideoInfo2 &&
                   type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
            bitmap = &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
        }
        // The outside renderer accepts types without a usable video format block; their samples
        // end here.
        if (!bitmap) return S_OK;
        const int width = bitmap->biWidth;
        // A negative height only marks the row order of RGB bitmaps. YUY2 rows run from the top in
        // either case, so the sign is dropped.
        const int height = std::abs(bitmap->biHeight);
        // YUY2 takes two bytes a pixel: 720 by 576 needs 829440. A shorter sample is skipped,
        // since Convert reads that many bytes without checking.
        if (width <= 0 || height <= 0 ||
            sample->GetActualDataLength() < static_cast<long>(width) * height * 2) {
            return S_OK;
        }
        // The order matters: only index 0 gives WAIT_OBJECT_0, so running_ must come first for the
        // test below to tell a release from a stop.
        const HANDLE released[] = {running_, stopping_};
        if (::WaitForMultipleObjects(2, released, FALSE, INFINITE) != WAIT_OBJECT_0) return S_FALSE;
        REFERENCE_TIME start = 0, stop = 0;
        // A sample without a time skips the schedule: it is shown at once and is not counted in
        // the pictures of the second.
        if (SUCCEEDED(sample->GetTime(&start, &stop)) && !WaitForTime(start)) return S_FALSE;
        {
            // Taken only after the waits, because holding it through them would block painting and
            // GetCurrentImage for as long as the frame is early.
            std::lock_guard guard(lock_);
            Convert(bytes, width, height);
        }
        // Counts over the renderer's whole life; a new start does not reset it, unlike
        // firstOfRun_.
        const long frames = ++frames_;
        // The first picture since the graph started, for scripts/bench-viewer: a switch that
        // keeps the graph starts this renderer again rather than making a new one.
        if (firstOfRun_.exchange(false)) Log(kFirstFrameMarker + std::to_string(UnixMilliseconds()));
        // The exchange clears the mark as it reads it, so one flush yields one log entry, from the
        // first picture after it.
        if (FlushPending().exchange(false)) {
            Log(kPictureAfterFlushMarker + std::to_string(UnixMilliseconds()));
        }
        if (frames == 1 || frames % 50 == 0) {
            Log("video-renderer frames " + std::to_string(frames));
        }
        ::InvalidateRect(window_, nullptr, FALSE);
        return S_OK;
    }

   private:
    // Waits until the frame's time; false when the graph stops meanwhile.
    bool WaitForTime(REFERENCE_TIME start)
    {
        // Sample times count in units of 100 nanoseconds: a start of 400000 is 40 milliseconds.
        const auto offset = std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds(start * 100));
        auto now = Clock::now();
        // kMaxAhead has to stay above kJitterRoom. After the first picture a frame delivered early
        // is normally due about a second ahead, and with a smaller limit it would look like a jump
        // and start a new schedule again and again. Times that jump backwards need no test here,
        // as they fall under the late case below.
        const bool first = !scheduled_ || base_ + offset > now + kMaxAhead;
        if (first) {
            scheduled_ = true;
            // For a first frame timed 10 s that arrives at clock 100 s, base_ becomes 91 s. A
            // frame timed 10.04 s is then due at 101.04 s, a second later than its distance from
            // the first would say.
            base_ = now - offset + kJitterRoom;
            second_ = 0;
            secondStart_ = now;
            secondPictures_ = 0;
        }
        const auto due = base_ + offset;
        if (first) {
            // shown at once
        } else if (due < now) {
            // If the frame due at 101.04 s arrives at 101.10 s, base_ moves from 91 s to 91.06 s.
            // The next one, timed 10.08 s, is then due at 101.14 s, again 40 milliseconds later,
            // so there is no rush to catch up.
            base_ += now - due;
        } else {
            // Lies between 0 and 2000, because frames further ahead have started a new schedule.
            // Rounding down can show a frame up to a millisecond early.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now);
            // Waiting on the event rather than sleeping lets Stop end the wait at once.
            if (::WaitForSingleObject(stopping_, static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0) {
                return false;
            }
            // The wait took time, and the count below must use the moment of showing.
            now = Clock::now();
        }
        // The pictures shown in each whole second since the first.
        while (now - secondStart_ >= std::chrono::seconds(1)) {
            // After a gap several seconds are logged in a row. If one picture was counted and the
            // next comes 3.2 s after secondStart_, second 1 gets 1 picture, seconds 2 and 3 get 0,
            // and the new picture opens second 4. A second is logged only when a later timed frame
            // arrives, so the last one of a run is missing.
            Log("video-renderer second " + std::to_string(++second_) + " pictures " +
                std::to_string(secondPictures_));
            secondStart_ += std::chrono::seconds(1);
            secondPictures_ = 0;
        }
        ++secondPictures_;
        return true;
    }

    static void RegisterWindowClass()
    {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = framework::ModuleInstance();
        windowClass.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = kWindowClass;
        ::RegisterClassA(&windowClass);  // fails harmlessly when already registered
    }

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam)
    {
        // Null until the constructor has stored the pointer and again once the destructor has
        // cleared it.
        auto* self =
            reinterpret_cast<VideoRendererStandin*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self) {
            if (message == WM_PAINT) {
                self->Paint(window);
                return 0;
            }
            // Claims the background is erased. Paint covers the whole client area anyway, and
            // erasing first would flicker between frames.
            if (message == WM_ERASEBKGND) return 1;
            // Keys and mouse go to the drain, as the real renderers do.
            const bool input = (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
                               (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
            // The message is passed on unchanged, so the positions in mouse moves and clicks still
            // count from the video window, not from the drain. Without a drain, input gets the
            // default handling.
            if (input && self->drain_) {
                ::PostMessageA(self->drain_, message, wParam, lParam);
                return 0;
            }
        }
        return ::DefWindowProcA(window, message, wParam, lParam);
    }

    // Draws the newest picture at the size of the window. Windows merges pending repaint requests,
    // so when the window's thread is slow several frames may share one paint, though OnSample has
    // counted each.
    void Paint(HWND window)
    {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window, &paint);
        RECT client;
        ::GetClientRect(window, &client);
        // Keeps Convert from resizing or overwriting the pixels while they are being drawn.
        std::lock_guard guard(lock_);
        if (pixels_.empty()) {
            ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        } else {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = pixelWidth_;
            info.bmiHeader.biHeight = -pixelHeight_;  // top line first
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            ::SetStretchBltMode(dc, COLORONCOLOR);
            ::StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, pixelWidth_,
                            pixelHeight_, pixels_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        }
        ::EndPaint(window, &paint);
    }

    // YUY2 to 32-bit BGR with the viewer's own pixel rule; neighbouring pixels of one colour
    // are converted once.
    void Convert(const BYTE* yuy2, int width, int height)
    {
        // The caller holds lock_: size and pixels must change together for Paint and
        // GetCurrentImage.
        pixelWidth_ = width;
        pixelHeight_ = height;
        pixels_.resize(static_cast<size_t>(width) * height);
        uint32_t* out = pixels_.data();
        int lastKey = -1;
        uint32_t lastPixel[2] = {};
        for (size_t pair = 0; pair < pixels_.size() / 2; ++pair, yuy2 += 4) {
            // Four bytes hold two pixels: brightness, U, second brightness, V. The key packs the
            // first brightness with U and V into 24 bits, so 16, 128, 128 gives 8421392, and it
            // can never equal the -1 that stands for nothing remembered.
            const int key = yuy2[0] | yuy2[1] << 8 | yuy2[3] << 16;
            if (key != lastKey || yuy2[2] != yuy2[0]) {
                for (int i = 0; i < 2; ++i) {
                    viewer::Bgr c = viewer::ConvertYuvPixel(yuy2[i * 2], yuy2[1], yuy2[3]);
                    // Blue lies in the lowest byte, as a 32-bit BI_RGB bitmap expects: red 255,
                    // green 128, blue 0 becomes 0x00FF8000.
                    lastPixel[i] = static_cast<uint32_t>(c.blue | c.green << 8 | c.red << 16);
                }
                // The key leaves out the second brightness, so a pair with two different ones must
                // not be remembered. After 16 and 200, a pair of 16 and 16 with the same colour
                // would otherwise take its second pixel from the 200.
                lastKey = yuy2[2] == yuy2[0] ? key : -1;
            }
            *out++ = lastPixel[0];
            *out++ = lastPixel[1];
        }
    }

    const RendererKind kind_;
    DWORD streams_ = 0;
    DWORD deinterlacePrefs_ = 0;
    StandinInput* input_;
    HWND window_ = nullptr;
    OAHWND owner_ = 0;
    // Atomic because the interface call that sets it and the window procedure that reads it may
    // run on different threads.
    std::atomic<HWND> drain_{nullptr};
    bool autoShow_ = true;
    // Guards pixels_, pixelWidth_ and pixelHeight_, which the delivering thread writes and other
    // threads read.
    std::mutex lock_;
    std::vector<uint32_t> pixels_;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    std::atomic<long> frames_{0};
    std::atomic<bool> firstOfRun_{false};
    HANDLE stopping_ = nullptr;
    // Reset only from a pause while running until the next Run or Stop.
    HANDLE running_ = nullptr;
    // Touched by the delivering thread only, and by Pause while nothing is delivered.
    bool scheduled_ = false;
    // The clock time at which a frame with time zero would be due; adding a frame's own time gives
    // the moment to show it.
    Clock::time_point base_;
    Clock::time_point secondStart_;
    // The number of the last whole second logged in the current schedule; secondPictures_ counts
    // for the one after it.
    long second_ = 0;
    long secondPictures_ = 0;
};

}  // namespace

// The three creators make the same class and differ only in the class id and the kind they pass
// on.
UnknownObject* CreateVideoRenderer(IUnknown* outer, HRESULT* result)
{
    return CreateStandin<VideoRendererStandin>(result, outer, kOutsideVideoRenderer,
                                               RendererKind::Outside);
}

UnknownObject* CreateSystemVideoRenderer(IUnknown* outer, HRESULT* result)
{
    return CreateStandin<VideoRendererStandin>(result, outer, kSystemVideoRenderer,
                                               RendererKind::Old);
}

// Only this kind hands out IBasicVideo and the two mixer interfaces.
UnknownObject* CreateMixingRenderer(IUnknown* outer, HRESULT* result)
{
    return CreateStandin<VideoRendererStandin>(result, outer, kMixingRenderer,
                                               RendererKind::Mixing);
}

}  // namespace satlyx::standins
