// The wallpaper's pictures: one per monitor by its style, composed into the layout preview or into
// the desktop's one tiled bitmap, and setting them.
#include "tools/creative/Wallpaper.h"

#include "base/NLogMessage.h"
#include "image/NPainter.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/FileSystem.h"
#include "tools/creative/CreativeSupport.h"
#include "ui/DpiHelpers.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int kScaleMode = 9;

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// A picture with transparency as it shows over the background, at 24 bits.
void FlattenOnto(NImage& picture, COLORREF background)
{
    if (picture.bitCount == 32)
    {
        NImage flat;
        // Without the new bitmap the picture is left as it was, still at 32 bits.
        if (!flat.Create(picture.width, picture.height, 24, background))
            return;
        // AlphaBlend with AC_SRC_ALPHA expects colours already multiplied by their alpha; without
        // this step half-transparent edges would come out too bright.
        picture.PremultiplyAlpha();
        AlphaBlend(flat.dc, 0, 0, picture.width, picture.height, picture.dc, 0, 0, picture.width, picture.height,
                   BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
        picture.Swap(flat);
    }
    else if (picture.bitCount < 24)
        picture.ConvertBitDepth(24, 1);
}

// Resizes the caller's picture itself, so its old size is gone afterwards. When the picture is
// larger than the target the offsets are negative, and the target's edges cut off the same amount
// on both sides.
void ScaleAndCentre(NImage& target, NImage& picture, double k)
{
    picture.Resize(AtLeastOne(picture.width * k), AtLeastOne(picture.height * k), kScaleMode, false);
    picture.Blit(target.dc, (target.width - picture.width) / 2, (target.height - picture.height) / 2, SRCCOPY);
}

// Gives 0 both when no entry is marked primary and when there are no entries, so the caller has to
// rule out an empty list before using the index.
size_t PrimaryIndex(std::span<const MonitorWallpaper> entries)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].primary)
            return i;
    return 0;
}
} // namespace

// False means only that the area is empty or the bitmap could not be created. A missing or
// unreadable picture still counts as success and leaves the plain background, so one lost file
// does not spoil the other monitors. The result has exactly the monitor's size, which the
// composing functions rely on.
bool RenderMonitorWallpaper(const MonitorWallpaper& entry, bool preview, NImage& image)
{
    const int W = Width(entry.area), H = Height(entry.area);
    if (W < 1 || H < 1 || !image.Create(W, H, 24, entry.background))
        return false;
    NImage picture;
    if (entry.file.IsEmpty() || GetFileAttributesW(entry.file) == INVALID_FILE_ATTRIBUTES ||
        LoadImageFile(&picture, entry.file, preview, true, nullptr, 0) != kImageFileNoError || !picture.valid ||
        picture.width < 1 || picture.height < 1)
        return true;
    FlattenOnto(picture, entry.background);
    const int w = picture.width, h = picture.height;
    // An 800 x 800 picture on a 1600 x 1200 monitor gives kw = 2 and kh = 1.5. Fit takes the
    // smaller: 1200 x 1200 at x = 200, with background at both sides. The default takes the
    // larger: 1600 x 1600 at y = -200, filling the monitor and losing 200 rows at top and bottom.
    const double kw = static_cast<double>(W) / w, kh = static_cast<double>(H) / h;
    switch (entry.style)
    {
    case kWallpaperTile:
        // The steps are the picture's own size, which the check after loading keeps at 1 or more;
        // a step of 0 would never end. Tiles that cross the right or bottom edge are cut by the
        // bitmap.
        for (int y = 0; y < H; y += h)
            for (int x = 0; x < W; x += w)
                picture.Blit(image.dc, x, y, SRCCOPY);
        break;
    case kWallpaperCentre: picture.Blit(image.dc, (W - w) / 2, (H - h) / 2, SRCCOPY); break;
    case kWallpaperStretch:
        SetStretchBltMode(image.dc, COLORONCOLOR);
        picture.StretchBlit(image.dc, 0, 0, W, H, SRCCOPY);
        break;
    case kWallpaperFit: ScaleAndCentre(image, picture, std::min(kw, kh)); break;
    default: ScaleAndCentre(image, picture, std::max(kw, kh)); break;
    }
    return true;
}

// The smallest rectangle around all monitors. Its left and top are negative when a monitor lies
// left of or above the primary one, so callers must subtract them to get bitmap positions.
RECT WallpaperVirtualScreen(std::span<const MonitorWallpaper> entries)
{
    if (entries.empty())
        return RECT{};
    RECT r = entries[0].area;
    for (const MonitorWallpaper& e : entries)
    {
        r.left = std::min(r.left, e.area.left);
        r.top = std::min(r.top, e.area.top);
        r.right = std::max(r.right, e.area.right);
        r.bottom = std::max(r.bottom, e.area.bottom);
    }
    return r;
}

bool ComposeWallpaperLayout(std::span<const MonitorWallpaper> entries, std::span<NImage> images, NImage& result)
{
    const RECT screen = WallpaperVirtualScreen(entries);
    if (entries.size() != images.size() || !result.Create(Width(screen), Height(screen), 24, RGB(255, 255, 255)))
        return false;
    // With one monitor starting at -1280 and the primary at 0, screen.left is -1280, so they land
    // at x = 0 and x = 1280. Areas that no monitor covers keep the white of the new bitmap.
    for (size_t i = 0; i < entries.size(); ++i)
        images[i].Blit(result.dc, entries[i].area.left - screen.left, entries[i].area.top - screen.top, SRCCOPY);
    return true;
}

// Windows starts tiling at the primary monitor's top left corner, so that monitor must be at 0, 0
// in the bitmap. For a 1920 wide primary and a 1280 wide monitor to its left, the bitmap is 3200
// wide and the left one sits at x = 1920, which the repeated tile shows at -1280.
bool ComposeTiledWallpaper(std::span<const MonitorWallpaper> entries, std::span<NImage> images, NImage& result)
{
    const RECT screen = WallpaperVirtualScreen(entries);
    // The test for an empty list has to come before PrimaryIndex, whose 0 would otherwise index
    // nothing.
    if (entries.empty() || entries.size() != images.size() ||
        !result.Create(Width(screen), Height(screen), 24, RGB(255, 255, 255)))
        return false;
    const size_t primary = PrimaryIndex(entries);
    const POINT origin{entries[primary].area.left, entries[primary].area.top};
    images[primary].Blit(result.dc, 0, 0, SRCCOPY);
    // The next free column. The images are placed side by side in the order visited, so the order
    // of entries matters among monitors on the same side.
    int x = images[primary].width;
    // Relative to the primary monitor, which tiling starts from: first the monitors right of and
    // below it, then those left of or above it, which the tiles show after wrapping round.
    for (const bool beforePrimary : {false, true})
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const LONG left = entries[i].area.left - origin.x, top = entries[i].area.top - origin.y;
            if (i == primary || (left < 0 || top < 0) != beforePrimary)
                continue;
            const NImage& image = images[i];
            // The part above the primary's top edge wraps to the bottom of the bitmap. A 1080 high
            // image at top = -200 in a bitmap 1280 high has t = 200: its rows from 200 on go to y
            // = 0, and its first 200 rows go to y = 1080. The limit on t keeps the remaining
            // height from becoming negative.
            if (top < 0)
            {
                const int t = std::min(static_cast<int>(-top), image.height);
                image.StretchBlitRect(result.dc, x, 0, image.width, image.height - t, 0, t, image.width,
                                      image.height - t, SRCCOPY);
                image.StretchBlitRect(result.dc, x, result.height - t, image.width, t, 0, 0, image.width, t,
                                      SRCCOPY);
            }
            else
                image.Blit(result.dc, x, static_cast<int>(top), SRCCOPY);
            x += image.width;
        }
    return true;
}

// This answer picks the path in RenderWallpapers: false composes one tiled bitmap for all
// monitors, true would give each monitor its own file through SetMonitorWallpaper.
bool IsPerMonitorWallpaperSupported()
{
    return false;
}

NString WallpaperFilePath(const WCHAR* name)
{
    WCHAR base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, base)))
        return NString();
    NString folder(base);
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'/')
        folder += u"/";
    folder += u"Orvanta";
    // CreateDirectoryW makes one level at a time, so the parent comes first. Its result is not
    // looked at because it also fails for a folder that already exists; the attribute check below
    // decides instead, and an empty path tells the caller that there is no folder.
    CreateDirectoryW(folder, nullptr);
    folder += u"/Orvanta Vistrel Quelt 27";
    CreateDirectoryW(folder, nullptr);
    if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES)
        return NString();
    folder += u"/";
    folder += name;
    return folder;
}

// Renders one image per monitor, with the same index as dialog.monitors, and then composes them. A
// preview ends in dialog.preview, the real run in dialog.wallpaper; the latter is only composed
// here, and SetDesktopWallpaper is what saves and applies an image.
bool RenderWallpapers(WallpaperDlg& dialog, bool preview)
{
    std::vector<NImage> images(dialog.monitors.size());
    for (size_t i = 0; i < dialog.monitors.size(); ++i)
    {
        if (!RenderMonitorWallpaper(dialog.monitors[i], preview, images[i]))
            return false;
        if (preview)
        {
            // The monitor's number, large, in the middle of its picture.
            GpGraphics* graphics = nullptr;
            if (GdipCreateFromHDC(images[i].dc, &graphics) == Ok)
            {
                GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
                NPainter painter(graphics);
                LOGFONTW font{};
                font.lfWeight = FW_BOLD;
                // Six characters: the five letters and the terminating null.
                std::copy_n(u"Arial", 6, font.lfFaceName);
                NString number;
                number.Format(u"%d", static_cast<int>(i + 1));
                painter.DrawStyledText(0, 0, images[i].width, images[i].height, number,
                                       static_cast<float>(ScaleByDpi(300)), font, 1, 1, RGB(255, 255, 255), 255, 0,
                                       0, 1, RGB(0, 0, 0), 0, 4, 0);
                GdipDeleteGraphics(graphics);
            }
        }
    }
    if (!preview)
    {
        if (IsPerMonitorWallpaperSupported())
        {
            for (size_t i = 0; i < dialog.monitors.size(); ++i)
                SetMonitorWallpaper(dialog, images[i], dialog.monitors[i]);
            return true;
        }
        return ComposeTiledWallpaper(dialog.monitors, images, dialog.wallpaper);
    }
    NImage layout;
    if (!ComposeWallpaperLayout(dialog.monitors, images, layout))
        return false;
    // The smaller ratio keeps the whole layout inside the box without distorting it. At a scale of
    // 1, a 3200 x 1080 layout gives 530 / 3200 = 0.1656 and 180 / 1080 = 0.1667, so the first is
    // used and the preview is 530 wide and about 178 high.
    const double f = std::min(static_cast<double>(ScaleByDpi(530)) / layout.width,
                              static_cast<double>(ScaleByDpi(180)) / layout.height);
    layout.ResizeImage(AtLeastOne(layout.width * f), AtLeastOne(layout.height * f));
    layout.ConvertBitDepth(32, 0);
    // Sets the added fourth channel to 255 for every pixel, so that the preview is fully opaque.
    layout.FillChannel(3, 255);
    dialog.preview.Swap(layout);
    return true;
}

// The steps depend on each other: the file must exist and the tiling values must be stored before
// the system is told to load the wallpaper, as it reads them at that moment.
bool SetDesktopWallpaper(WallpaperDlg&, NImage& image)
{
    const NString path = WallpaperFilePath(u"TVQWallpaper.bmp");
    if (path.IsEmpty() || SaveImageFile(&image, path, 0, nullptr) != kImageFileNoError)
    {
        ShowNLogMessage(u"Failed to update Wallpaperimage at: %s", static_cast<const WCHAR*>(path));
        return false;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, nullptr, 0,
                        KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const auto setText = [key](const WCHAR* name, const WCHAR* value)
    {
        // The size is in bytes and includes the terminating null, as REG_SZ requires: "0" takes (1
        // + 1) x 2 = 4 bytes.
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                              static_cast<DWORD>((std::char_traits<char16_t>::length(value) + 1) * sizeof(WCHAR))) ==
               ERROR_SUCCESS;
    };
    // Style 0 with tiling 1 means tiled, the only mode in which the wrapped layout of
    // ComposeTiledWallpaper falls on the right monitors.
    const bool stored = setText(u"WallpaperStyle", u"0") && setText(u"TileWallpaper", u"1");
    RegCloseKey(key);
    if (!stored)
        return false;
    if (!SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<WCHAR*>(static_cast<const WCHAR*>(path)),
                               SPIF_SENDCHANGE | SPIF_UPDATEINIFILE))
    {
        ShowNLogMessage(u"Failed set wallpaper: %s - %d", static_cast<const WCHAR*>(path),
                        static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

bool SetMonitorWallpaper(WallpaperDlg& dialog, NImage& image, const MonitorWallpaper& entry)
{
    int number = 0;
    // Finds the number by address, not by content, so entry must be a reference to an element of
    // dialog.monitors. Each monitor needs its own number, or its file would replace that of
    // another.
    for (size_t i = 0; i < dialog.monitors.size(); ++i)
        if (&dialog.monitors[i] == &entry)
            number = static_cast<int>(i);
    NString name;
    name.Format(u"TVQWallpaper%d.bmp", number);
    const NString path = WallpaperFilePath(name);
    if (path.IsEmpty() || SaveImageFile(&image, path, 0, nullptr) != kImageFileNoError)
        ShowNLogMessage(u"Failed to update Wallpaperimage at: %s", static_cast<const WCHAR*>(path));
    IDesktopWallpaper* wallpaper = nullptr;
    // COM must already be initialised on the calling thread, otherwise this fails and the function
    // ends with the logged code.
    HRESULT hr = CoCreateInstance(CLSID_DesktopWallpaper, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&wallpaper));
    if (FAILED(hr))
    {
        ShowNLogMessage(u"SetWallpaperWin10: CoCreateInstance(__uuidof(DesktopWallpaper)) returned 0x%08x",
                        static_cast<unsigned>(hr));
        return false;
    }
    hr = wallpaper->SetWallpaper(entry.devicePath.c_str(), path);
    if (SUCCEEDED(hr))
    {
        // The image already has the monitor's exact size, so centring shows it pixel for pixel
        // without another scaling. The position applies to the whole desktop, not to this monitor
        // alone, and a failure here also makes the function return false.
        hr = wallpaper->SetPosition(DWPOS_CENTER);
        if (FAILED(hr))
            ShowNLogMessage(u"IDesktopWallpaper::SetPosition returned 0x%08x", static_cast<unsigned>(hr));
    }
    else
        ShowNLogMessage(u"IDesktopWallpaper::SetWallpaper returned 0x%08x", static_cast<unsigned>(hr));
    wallpaper->Release();
    return SUCCEEDED(hr);
}
