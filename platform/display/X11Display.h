#pragma once
// The x11 display: each visible top-level surface an X window, presented through XShm (XPutImage
// where shared memory is refused), input from the X server through XKB, synthetic input through
// XTest, the screen read from the root window. The X connection is read by a thread of the
// display that hands the events to the sink as they come, so a program waiting for messages
// sleeps in its one queue wait. When the server goes away the display reports DisplayLost once
// and does nothing from then on.
#include "platform/display/Display.h"

#include <memory>
#include <string>

namespace tvq::display
{
class X11Display final : public Display
{
public:
    // Connects to the named X display (null: $DISPLAY); null when it cannot be reached.
    static std::unique_ptr<X11Display> Open(const char* name);
    ~X11Display() override;

    const char* Name() const override { return "x11"; }

    SurfaceId CreateSurface(const SurfaceDesc& desc) override;
    void UpdateSurface(SurfaceId surface, const SurfaceDesc& desc) override;
    void DestroySurface(SurfaceId surface) override;
    bool Present(SurfaceId surface, const std::uint32_t* pixels, int width, int height, int strideBytes,
                 const RECT* rects, size_t rectCount) override;

    bool ReadScreen(const RECT& rect, std::uint32_t* out, int strideBytes) override;
    std::vector<MonitorDesc> Monitors() override;

    void SetEventSink(std::function<void(const RawEvent&)> sink) override;
    void InjectInput(const RawEvent& event) override;
    int EventDescriptor() override { return -1; }
    void Dispatch() override {}

    POINT PointerPosition() override;
    void WarpPointer(POINT pt) override;
    void SetCursor(const CursorShape& shape) override;

    void SetClipboard(std::vector<ClipboardItem> items) override;
    std::vector<std::string> ClipboardFormats() override;
    std::optional<std::vector<std::uint8_t>> ReadClipboard(const std::string& format) override;
    bool KeepClipboard() override;
    std::uint64_t ClipboardSerial() override;
    // How long a clipboard owner (or manager) may take to answer; 3 s unless changed.
    void SetClipboardTimeout(unsigned milliseconds);

    void SetDropHandler(std::shared_ptr<DropHandler> handler) override;
    void AcceptDrops(SurfaceId surface, bool accept) override;
    std::optional<std::vector<std::uint8_t>> ReadDropData(const std::string& format) override;
    DWORD DoDrag(std::vector<ClipboardItem> items, DWORD allowed,
                 std::function<void(const DragProgress&)> progress) override;
    void CancelDrag() override;
    // For tests: whether a drag of the program is under way.
    bool Dragging();

    RECT FrameExtents(SurfaceId surface) override;
    void SetSurfaceIcons(SurfaceId surface, const std::vector<SurfaceIcon>& icons) override;
    void ActivateSurface(SurfaceId surface) override;
    void StateReportTaken(SurfaceId surface, unsigned report) override;

    bool SaveScreenshot(const std::u16string& path) override;
    bool SetDesktopBackground(const std::uint32_t* pixels, int width, int height, int strideBytes,
                              POINT origin) override;
    bool SaveScreenshotNative(const std::string& nativePath);

    // For tests and benchmarks: the X window showing a surface (0 when none), whether surfaces
    // are presented through shared memory, whether layered windows get an ARGB visual, the X
    // errors seen, and whether the server is gone.
    unsigned long WindowOf(SurfaceId surface);
    // For tests: the frame the next framed window is expected to get, as if the manager had said.
    void ExpectFrame(const RECT& extents);
    bool UsesSharedMemory();
    bool Composited();
    unsigned ErrorCount();
    bool Lost();

    struct Impl;

private:
    explicit X11Display(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
} // namespace tvq::display
