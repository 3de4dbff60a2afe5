// Key 'C': the picture shown, written as a bitmap file.

#include <cstdio>

#include "viewer/playback/snapshot_image.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kMessageCaptureDisabled = 20;

// File header, information header and pixels, each as one write; false when any of them or
// the close fails.
bool WriteBitmapFile(const std::string& name, const std::vector<uint8_t>& file)
{
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (!out) return false;
    const size_t parts[] = {14, 40, file.size() - kBitmapHeaderSize};
    size_t offset = 0;
    bool written = true;
    for (size_t size : parts) {
        written = written && std::fwrite(file.data() + offset, 1, size, out) == size;
        offset += size;
    }
    return std::fclose(out) == 0 && written;
}

// The grabber's frame in the prescribed graph, the renderer's current picture in the system one.
std::optional<std::vector<uint8_t>> SnapshotFile()
{
    if (Playback().SystemGraph()) {
        auto image = Playback().RendererImage();
        if (!image) return std::nullopt;
        return EncodeRendererSnapshot(*image);
    }
    auto frame = Playback().GrabFrame();
    if (!frame) return std::nullopt;
    auto geometry = SnapshotFrameGeometry(frame->type, frame->bytes.size());
    if (!geometry) return std::nullopt;
    return EncodeSnapshotBitmap(frame->bytes, geometry->width, geometry->height, geometry->stride);
}

}  // namespace

void TakeSnapshot(HWND mainWindow)
{
    if (!Viewer().options.CaptureEnabled) {
        ShowMessage(mainWindow, kMessageCaptureDisabled, kMessageCaption, kStyleWarning);
        return;
    }
    // No frame yet, a frame of another kind or size: no file and no sound.
    auto file = SnapshotFile();
    if (!file) return;

    SYSTEMTIME now;
    ::GetLocalTime(&now);
    std::string name = SnapshotFileName({now.wDay, now.wMonth, now.wYear, now.wHour, now.wMinute,
                                         now.wSecond, now.wMilliseconds});
    if (!WriteBitmapFile(name, *file)) {
        // A half-written picture is worse than none.
        std::remove(name.c_str());
        return;
    }
    ::MessageBeep(MB_ICONASTERISK);
}

}  // namespace satlyx::viewer
