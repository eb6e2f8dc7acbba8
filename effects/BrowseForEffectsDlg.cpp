// The effect browser's list, tiles and live preview.
#include "effects/BrowseForEffectsDlg.h"

#include "base/AppServices.h"
#include "base/NLanguage.h"
#include "effects/EffectDispatcher.h"
#include "effects/ShownPictureEdits.h"
#include "image/NImageAlpha.h"
#include "imagefile/NImageFile.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"

#include <algorithm>

namespace
{
constexpr int kCloseId = 2;
constexpr int kCaptionId = 1405;
constexpr int kSliderId = 1069;
// Every tile is made at this strength, whatever the slider says.
constexpr int kTileStrength = 3;

// Push order is list order, and it is not the order of the effect numbers: position 4, for
// instance, holds effect 5. BuildEffectList copies the entries into vectors by position, so a
// number is only ever reached through its list index.
std::vector<EffectBrowserItem> BuildEffectBrowserItems()
{
    std::vector<EffectBrowserItem> items;
    // Keeps the name as a bare pointer, so callers must pass text that lives as long as the
    // program, as the literals below do. The label stays empty.
    auto key = [&items](int effect, bool slider, const char16_t* name, bool cut = false)
    { items.push_back({effect, slider, name, {}, cut}); };
    // The null key is what tells EffectBrowserName to show the label as it stands, without asking
    // the language.
    auto label = [&items](int effect, bool slider, std::u16string text)
    { items.push_back({effect, slider, nullptr, std::move(text)}); };

    key(0, false, u"Image_Effects_None");
    key(1, true, u"Image_Effects_Blur", true);
    key(2, true, u"Image_Effects_UnsharpMask", true);
    key(3, true, u"Image_GrayScale");
    key(5, false, u"Image_Effects_SepiaNew");
    key(4, false, u"Image_Effects_SepiaOld");
    const std::pair<int, const char16_t*> strong[] = {
        {9, u"Image_Effects_SoftGlow"}, {10, u"Image_Effects_SoftBlend"}, {8, u"Image_Effects_VividColors"},
        {37, u"Image_Effects_Pixelize"}, {38, u"Image_Effects_Dotted"},  {12, u"Image_Effects_Noise"},
        {13, u"Image_Effects_Splash"},   {11, u"Image_Effects_Solarize"}};
    for (const auto& [id, name] : strong)
        key(id, true, name);
    const std::pair<int, const char16_t*> plain[] = {{7, u"Image_Effects_XRay"},
                                                     {6, u"Image_Invert"},
                                                     {64, u"Image_Effects_Parabola1"},
                                                     {65, u"Image_Effects_Parabola2"}};
    for (const auto& [id, name] : plain)
        key(id, false, name);
    label(96, true, u"PopArt 2x2");
    label(97, true, u"PopArt 3x3");
    label(98, true, u"PopArt 4x4");
    label(23, false, u"RGB2BGR");
    label(24, false, u"RGB2GRB");
    label(25, false, u"RGB2RBG");
    key(26, false, u"Image_ColorDepth_Convert1bit");
    key(27, false, u"Image_ColorDepth_Convert4bit");
    key(28, false, u"Image_ColorDepth_Convert8bit");
    key(63, true, u"Image_Effects_Binarization");
    key(40, false, u"Image_Effects_PencilDrawing");
    key(39, false, u"Image_Effects_Seamless");
    key(43, true, u"Image_Effects_Miniature");
    key(41, true, u"Image_Effects_Psychodelic");
    key(42, true, u"Image_Effects_Oilpaint");
    key(46, true, u"Image_Effects_Glasstile");
    key(47, false, u"Image_Effects_Video");
    key(101, false, u"Image_Effects_Scanlines");
    key(99, false, u"Image_Effects_Grass");
    key(100, false, u"Image_Effects_DarkNight");
    // These four entries share one key and so one name in the list; only the effect numbers 66 to
    // 69 tell them apart.
    for (int id = 66; id <= 69; ++id)
        key(id, false, u"Image_Effects_TextureCotton");
    const char16_t* blurs[] = {u"Image_Effects_RadialBlur", u"Image_Effects_MotionBlur", u"Image_Effects_ZoomBlur",
                               u"Image_Effects_Bulge",      u"Image_Effects_Twist",      u"Image_Effects_Wave"};
    // The number follows from the position in the array: 57 for the radial blur up to 62 for the
    // wave. Reordering the names would attach them to other effects.
    for (int i = 0; i < 6; ++i)
        key(57 + i, true, blurs[i]);
    // Each n takes two neighbouring numbers, even for A and odd for B: n = 1 gives 72 and 73, n =
    // 12 gives 94 and 95, just below the PopArt entries that start at 96.
    for (int n = 1; n <= 12; ++n)
    {
        std::u16string look = u"ColorVorni ";
        // std::to_string yields char, so the digits are widened one by one to join the UTF-16
        // text; digits have the same codes in both.
        for (char c : std::to_string(n))
            look += static_cast<char16_t>(c);
        label(70 + 2 * n, true, look + u" A");
        label(71 + 2 * n, true, look + u" B");
    }
    const char16_t* retro[] = {u"Image_Effects_Retro1", u"Image_Effects_Retro2", u"Image_Effects_Retro3",
                               u"Image_Effects_Retro4", u"Image_Effects_Retro5", u"Image_Effects_Retro6"};
    // Effects 51 to 56, tied to the array order like the blurs above; the optimise entries below
    // run from 14 to 18 in the same way.
    for (int i = 0; i < 6; ++i)
        key(51 + i, false, retro[i]);
    const char16_t* optimise[] = {u"ImageOptimize_Full", u"ImageOptimize_ContrastColors", u"ImageOptimize_ColorsOnly",
                                  u"ImageOptimize_ContrastOnly", u"ImageOptimize_ReduceArtefacts"};
    for (int i = 0; i < 5; ++i)
        key(14 + i, false, optimise[i]);
    key(50, false, u"Image_Effects_DrawExifDate");
    key(48, false, u"Image_Effects_DropShadow");
    key(49, false, u"Image_Effects_PhotoFrame");
    key(36, false, u"Image_Effects_Buttonize");
    key(33, true, u"Image_Effects_Dilation");
    key(34, true, u"Image_Effects_Erosion");
    const std::pair<int, const char16_t*> lines[] = {
        {35, u"Image_Effects_Outline"},       {44, u"Image_Effects_Ink"},        {45, u"Image_Effects_Wood"},
        {29, u"Image_Effects_EdgeDetection"}, {30, u"Image_Effects_Emboss135"}, {31, u"Image_Effects_Emboss90"},
        {32, u"Image_Effects_Emboss45"}};
    for (const auto& [id, name] : lines)
        key(id, false, name);
    return items;
}

// Falls back to the key itself when there is no application object or the language has no text, so
// a missing translation shows up as a readable key instead of an empty label.
NString BrowserText(const WCHAR* section, const WCHAR* key)
{
    NAppServices* app = NGetApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(key) : text;
}

ShownPictureHost* BrowserHost() { return CurrentShownPictureHost(); }

// Asks the host anew on each call instead of keeping a pointer, and gives null when there is no
// host, no file or no valid image. Callers have to test the result every time.
NImageFile* BrowserFile()
{
    ShownPictureHost* host = BrowserHost();
    NImageFile* file = host ? host->ShownFile() : nullptr;
    return file && file->image.valid ? file : nullptr;
}
} // namespace

const std::vector<EffectBrowserItem>& EffectBrowserItems()
{
    // Built on the first call and kept until the program ends, so references to the entries stay
    // valid.
    static const std::vector<EffectBrowserItem> items = BuildEffectBrowserItems();
    return items;
}

NString EffectBrowserName(const EffectBrowserItem& item)
{
    if (!item.key)
        return NString(item.label.c_str());
    NString text = BrowserText(u"Menu", item.key);
    // Only the part before the first tab is kept: "Blur\tCtrl+B" would become "Blur". A text
    // without a tab is returned whole.
    if (item.cutAtTab)
    {
        const std::u16string whole(static_cast<const WCHAR*>(text));
        const size_t tab = whole.find(u'\t');
        if (tab != std::u16string::npos)
            return NString(whole.substr(0, tab).c_str());
    }
    return text;
}

// The smaller of the two ratios wins, so both sides fit and the proportions hold. A 1024 x 512
// picture in a 136 x 136 tile gets min(128/1024, 128/512) = 0.125 and becomes 128 x 64. A 100 x 50
// picture gets 1.28, but the inner min keeps it at 100 x 50. The outer max catches sides that
// truncate to 0, as with very long, thin pictures or tiles of 8 pixels or less.
SIZE EffectThumbnailSize(int width, int height, int tileWidth, int tileHeight)
{
    if (width < 1 || height < 1)
        return {1, 1};
    const float scale = std::min(static_cast<float>(tileWidth - 8) / static_cast<float>(width),
                                 static_cast<float>(tileHeight - 8) / static_cast<float>(height));
    return {std::max(1, std::min(width, static_cast<int>(static_cast<float>(width) * scale))),
            std::max(1, std::min(height, static_cast<int>(static_cast<float>(height) * scale)))};
}

// An invalid picture still gives a usable result, a single white pixel; false means only that the
// bitmap could not be created.
bool MakeEffectThumbnail(const NImage& picture, int tileWidth, int tileHeight, NImage& thumbnail)
{
    const SIZE size = picture.valid ? EffectThumbnailSize(picture.width, picture.height, tileWidth, tileHeight)
                                    : SIZE{1, 1};
    if (!thumbnail.Create(size.cx, size.cy, 24, RGB(255, 255, 255)))
        return false;
    if (picture.valid)
    {
        // Only 32-bit pictures carry alpha to blend over the white ground; the others are scaled
        // down with filtering. The sharpening comes afterwards, on the reduced pixels.
        if (picture.bitCount == 32)
            DrawImageRectAlpha(thumbnail.dc, 0, 0, size.cx, size.cy, picture, 0, 0, picture.width, picture.height, 255,
                               AC_SRC_ALPHA);
        else
            picture.BltImageFiltered(thumbnail.dc, 0, 0, size.cx, size.cy, 0);
    }
    thumbnail.ApplyKernelFilter(4);
    return true;
}

// Works on a copy, because the one base thumbnail serves all tiles and must stay without effects.
// The path may be null when no picture is shown.
bool MakeEffectPreview(const NImage& thumbnail, int effect, const WCHAR* path, NImage& preview)
{
    if (!preview.CopyFrom(thumbnail))
        return false;
    ApplyImageEffect(preview, effect, path, kTileStrength, nullptr);
    // Shadows and frames make the picture larger: the tile shows it at the thumbnail's size.
    if (preview.width != thumbnail.width || preview.height != thumbnail.height)
        preview.ResizeImage(thumbnail.width, thumbnail.height);
    return preview.valid;
}

// ---------------------------------------------------------------------------------------------

BrowseForEffectsDlg::BrowseForEffectsDlg(int dialog, HWND parent, int x, int y, int listControl, int cellWidth,
                                         int cellHeight)
    : NDialogFancy(dialog, parent), anchorX(x), anchorY(y), listControl(listControl), cellWidth(cellWidth),
      cellHeight(cellHeight)
{
}

// OnDestroy normally has released the image list and font already and set both handles to null,
// which makes the repeats here do nothing. The store is deleted only now because OnDestroy still
// restores the picture from it.
BrowseForEffectsDlg::~BrowseForEffectsDlg()
{
    DestroyImageList();
    if (labelFont)
        DeleteObject(labelFont);
    store.Delete();
}

void BrowseForEffectsDlg::ApplyLanguageTexts()
{
    SetWindowTextW(hwnd, BrowserText(u"Menu", u"Image_Effects"));
    SetDlgItemTextW(hwnd, kCaptionId, BrowserText(u"Menu", u"Image_Effects_Strength"));
    SetDlgItemTextW(hwnd, kCloseId, BrowserText(u"Messages", u"Close"));
}

BOOL BrowseForEffectsDlg::OnInitDialog()
{
    CreateFrame();
    RECT r{};
    GetWindowRect(hwnd, &r);
    // Centres the window on the anchor and puts it below by the height of the pointer picture: a
    // window 400 wide with anchorX 500 starts at 300. The frame has to exist before it is
    // measured, and both positions are set before the base class runs.
    positionX = anchorX - (r.right - r.left) / 2;
    positionY = anchorY + pointer.picture.height;
    NDialogFancy::OnInitDialog();

    LoadBackgroundImage(u"DialogFancyBack", true, true);
    closeTile.AttachDlgButton(kCloseId, this, 0);
    closeTile.SetDefaultGlow(true);
    strengthCaption.AttachDlgItem(kCaptionId, this);
    HWND bar = GetDlgItem(hwnd, kSliderId);
    SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(1, 10));
    // The caller can preset strength, so it is brought into the slider's range first: 0 becomes 1
    // and 14 becomes 10. The slider then stays disabled until an entry that uses it is selected.
    SendMessageW(bar, TBM_SETPOS, TRUE, std::clamp(strength, 1, 10));
    SendMessageW(bar, TBM_SETTICFREQ, 1, 0);
    ::EnableWindow(bar, FALSE);
    slider.AttachDlgItem(kSliderId, this);

    // The starting picture; kept in memory instead when its file cannot be written, so that every
    // preview and the closing still start from it.
    if (const NImageFile* file = BrowserFile())
    {
        // Has to happen before any effect touches the shown picture, since RestoreStartingPicture
        // returns to exactly this state.
        store.Save(file->image);
        if (!store.Stored())
            startInMemory.CopyFrom(file->image);
    }

    effects.clear();
    sliders.clear();
    names.clear();
    previews.clear();
    list = GetDlgItem(hwnd, listControl);
    SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(RGB(255, 255, 255)));
    SendMessageW(list, LVM_SETITEMCOUNT, 0, 0);
    SendMessageW(list, LVM_SETICONSPACING, 0, MAKELPARAM(cellWidth, cellHeight));
    // A zero mask replaces the whole set of extended styles. LVS_EX_INFOTIP makes the list send
    // LVN_GETINFOTIPW, which OnNotify answers with the full name, useful where the tile had to
    // shorten it.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_INFOTIP);
    listTip = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETTOOLTIPS, 0, 0));
    // The dialog is made topmost at the end of this method, so its tip is put in the same band to
    // be able to appear above it.
    if (listTip)
        SetWindowPos(listTip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMenuFont;
    HDC desktop = GetDC(nullptr);
    // Ten points in pixels: at 96 dpi 10 * 96 / 72 gives 13. The minus sign asks for the character
    // height instead of the cell height. The face is that of the system's menu font.
    font.lfHeight = -(10 * GetDeviceCaps(desktop, LOGPIXELSY) / 72);
    ReleaseDC(nullptr, desktop);
    font.lfWeight = FW_NORMAL;
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    font.lfQuality = CLEARTYPE_QUALITY;
    labelFont = CreateFontIndirectW(&font);

    if (NSkin* skin = CurrentSkin())
        skin->LoadSkinImage(tileBackground, u"Background_EffectBrowser", true);
    // Runs while the shown picture is still untouched, because the base thumbnail is taken from it
    // here.
    BuildEffectList();
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return TRUE;
}

// May be called repeatedly: the handle is cleared after release. IsWindow is tested because the
// destructor can get here after the list window has gone.
void BrowseForEffectsDlg::DestroyImageList()
{
    if (!imageList)
        return;
    // The list view would destroy its image list again when it goes; it must forget ours first.
    if (list && IsWindow(list) &&
        reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0)) == imageList)
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    ImageList_Destroy(imageList);
    imageList = nullptr;
}

// effects, sliders, names and previews run in parallel, one element per list index, and must be
// filled and cleared together. On failure they are already filled; RenderTile then composes its
// tile but has no image list to put it in.
bool BrowseForEffectsDlg::BuildEffectList()
{
    effects.clear();
    sliders.clear();
    names.clear();
    previews.clear();
    DestroyImageList();
    SendMessageW(list, LVM_ENSUREVISIBLE, 0, FALSE);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    SendMessageW(list, LVM_SETITEMCOUNT, 0, 0);
    for (const EffectBrowserItem& item : EffectBrowserItems())
    {
        effects.push_back(item.effect);
        sliders.push_back(item.slider);
        names.push_back(EffectBrowserName(item));
    }
    // One-pixel placeholders; RenderTile takes a width of 1 as "not made yet" and computes the
    // real preview when the tile is first asked for. This keeps opening quick, as no effect runs
    // here. A deque grows without moving the images already in it.
    for (size_t i = 0; i < effects.size(); ++i)
        previews.emplace_back().Create(1, 1, 24, 0);
    // Only the count is handed over and no items are inserted; the list asks for each tile's
    // picture through LVN_GETDISPINFOW.
    SendMessageW(list, LVM_SETITEMCOUNT, effects.size(), 0);

    const NImage none;
    const NImageFile* file = BrowserFile();
    MakeEffectThumbnail(file ? file->image : none, cellWidth, cellHeight, thumbnail);

    imageList = ImageList_Create(cellWidth, cellHeight, ILC_COLOR24, 2, 0);
    if (!imageList)
        return false;
    NImage blank(cellWidth, cellHeight, 24, GetSysColor(COLOR_WINDOW));
    // A bitmap still selected into a device context cannot be added to an image list. Two blanks
    // make slots 0 and 1, and RenderTile overwrites slot 1, which must therefore exist from the
    // start.
    blank.DeselectBitmap();
    ImageList_Add(imageList, blank.bitmap, nullptr);
    ImageList_Add(imageList, blank.bitmap, nullptr);
    HIMAGELIST previous = reinterpret_cast<HIMAGELIST>(
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(imageList)));
    // The list view no longer refers to the image list it just gave back, so nobody else would
    // release it.
    if (previous && previous != imageList)
        ImageList_Destroy(previous);
    SendMessageW(list, LVM_SETICONSPACING, 0, MAKELPARAM(cellWidth, cellHeight));
    return true;
}

void BrowseForEffectsDlg::RenderTile(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= effects.size())
        return;
    NImage& preview = previews[static_cast<size_t>(index)];
    // The preview is kept after the first request, so later repaints only compose the tile. The
    // result is built in a separate image and swapped in on success; a failure leaves the
    // placeholder, and the next request tries again.
    if (!preview.valid || preview.width <= 1)
    {
        const NImageFile* file = BrowserFile();
        NImage made;
        if (MakeEffectPreview(thumbnail, effects[static_cast<size_t>(index)], file ? file->GetFileName() : nullptr,
                              made))
            preview.Swap(made);
    }
    NImage tile(cellWidth, cellHeight, 24, SkinColour(u"AppWindowBackColor"));
    if (!tile.valid)
        return;
    if (tileBackground.valid)
        tileBackground.Blit(tile.dc, 0, 0, SRCCOPY);
    // Centred without scaling: a 128-pixel preview in a 136-pixel cell starts at 4. The preview
    // was already made to fit.
    if (preview.valid)
        DrawImageRectAlpha(tile.dc, (cellWidth - preview.width) / 2, (cellHeight - preview.height) / 2, preview.width,
                           preview.height, preview, 0, 0, preview.width, preview.height, 255,
                           preview.bitCount == 32 ? AC_SRC_ALPHA : 0);
    // The label band of the background over the preview again, so that the name stands clean.
    if (tileBackground.valid)
    {
        // Limited to the height of the background, as a larger band would give a negative start
        // row.
        const int band = std::min(ScaleByDpi(22), tileBackground.height);
        BitBlt(tile.dc, 0, tileBackground.height - band, tileBackground.width, band, tileBackground.dc, 0,
               tileBackground.height - band, SRCCOPY);
    }
    const int m = ScaleByDpi(5);
    HGDIOBJ oldFont = labelFont ? SelectObject(tile.dc, labelFont) : nullptr;
    SetBkMode(tile.dc, TRANSPARENT);
    const NString& name = names[static_cast<size_t>(index)];
    // DT_BOTTOM works only together with DT_SINGLELINE. Prefix handling stays on, so an ampersand
    // in a menu text underlines the next letter instead of being drawn.
    const UINT format = DT_SINGLELINE | DT_CENTER | DT_BOTTOM | DT_END_ELLIPSIS | DT_NOCLIP;
    // The same rectangle as the text, one pixel right and down; it is drawn first so that the text
    // lies over its shadow.
    RECT shadow{m + 1, 1, cellWidth - 2 * m + 1, cellHeight - 6 + 1};
    SetTextColor(tile.dc, SkinColour(u"EffectTextColorShadow"));
    DrawTextW(tile.dc, name, -1, &shadow, format);
    RECT text{m, 0, cellWidth - 2 * m, cellHeight - 6};
    SetTextColor(tile.dc, SkinColour(u"EffectTextColor"));
    DrawTextW(tile.dc, name, -1, &text, format);
    // The label font outlives this tile and is deleted later, so it must not stay selected in the
    // tile's device context.
    if (oldFont)
        SelectObject(tile.dc, oldFont);
    tile.DeselectBitmap();
    // All tiles share slot 1, so its content is valid only until the next call. The bitmap had to
    // be deselected before it could be copied.
    if (imageList)
        ImageList_Replace(imageList, 1, tile.bitmap, nullptr);
}

// Changes only the image data; callers refresh the host afterwards. With neither a stored file nor
// a copy in memory, the picture is left as it is.
void BrowseForEffectsDlg::RestoreStartingPicture()
{
    NImageFile* file = BrowserFile();
    if (!file)
        return;
    if (store.Stored())
        store.Load(file->image);
    else if (startInMemory.valid)
        file->image.CopyFrom(startInMemory);
}

void BrowseForEffectsDlg::PreviewSelectedEffect()
{
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    ShownPictureHost* host = BrowserHost();
    if (host)
    {
        host->RequestFit();
        host->ShowEditOverlay();
    }
    // Restoring before applying keeps previews from piling up: going from strength 3 to 7 gives 7
    // on the starting picture, not 7 on top of 3.
    RestoreStartingPicture();
    // Read even when the slider is disabled, and kept in the member so that the caller finds the
    // last value after closing.
    strength = static_cast<int>(SendDlgItemMessageW(hwnd, kSliderId, TBM_GETPOS, 0, 0));
    if (NImageFile* file = BrowserFile())
        ApplyImageEffect(file->image, effect, file->GetFileName(), strength, nullptr);
    if (host)
    {
        host->RefreshAfterEdit(false);
        // RDW_UPDATENOW paints at once instead of waiting for the message loop.
        if (host->CommandWindow())
            RedrawWindow(host->CommandWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    SetCursor(previous);
}

// Goes straight to NDialog and passes over NDialogFancy.
LRESULT BrowseForEffectsDlg::OnCommand(WPARAM wParam, LPARAM lParam) { return NDialog::OnCommand(wParam, lParam); }

LRESULT BrowseForEffectsDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header || !list || header->hwndFrom != list)
        return NDialogFancy::OnNotify(wParam, lParam);
    switch (header->code)
    {
    case LVN_GETDISPINFOW:
    {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
        // Only the image is supplied; the name is already painted into the tile. The tile has to
        // be rendered before index 1 is returned, because every item uses that slot.
        if (info->item.iSubItem == 0 && (info->item.mask & LVIF_IMAGE) && info->item.iItem >= 0 &&
            static_cast<size_t>(info->item.iItem) < effects.size())
        {
            RenderTile(info->item.iItem);
            info->item.iImage = 1;
        }
        return 0;
    }
    case LVN_GETINFOTIPW:
    {
        auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
        if (tip->iItem >= 0 && static_cast<size_t>(tip->iItem) < names.size() && tip->pszText && tip->cchTextMax > 0)
        {
            std::u16string text(static_cast<const WCHAR*>(names[static_cast<size_t>(tip->iItem)]));
            // The tip gets the plain text, so the ampersands that mark access keys are removed
            // here. The copy is cut to leave room for the terminator: a buffer of 80 takes at most
            // 79 characters.
            std::erase(text, u'&');
            const size_t count = std::min(text.size(), static_cast<size_t>(tip->cchTextMax - 1));
            std::copy_n(text.data(), count, tip->pszText);
            tip->pszText[count] = 0;
        }
        return 0;
    }
    case LVN_ITEMCHANGED:
    {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // The message also comes for deselection and focus changes, so the new state is tested for
        // the selected bit. The index test also drops -1, which a virtual list uses to mean all
        // items.
        if ((change->uNewState & LVIS_SELECTED) && change->iItem >= 0 &&
            static_cast<size_t>(change->iItem) < effects.size())
        {
            const size_t index = static_cast<size_t>(change->iItem);
            // Must be set before the preview, which reads the member and not a parameter.
            effect = effects[index];
            ::EnableWindow(GetDlgItem(hwnd, kSliderId), sliders[index] ? TRUE : FALSE);
            PreviewSelectedEffect();
        }
        return 0;
    }
    default: return NDialogFancy::OnNotify(wParam, lParam);
    }
}

INT_PTR BrowseForEffectsDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the release of the thumb applies the new strength; dragging alone changes nothing.
    if (message == WM_HSCROLL && reinterpret_cast<HWND>(lParam) == GetDlgItem(window, kSliderId) &&
        LOWORD(wParam) == TB_ENDTRACK)
        PreviewSelectedEffect();
    // The base class still receives the scroll message after the preview.
    return NDialogFancy::DialogProc(window, message, wParam, lParam);
}

// effect and strength are left alone for the caller to read. The picture is restored first, while
// the host can still show it. The list window still exists at this point, so DestroyImageList can
// detach the image list from it; with the vectors emptied, late notifications fail their index
// tests and do nothing.
void BrowseForEffectsDlg::OnDestroy()
{
    RestoreStartingPicture();
    if (ShownPictureHost* host = BrowserHost())
        host->RefreshAfterEdit(false);
    effects.clear();
    sliders.clear();
    names.clear();
    previews.clear();
    DestroyImageList();
    tileBackground.Destroy();
    if (labelFont)
        DeleteObject(labelFont);
    labelFont = nullptr;
    NDialogFancy::OnDestroy();
}
