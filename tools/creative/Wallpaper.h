#pragma once
// The "Set Wallpaper" dialog: one picture per monitor, each with its own placement style and
// background colour, a small preview of the monitor layout, and the desktop background set from
// them. Here the desktop takes one bitmap for all monitors, tiled from the primary monitor's
// origin, so the monitors' pictures are composed side by side into it.
#include "base/NString.h"
#include "image/NImage.h"
#include "platform/winapi.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"

#include <span>
#include <string>
#include <vector>

inline constexpr int kWallpaperDialogResource = 496;

enum WallpaperStyle
{
    kWallpaperTile = 0,
    kWallpaperCentre = 1,
    kWallpaperStretch = 2,
    kWallpaperFit = 3,
    kWallpaperFill = 4,
};

// One monitor of the dialog's list.
struct MonitorWallpaper
{
    HMONITOR monitor = nullptr;
    std::u16string devicePath; // per-monitor wallpapers only
    RECT area{};               // in virtual-screen coordinates
    bool primary = false;
    NString file;
    int style = kWallpaperFill;
    COLORREF background = RGB(0, 0, 0);
};

// The monitor's picture: its area filled with the background and the file placed by the style; a
// missing or unreadable file leaves the background alone. The preview loads thumbnails.
bool RenderMonitorWallpaper(const MonitorWallpaper& entry, bool preview, NImage& image);
// The smallest rectangle holding every monitor.
RECT WallpaperVirtualScreen(std::span<const MonitorWallpaper> entries);
// The layout as it stands: each monitor's image at its place in a white picture of the virtual
// screen.
bool ComposeWallpaperLayout(std::span<const MonitorWallpaper> entries, std::span<NImage> images, NImage& result);
// The one bitmap tiled from the primary monitor's origin: the primary's image at the left, then
// the other monitors' side by side, first those right of and below the primary, then those left of
// or above it; an image of a monitor above the primary wraps round vertically.
bool ComposeTiledWallpaper(std::span<const MonitorWallpaper> entries, std::span<NImage> images, NImage& result);

// False: the desktop here takes one bitmap of the virtual screen, never one per monitor.
bool IsPerMonitorWallpaperSupported();
// "<local application data>/Orvanta/Orvanta Vistrel Quelt 27/<name>", the folders made; empty when
// the folder cannot be had.
NString WallpaperFilePath(const WCHAR* name);

class WallpaperDlg : public NDialog
{
public:
    explicit WallpaperDlg(HWND parent);
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;

    // The monitors of the display, each with the start file, style fill and a black background.
    void ListMonitors(const NString& startFile);

    std::vector<MonitorWallpaper> monitors;
    NImage preview;   // dropped after every change, rebuilt when the dialog paints
    NImage wallpaper; // the composed bitmap of the last RenderWallpapers for the desktop

private:
    int Selected() const;
    void ShowSelected();
    void DropPreview();
    void ChooseFile();
    void ChooseColour();
    NButton colourButton;
    bool initialised = false;
};

// Builds one image per monitor and then the preview image or the desktop's bitmap of the dialog.
bool RenderWallpapers(WallpaperDlg& dialog, bool preview);
// Writes the image to "TVQWallpaper.bmp", chooses the tiled style and sets it as the desktop's
// background; false when it could not be set (told through ShowNLogMessage).
bool SetDesktopWallpaper(WallpaperDlg& dialog, NImage& image);
// Per-monitor wallpapers: writes "TVQWallpaper%d.bmp" and sets it for the monitor's device path.
bool SetMonitorWallpaper(WallpaperDlg& dialog, NImage& image, const MonitorWallpaper& entry);
// The dialog over the owner; IDOK when the wallpaper was set.
INT_PTR RunWallpaperDialog(HWND owner);
